// The stamp information window over the rows of stamp_info_rows.h.
#include "model/panels/stamp_info_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"

namespace q7n::panels {

namespace {

// Shows the stamp rows in a table and runs the window modally until a button or a close request
// ends it. Every button goes through myAction, which rebuilds the table, deletes duplicates or
// calls end; end stores the result and leaves the event loop that open_StampInfo_Win is waiting
// in. The member loop_ doubles as the sign that the window is running. The rows hold stamp
// handles, so they are rebuilt after each deletion and dropped when the run is over.
constexpr int kInfoIdleRoundMillis = 100;
// The tags of OK and Cancel are also the results that open_StampInfo_Win returns, so their values
// cannot change alone.
enum InfoTag { kInfoOK = 1, kInfoCancel = 2, kInfoRebuild = 3, kInfoDelete = 4 };
const char* const kInfoColumns[] = {"zData", "name", "use", "inpack", "ttl", "flag", "candel"};

QColor infoRowColour(int colour) {
    switch (colour) {
    case 1:
        return Qt::red;
    case 2:
        return Qt::blue;
    default:
        return Qt::black;
    }
}

} // namespace

StampInfo::StampInfo(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("StampInfo"));
    setWindowTitle(QStringLiteral("Stamp Information"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, int(std::size(kInfoColumns)), this);
    for (int c = 0; c < int(std::size(kInfoColumns)); ++c) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(kInfoColumns[c]));
        // The column key is also kept as item data, where it stays available if the visible
        // heading is changed.
        header->setData(Qt::UserRole, QString::fromUtf8(kInfoColumns[c]));
        table_->setHorizontalHeaderItem(c, header);
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table_);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, int> made[] = {
        {"Update", kInfoRebuild}, {"Delete", kInfoDelete}, {"Cancel", kInfoCancel}, {"OK", kInfoOK}};
    for (const auto& button : made) {
        // Plain names rather than a structured binding, which clang 14 cannot capture in a lambda.
        const char* title = button.first;
        const int tag = button.second;
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        if (tag == kInfoOK) b->setDefault(true);
        // The stretch goes in just before Cancel, which leaves Update and Delete at the left and
        // pushes Cancel and OK to the right.
        if (tag == kInfoCancel) buttons->addStretch();
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, tag] { myAction(tag); });
    }
    layout->addLayout(buttons);
    q7n::ui::MyDITL ditl;
    // The children are collected here, so this has to come after the table and all the buttons are
    // made.
    ditl.name2name(q7n::ui::subviewsOf(this), QStringLiteral("StampInfo"));
    resize(520, 400);
}

StampInfo* StampInfo::sharedController() {
    // Kept until the process ends: destroying a window after the toolkit's own state is gone
    // crashes.
    static StampInfo* window = nullptr;
    // Without an application no widget can be made; the pointer then stays null and a later call
    // tries again.
    if (!window && QGuiApplication::instance()) window = new StampInfo();
    return window;
}

// Keeps rows_ and the table in step: row i of the table shows rows_[i]. The table owns the items
// and deletes the ones that setItem replaces.
void StampInfo::tableUpdate() {
    table_->clearSelection();
    rows_ = q7n::model::stampInfoRows();
    table_->setRowCount(int(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& r = rows_[i];
        const QString values[] = {QString::number(r.zData),         QString::fromUtf8(r.name.c_str()),
                                  QString::number(r.use),           QString::number(r.inpack),
                                  QString::number(r.ttl),           QString::number(r.flag),
                                  QString::number(r.candel ? 1 : 0)};
        for (int c = 0; c < int(std::size(values)); ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            item->setForeground(infoRowColour(r.color));
            table_->setItem(int(i), c, item);
        }
    }
    if (!rows_.empty()) table_->selectRow(0);
}

void StampInfo::kill0stamp() {
    // Works on the rows as last built. Afterwards some of their handles and numbers no longer
    // hold, so tableUpdate must follow before rows_ is used again.
    q7n::model::kill0stamp(rows_);
    StampPalletUpDate(1);
    tableUpdate();
}

void StampInfo::myAction(int tag) {
    switch (tag) {
    case kInfoOK:
    case kInfoCancel:
        end(short(tag));
        break;
    case kInfoRebuild:
        tableUpdate();
        break;
    case kInfoDelete:
        kill0stamp();
        break;
    default:
        break;
    }
}

short StampInfo::open_StampInfo_Win() {
    // A second call while the window is already running returns as cancelled at once, leaving the
    // first run undisturbed.
    if (loop_) return kInfoCancel;
    tableUpdate();
    // Set before the loop starts, so a run that ends without passing through end counts as
    // cancelled.
    result_ = kInfoCancel;
    ui::runModalWindow(*this, loop_, kInfoIdleRoundMillis);
    table_->setRowCount(0);
    rows_.clear();
    hide();
    return result_;
}

void StampInfo::end(short result) {
    // The result is stored first because the caller reads result_, not the exit code of the loop.
    result_ = result;
    if (loop_) loop_->exit(result);
}

void StampInfo::closeEvent(QCloseEvent* event) {
    // During a run a close request only ends the loop; the event is refused and open_StampInfo_Win
    // hides the window itself after clearing the rows.
    if (loop_) {
        end(kInfoCancel);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace q7n::panels

short Open_StampInfo_Win(OBJ**) {
    auto* window = q7n::panels::StampInfo::sharedController();
    if (!window) return 2;
    const short result = window->open_StampInfo_Win();
    if (result == 1) ++upeddata;
    return result;
}
