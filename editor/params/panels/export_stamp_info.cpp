// The stamp information window. Invariants: gExportStampInfo is the open window and nothing once
// it closed or went; the table's row order is the order the file is written in.
#include "editor/params/panels/export_stamp_info.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <optional>

#include "platform/system/alert_hook.h"
#include "ui/panels/open_save_panels.h"

namespace q7n::params {

// Opening runs one way: Open_ExportStampInfo creates the window, and open_ExportStampInfo records
// it in this pointer, adds the columns, loads the rows and opens the table. The names in
// gStampINFO_items key the values of a row, so that one array drives the columns, the loading and
// the export. Writing reads the rows back from the table instead of asking stampInfoRows again.
// While this pointer is set, a further request to open does nothing.
ExportStampInfo* gExportStampInfo = nullptr;

namespace {

constexpr const char* kTitle = "information of stamps";
constexpr const char* kSuggestedName = "Stamp information";
constexpr const char* kWriteFailed = "Was not able to save it.";
constexpr short kFirstColumnWidth = 200;
constexpr short kColumnWidth = 48;
constexpr int kRowHeight = 12;
constexpr int kMaxWindowSize = 10000;
constexpr int kExtraWidth = 5;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
// Counted from the button's left edge, so it includes the button's own width.
constexpr int kButtonRightGap = 100;
constexpr int kButtonStrip = 30;

// The names of the stamps stand out on light blue.
class NameColumnDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The fill has to come first: the base class then draws the name over it, and in the
        // reverse order the fill would hide the text.
        painter->fillRect(option.rect, QColor::fromRgbF(0.75f, 0.75f, 1.0f));
        QStyledItemDelegate::paint(painter, option, index);
    }
};

} // namespace

ExportStampInfo::ExportStampInfo() : MonitorWindow(std::make_unique<machine::My_TableView>(kTitle), false) {}

ExportStampInfo::~ExportStampInfo() {
    // A window closed earlier may be destroyed after another was opened; the comparison keeps it
    // from clearing the newer window's pointer.
    if (gExportStampInfo == this) gExportStampInfo = nullptr;
}

short ExportStampInfo::open_ExportStampInfo() {
    gExportStampInfo = this;
    for (std::size_t i = 0; i < kStampInfoColumns; ++i)
        table().addcolumn(gStampINFO_items[i].name, i == 0 ? kFirstColumnWidth : kColumnWidth,
                          machine::kTextCell);
    setInfoData();
    QTableWidget* view = tableView();
    // The view does not take ownership of a delegate set for a column; as its parent, the view
    // deletes it.
    view->setItemDelegateForColumn(0, new NameColumnDelegate(view));
    view->horizontalHeader()->setStretchLastSection(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortable();
    open_My_TableView();
    reloadData();
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    setMaximumSize(kMaxWindowSize, kMaxWindowSize);
    addWriteButton();

    // Room for the vertical scroll bar and both frame sides besides the columns: with a 17 pixel
    // bar, a 1 pixel frame and columns of 200, 48 and 48, the width is 5 + 17 + 2 + 296 = 320.
    int width = kExtraWidth + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth();
    for (const machine::TableColumn& c : table().columns()) width += c.width;
    resize(width, height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Only a window past the right edge moves, and its height on the screen stays. With an
        // area from 0 to 1919 and a frame 800 wide, x becomes 1119; a frame wider than the area
        // starts at the area's left edge.
        if (frameGeometry().right() > area.right())
            move(std::max(area.left(), area.right() - frameGeometry().width()), y());
    }
    view->setFocus();
    activateWindow();
    return 0;
}

void ExportStampInfo::setInfoData() {
    std::vector<machine::MonitorRow> rows;
    for (StampInfoValues& values : stampInfoRows()) {
        machine::MonitorRow row;
        // A row with too few values gets no entry for the remaining columns, and surplus values
        // are dropped.
        for (std::size_t i = 0; i < kStampInfoColumns && i < values.size(); ++i)
            row.values.emplace(gStampINFO_items[i].name, std::move(values[i]));
        rows.push_back(std::move(row));
    }
    table().setObjArray(std::move(rows));
}

void ExportStampInfo::addWriteButton() {
    write_ = new QPushButton(QStringLiteral("Write"), this);
    write_->setFixedSize(kButtonWidth, kButtonHeight);
    auto* strip = new QHBoxLayout;
    // The right margin is 100 - 90 = 10 and the bottom one 30 - 25 = 5.
    strip->setContentsMargins(0, 0, kButtonRightGap - kButtonWidth, kButtonStrip - kButtonHeight);
    strip->addStretch();
    strip->addWidget(write_);
    if (auto* column = qobject_cast<QBoxLayout*>(layout())) column->addLayout(strip);
    connect(write_, &QPushButton::clicked, this, [this] { myAction(); });
}

std::vector<StampInfoValues> ExportStampInfo::shownRows() const {
    std::vector<StampInfoValues> rows;
    for (std::size_t r = 0; r < table().numberOfRows(); ++r) {
        StampInfoValues values;
        // Values follow the order of gStampINFO_items, one for each item.
        for (const StampInfoItem& item : gStampINFO_items)
            values.push_back(table().objectValue(r, item.name));
        rows.push_back(std::move(values));
    }
    return rows;
}

bool ExportStampInfo::writeStampInfo(const std::filesystem::path& path) {
    if (writeStampInfoFile(path, stampInfoText(shownRows()))) return true;
    ui::AlertPanel alert;
    alert.message = kWriteFailed;
    alert.informative = path.string();
    alert.buttons.push_back({"OK", 1});
    alerts::present(alert);
    return false;
}

void ExportStampInfo::myAction() {
    std::optional<std::filesystem::path> path;
    // Cancelling, or a dialog that yields no path, ends here without an alert.
    if (!ui::DoSaveFileDialogVuzo(nullptr, kSuggestedName, false, nullptr, nullptr, &path) || !path) return;
    writeStampInfo(*path);
}

void ExportStampInfo::closeEvent(QCloseEvent* event) {
    // Cleared at closing, not just at destruction, so a new window can be opened while this object
    // still exists.
    if (gExportStampInfo == this) gExportStampInfo = nullptr;
    MonitorWindow::closeEvent(event);
}

} // namespace q7n::params

void Open_ExportStampInfo() {
    using q7n::params::ExportStampInfo;
    // Widgets need a QApplication. An already open window is neither raised nor refilled.
    if (q7n::params::gExportStampInfo != nullptr || QApplication::instance() == nullptr) return;
    auto* window = new ExportStampInfo;
    window->open_ExportStampInfo();
}
