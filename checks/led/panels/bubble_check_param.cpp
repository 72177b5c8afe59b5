// The LED check window's terminal-limit table (tab "3", "Param"): the limits of the check with
// terminals, the results of the last evaluation beside them, and the NG rows that hide or show
// the LED package objects by NG kind.
//
// The rows and every rule about them are the LED checks' LedTerminalTable; this file puts them
// into the table view's model (after every change, with the mirror's own edits ignored) and
// routes the buttons and the table's edits to it. An edited limit is the table's action: it goes
// through tag 1 with the edited row as the selection, so that an NG row's show switch takes
// effect and a limit reaches the working limits (and the next close stores them).
#include <QAbstractButton>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

#include "checks/led/led_parts.h"
#include "checks/led/led_terminal.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/matching/crack_detection.h"
#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/open_save_panels.h"

namespace q7n::led {

namespace {

constexpr int kThirdTabCount = 3;
constexpr char kPlistReaderTitle[] = "plist reader";
constexpr char kPlistType[] = "plist";
// The table's columns by identifier, in the order of LedTerminalColumn.
constexpr std::array<const char*, 4> kThirdColumns{"Item", "limit", "result", "result2"};

QColor qColour(const LedRgb& c) {
    return QColor::fromRgbF(c.red, c.green, c.blue);
}

QString headerText(const char* identifier) {
    auto hit = res::localizedString(identifier, kLedTerminalStringTable);
    return QString::fromStdString(hit.value_or(identifier));
}

} // namespace

void BubbleCheckVuzo::addThirdPanel() {
    if (!_tabView || !_mThirdView || _tabView->count() == kThirdTabCount) return;
    _tabView->addTab(_mThirdView.data(), QStringLiteral("Param"));
    _mThirdView->setProperty("identifier", QStringLiteral("3"));
    // The working limits: as stored, or the defaults stored now for the terminal check to read.
    if (!Load_LedTerminalCheckParam(&ledTerminal)) {
        ledTerminal = ledTerminal_standard;
        _LimitChangedCount = 1;
        save_LedTerminalCheckParam();
    }
    QTableView* table = findTableView(ui::subviewsOf(_mThirdView.data()));
    if (table && !_mThirdView_array) {
        _mThirdView_table = table;
        _mThirdView_array = new QStandardItemModel(0, int(kThirdColumns.size()), table);
        for (std::size_t c = 0; c < kThirdColumns.size(); ++c)
            _mThirdView_array->setHeaderData(int(c), Qt::Horizontal, headerText(kThirdColumns[c]));
        table->setModel(_mThirdView_array);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        QObject::connect(_mThirdView_array, &QStandardItemModel::itemChanged, this,
                         [this](QStandardItem* item) {
                             if (!mirroringThird_) thirdEdited(item->row(), item->column(), item->text());
                         });
    }
    setLegArray(false);
    enableTab2Item(false);
}

void BubbleCheckVuzo::removeThirdPanel() {
    if (!_tabView || _tabView->count() != kThirdTabCount) return;
    const int index = _tabView->indexOf(_mThirdView.data());
    _tabView->removeTab(index >= 0 ? index : kThirdTabCount - 1);
    // The page waits outside the window again until it is added.
    if (_mThirdView) {
        _mThirdView->setParent(nullptr);
        _mThirdView->hide();
    }
    enableTab2Item(true);
}

void BubbleCheckVuzo::setLegArray(Boolean sixteen) {
    terminalTable.setLegArray(sixteen != 0);
    mirrorThirdRows();
}

QTableView* BubbleCheckVuzo::findTableView(const ui::ObjectList& views) {
    for (QObject* view : views) {
        const QString name = ui::classNameOf(view);
        if (name == QLatin1String("NSTableView")) return qobject_cast<QTableView*>(view);
        if (name == QLatin1String("NSScrollView") || name == QLatin1String("NSClipView")) {
            auto* widget = qobject_cast<QWidget*>(view);
            if (!widget) continue;
            if (QTableView* found = findTableView(ui::subviewsOf(widget))) return found;
        }
    }
    return nullptr;
}

void BubbleCheckVuzo::enableTab2Item(Boolean enable) {
    if (!_tabView || _tabView->count() < 2) return;
    QWidget* page = _tabView->widget(1);
    for (QObject* view : ui::subviewsOf(page)) {
        auto* widget = qobject_cast<QWidget*>(view);
        if (!widget) continue;
        const QString name = ui::classNameOf(view);
        if (name == QLatin1String("NSStepper"))
            widget->setEnabled(enable != 0);
        else if (name == QLatin1String("NSTextField") && ui::tagOf(view) == -1)
            setTextColour(widget, enable ? QColor(Qt::black) : QColor(Qt::gray));
    }
    // The crack lighting belongs to the check with terminals.
    const bool crackOn = get_Crack_DOAL_Enable() != 0;
    const int level = get_myDOAL_Level();
    if (_lightingForCrack) {
        _lightingForCrack->setHidden(enable != 0);
        _lightingForCrack->setChecked(crackOn);
    }
    if (_slider2_PWM) {
        _slider2_PWM->setHidden(enable != 0);
        _slider2_PWM->setValue(level);
        _slider2_PWM->setEnabled(crackOn);
    }
    if (_PWM2_Str) {
        _PWM2_Str->setHidden(enable != 0);
        _PWM2_Str->setText(QString::number(level));
        setTextColour(_PWM2_Str, !crackOn                      ? QColor(Qt::gray)
                                 : get_matchingCrackPos() != 0 ? QColor(Qt::blue)
                                                               : QColor(Qt::black));
    }
}

void BubbleCheckVuzo::LimitChange() {
    terminalTable.LimitChange();
    sliderAction();
    mirrorThirdRows();
}

void BubbleCheckVuzo::myAction3(QObject* sender) {
    std::vector<int> selection;
    if (_mThirdView_table && _mThirdView_table->selectionModel())
        for (const QModelIndex& index : _mThirdView_table->selectionModel()->selectedRows())
            selection.push_back(index.row());
    std::sort(selection.begin(), selection.end());
    thirdAction(ui::tagOf(sender), std::move(selection));
}

void BubbleCheckVuzo::thirdAction(int tag, std::vector<int> selection) {
    terminalTable.setNGRowsShown(ng_show_hide_flag != 0);
    const LedTableFollowUp follow = terminalTable.myAction3(tag, checkKey(kLedTableKeys), selection);
    ng_show_hide_flag = terminalTable.ngRowsShown() ? 1 : 0;
    mirrorThirdRows();
    if (follow.refresh) sliderAction();
    if (follow.askPlistReader) {
        ui::LoadFileDialog panel;
        panel.title = kPlistReaderTitle;
        panel.extension = kPlistType;
        if (panel.OpenPanel() && panel.selectedURL) printLedTerminalPlist(panel.selectedURL->string());
    }
}

void BubbleCheckVuzo::thirdEdited(int row, int column, const QString& text) {
    if (column != int(LedTerminalColumn::Limit)) return;
    bool number = false;
    const float value = text.trimmed().toFloat(&number);
    if (!number || !terminalTable.setLimit(std::size_t(row), value)) {
        // Refused: the cell shows the limit it had.
        mirrorThirdRows();
        return;
    }
    if (_mThirdView_table) _mThirdView_table->selectRow(row);
    thirdAction(1, {row});
}

Boolean BubbleCheckVuzo::ng_show_hide() {
    std::vector<int> selection;
    if (_mThirdView_table && _mThirdView_table->selectionModel())
        for (const QModelIndex& index : _mThirdView_table->selectionModel()->selectedRows())
            selection.push_back(index.row());
    terminalTable.setNGRowsShown(ng_show_hide_flag != 0);
    const bool decided = terminalTable.ng_show_hide(selection);
    mirrorThirdRows();
    return decided;
}

void BubbleCheckVuzo::ng_show_hide_carryOut(SInt32 mask, Boolean show, Boolean hide) {
    ::ng_show_hide_carryOut(UInt32(mask), show, hide);
}

void BubbleCheckVuzo::pop_ng_show_hide_flag() {
    terminalTable.setNGRowsShown(ng_show_hide_flag != 0);
    terminalTable.pop_ng_show_hide_flag();
    ng_show_hide_flag = 0;
    mirrorThirdRows();
}

void BubbleCheckVuzo::setTerminalResult(const float* values, const SInt32* ngs, SInt32 item) {
    if (!values || !ngs) return;
    terminalTable.setTerminalResult(std::span<const float>(values, kLedTerminalCopyCount),
                                    std::span<const int32_t>(ngs, kLedTerminalCopyCount), item);
    mirrorThirdRows();
}

void BubbleCheckVuzo::mirrorThirdRows() {
    if (!_mThirdView_array) return;
    mirroringThird_ = true;
    const auto& rows = terminalTable.rows();
    _mThirdView_array->setRowCount(int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const LedTerminalRow& row = rows[r];
        const LedRgb colours[] = {row.itemColor, kTableBlack, row.resultColor, row.result2Color};
        for (std::size_t c = 0; c < kThirdColumns.size(); ++c) {
            const auto column = LedTerminalColumn(c);
            auto* cell = _mThirdView_array->item(int(r), int(c));
            if (!cell) {
                cell = new QStandardItem;
                _mThirdView_array->setItem(int(r), int(c), cell);
            }
            cell->setText(QString::fromStdString(terminalTable.cellText(r, column)));
            cell->setForeground(QBrush(qColour(colours[c])));
            cell->setEditable(column == LedTerminalColumn::Limit);
            // The "Item" column is tinted by the group of the limit; the other columns keep the view's.
            if (column == LedTerminalColumn::Item) {
                const auto background = ledTerminalItemBackground(int(r));
                cell->setBackground(background ? QBrush(qColour(*background)) : QBrush());
            }
        }
    }
    mirroringThird_ = false;
}

} // namespace q7n::led
