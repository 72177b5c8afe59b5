// The stamp copy window: a view over the lists of editor/tools/edit/stamp_copy.h.
#include "editor/tools/panels/hs_stamp_copy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/globalview/vr_screen.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"
#include "platform/log/debug_log.h"
#include "platform/ui/alerts.h"
#include "ui/panels/tm_utility.h"
#include "ui/qt_images.h"

namespace q7n::edit {
namespace {

// The two tables mirror lists_.source and lists_.dist row for row, and a table row is used
// directly as an index into its vector, so the tables must not be sorted on their own. Buttons go
// through myAction, which changes lists_ and then has showLists refill both tables, the chosen
// source and the state of the Copy button. Selecting a row changes only a preview, while ticking a
// box writes the mark into the source entry. The window runs modally and ends with 1 or 2; 0 is
// kept for a window that did not open.
enum StampColumn { kColumnName, kColumnUse, kColumnInPack, kColumnTotal, kDelete, kColumns };

HS_StampCopy*& sharedStampCopy() {
    static HS_StampCopy* controller = nullptr;
    return controller;
}

// Callers keep the returned array in a local while the alert runs, because constData() points into
// it.
QByteArray stampCopyText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QStringLiteral("HS_StampCopy"))
        .toUtf8();
}

QColor entryColour(StampCopyEntry::Colour c) {
    switch (c) {
    case StampCopyEntry::Colour::Red:
        return Qt::red;
    case StampCopyEntry::Colour::Blue:
        return Qt::blue;
    case StampCopyEntry::Colour::Black:
        break;
    }
    return Qt::black;
}

QTableWidget* makeStampTable(QWidget* parent, bool withDelete) {
    // kDelete, the index of the last column, doubles as the column count of a table without it: 4
    // columns (0 to 3) against kColumns = 5.
    auto* t = new QTableWidget(0, withDelete ? kColumns : kDelete, parent);
    QStringList titles{QStringLiteral("Name"), QStringLiteral("Use"), QStringLiteral("In pack"),
                       QStringLiteral("Total")};
    if (withDelete) titles << QStringLiteral("Delete");
    t->setHorizontalHeaderLabels(titles);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This stops text editing only; a checkable item still takes its tick.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    return t;
}

void fillStampTable(QTableWidget* t, const std::vector<StampCopyEntry>& entries, bool withDelete) {
    // Clearing first lets the selection handlers run with no rows, which empties the preview. A
    // row left selected from the old contents could index past the end of a shorter new list.
    t->clearSelection();
    t->setRowCount(int(entries.size()));
    for (int r = 0; r < int(entries.size()); ++r) {
        const StampCopyEntry& e = entries[std::size_t(r)];
        const QString texts[] = {QString::fromStdString(e.name), QString::number(e.use),
                                 QString::number(e.inpack), QString::number(e.ttl)};
        for (int c = 0; c < kDelete; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setForeground(entryColour(e.color));
            t->setItem(r, c, item);
        }
        if (withDelete) {
            auto* mark = new QTableWidgetItem;
            mark->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            mark->setCheckState(e.candel ? Qt::Checked : Qt::Unchecked);
            t->setItem(r, kDelete, mark);
        }
    }
}

} // namespace

HS_ImageView::HS_ImageView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 120);
}

void HS_ImageView::setDrawOh(OBJ** stamp) {
    // A handle that is not a listed stamp counts as no stamp. The picture is converted once here,
    // and paintEvent draws the stored image.
    drawOh_ = isListedStamp(stamp) ? stamp : nullptr;
    PicHandle pic = drawOh_ ? obj::picSlot(drawOh_, 0) : nullptr;
    image_ = pic ? ui::qImageOfNSImage(NSPic2Image(pic)) : QImage();
    update();
}

// The stamp is looked up in the list again at paint time, since it may have been removed after
// setDrawOh stored the handle.
void HS_ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRectF area = QRectF(rect()).adjusted(5, 5, -5, -5);
    // An inner width under 38 means a view narrower than 48. Leaving on a null image also keeps
    // the divisions by the image size below from dividing by zero.
    if (image_.isNull() || area.width() < 38) return;
    // In a 120 x 120 view the area is 110 x 110, so a 200 x 100 picture is drawn 110 x 55 at (5,
    // 32.5).
    const QSizeF fitted = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF drawn(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                       fitted.width(), fitted.height());
    p.drawImage(drawn, image_);
    // The pack's outline, scaled like the picture and centred in the view.
    if (!isListedStamp(drawOh_) || !pack::record(drawOh_)) return;
    // In the same example both scales are 0.55, and a rect of 100 x 40 gives an outline of 55 x
    // 22. Only the size of the rect is used, not its position.
    const double sx = fitted.width() / image_.width(), sy = fitted.height() / image_.height();
    const Rect r = (**drawOh_).rect;
    const QSizeF outline((r.right - r.left) * sx, (r.bottom - r.top) * sy);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgbF(0, 0.7f, 0.7f, 0.6f), 2));
    p.drawRoundedRect(QRectF(rect().center().x() - outline.width() / 2,
                             rect().center().y() - outline.height() / 2, outline.width(), outline.height()),
                      8, 8);
}

HS_StampCopy::HS_StampCopy() {
    setObjectName(QStringLiteral("HS_StampCopy"));
    setWindowTitle(QStringLiteral("Stamp copy"));
    auto* layout = new QGridLayout(this);
    mTabView_ = makeStampTable(this, true);
    mDistTabView_ = makeStampTable(this, false);
    mView_ = new HS_ImageView(this);
    mSrcView_ = new HS_ImageView(this);
    mDistView_ = new HS_ImageView(this);
    mSrcNameText_ = new QLabel(this);
    layout->addWidget(mTabView_, 0, 0);
    layout->addWidget(mView_, 1, 0);
    auto* middle = new QVBoxLayout;
    auto addButton = [&](QBoxLayout* to, const char* title, int tag) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, tag] { myAction(tag); });
        to->addWidget(b);
        return b;
    };
    addButton(middle, "Source >", 12);
    addButton(middle, "Clear source", 13);
    addButton(middle, "Add >", 14);
    addButton(middle, "< Remove", 15);
    addButton(middle, "Reload", 3);
    addButton(middle, "Delete marked", 4);
    middle->addStretch(1);
    layout->addLayout(middle, 0, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(mSrcNameText_);
    right->addWidget(mSrcView_);
    right->addWidget(mDistTabView_);
    layout->addLayout(right, 0, 2);
    layout->addWidget(mDistView_, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    execButton_ = addButton(bottom, "Copy", 11);
    addButton(bottom, "Cancel", 2);
    addButton(bottom, "OK", 1);
    layout->addLayout(bottom, 2, 0, 1, 3);
    // The rows come sorted, so with several selected the preview shows the topmost one.
    connect(mTabView_, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = selectedRows(mTabView_);
        mView_->setDrawOh(rows.empty() ? nullptr : lists_.source[rows.front()].obj);
    });
    connect(mDistTabView_, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = selectedRows(mDistTabView_);
        mDistView_->setDrawOh(rows.empty() ? nullptr : lists_.dist[rows.front()].obj);
    });
    // itemChanged also fires while the program fills the table, and filling_ keeps those calls
    // from writing marks back. The row test matters because the source list is emptied at the end
    // of a run while the table keeps its rows.
    connect(mTabView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != kDelete) return;
        const auto row = std::size_t(item->row());
        if (row < lists_.source.size()) lists_.source[row].candel = item->checkState() == Qt::Checked ? 1 : 0;
    });
    sharedStampCopy() = this;
}

HS_StampCopy* HS_StampCopy::getSharedController() {
    return sharedStampCopy();
}

// The selection model promises no order, so the rows are sorted: front() is then the topmost row
// and the lists receive ascending indices.
std::vector<std::size_t> HS_StampCopy::selectedRows(QTableWidget* table) const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& i : table->selectionModel()->selectedRows()) rows.push_back(std::size_t(i.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Refilling drops the selection in both tables, so an action has to read its selected rows before
// this runs, as myAction does.
void HS_StampCopy::showLists() {
    filling_ = true;
    fillStampTable(mTabView_, lists_.source, true);
    fillStampTable(mDistTabView_, lists_.dist, false);
    filling_ = false;
    mSrcNameText_->setText(lists_.srcoh ? QString::fromStdString(stampCopyName(lists_.srcoh)) : QString());
    mSrcView_->setDrawOh(lists_.srcoh);
    checkExec();
}

void HS_StampCopy::tableUpdate() {
    lists_.tableUpdate();
    showLists();
}

void HS_StampCopy::checkExec() {
    execButton_->setEnabled(lists_.checkExec());
}

void HS_StampCopy::stampCopyProc() {
    // The disabled button already stops clicks, but myAction(11) can also be called directly, so
    // the condition is tested again before the question is asked.
    if (!lists_.checkExec()) {
        const QByteArray message = stampCopyText("src or distination is empty.");
        _Q7N_NSRunAlertPanel(message.constData(), "", "OK", "", "");
        return;
    }
    const QByteArray message = stampCopyText("You can not undo this action.Are you sure ?");
    if (_Q7N_NSRunAlertPanel(message.constData(), "", "OK", "Cancel", "") != 1) return;
    lists_.stampCopyExec();
    // The change is counted here and the window ends with 2, because open_HS_StampCopy_Win counts
    // a change itself when the code is 1.
    ++upeddata;
    showLists();
    done(2);
}

void HS_StampCopy::myAction(int tag) {
    switch (tag) {
    case 1:
    case 2:
        done(tag);
        return;
    case 3:
        tableUpdate();
        return;
    case 4:
        // The list is built anew after the deletion, so that the rows match the stamps that
        // remain.
        lists_.kill0stamp();
        tableUpdate();
        return;
    case 11:
        stampCopyProc();
        return;
    case 12: {
        const auto rows = selectedRows(mTabView_);
        if (!rows.empty()) lists_.selectedObjectSetToSrc(rows.front());
        break;
    }
    case 13:
        lists_.srcClear();
        break;
    case 14:
        lists_.addSelectdObjToDistList(selectedRows(mTabView_));
        break;
    case 15:
        lists_.removeObjectFromDistination(selectedRows(mDistTabView_));
        break;
    // An unknown tag returns without the refill, which would drop the selection.
    default:
        return;
    }
    showLists();
}

void HS_StampCopy::closeEvent(QCloseEvent* event) {
    done(2);
    event->accept();
}

// QDialog's own reject() ends with 0, and on 0 the loop in open_HS_StampCopy_Win would run the
// window again.
void HS_StampCopy::reject() {
    done(2);
}

int HS_StampCopy::open_HS_StampCopy_Win() {
    if (stampCopyBlocked(GetVRScreenPtr() != nullptr)) {
        DebugPrintfWithTime("exist data!");
        const QByteArray message = stampCopyText("Inspection data is exists.are you sure ?");
        _Q7N_NSRunAlertPanel(message.constData(), "", "OK", "", "");
        return 0;
    }
    // The window object is reused, so fresh lists keep the source and destinations of the last run
    // from carrying over.
    lists_ = StampCopyLists{};
    tableUpdate();
    mView_->setDrawOh(nullptr);
    mDistView_->setDrawOh(nullptr);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
    activateWindow();
    if (!lists_.source.empty()) mTabView_->selectRow(0);
    tableUpdate();
    // 0 is not an end code, as the buttons, the close box and Escape give 1 or 2. Should exec()
    // return 0, the window runs again, so the caller cannot mistake an ended run for one that did
    // not open.
    int code = 0;
    while (code == 0) code = exec();
    if (code == 1) ++upeddata;
    // The selection goes before the list, so the handler does not look up a selected row in an
    // emptied vector.
    mTabView_->clearSelection();
    lists_.source.clear();
    hide();
    return code;
}

int Open_HS_StampCopy_Win(OBJ**) {
    OutputOperationLog("-----> Open_HS_StampCopy_Win");
    int result = 0;
    // The constructor stores the window in the shared slot, where the second lookup finds it.
    // Without an application nothing is made and the result stays 0.
    if (!HS_StampCopy::getSharedController()) {
        if (QApplication::instance())
            new HS_StampCopy;
        else
            DebugPrintfWithTime("failed to load HS_StampCopy nib");
    }
    if (HS_StampCopy* controller = HS_StampCopy::getSharedController())
        result = controller->open_HS_StampCopy_Win();
    OutputOperationLog("<----- Open_HS_StampCopy_Win");
    return result;
}

} // namespace q7n::edit
