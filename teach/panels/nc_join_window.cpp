// The NC join window over the join model. The rows of the model are the one copy of the joins: the
// tables are drawn from them after every change and never read back.
#include "teach/panels/nc_join_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>
#include <string>

#include "camera/live_capture.h"
#include "editor/tools/edit/auto_deal.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "teach/nc_data.h"
#include "ui/panels/modal_window.h"

namespace q7n::teach {
namespace {

// Tags of the window's controls, and the commands dialogAction takes. 101 belongs to none of the
// controls built here; it is for a direct call that accepts the joins without the question about
// blanks.
enum NCJoinTag : int {
    kJoinOK = 1,
    kJoinCancel = 2,
    kJoinSameName = 3,
    kJoinPrevious = 4,
    kJoinNext = 5,
    kJoinNewStamps = 6,
    kJoinClearPictures = 7,
    kJoinStampNameIs = 8,
    kJoinClear = 9,
    kJoinForAll = 10,
    kJoinFirstLayer = 11,
    kJoinOKWithoutAsking = 101,
};
constexpr int kJoinIdleMillis = 500;
constexpr int kClearOfLiveView = 20;

// The buffer starts zeroed, so a lookup that writes nothing yields an empty text.
std::string joinText(const char* key) {
    char buf[1024] = {};
    GetCStringsByKey(key, buf);
    return GetNSStringFromCString(buf);
}

// Comma list for the alerts: "A" and "B" give "A,B", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

bool optionHeld() {
    return checkKey(kKeyMaskOption) != 0;
}

// Closing is refused and turned into the callback, which ends the modal run as Cancel; the window
// is hidden afterwards, not destroyed, because the shared controller uses it again.
class JoinWindow : public QWidget {
public:
    explicit JoinWindow(std::function<void()> closeBox)
        : QWidget(nullptr, Qt::Window), closeBox_(std::move(closeBox)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        closeBox_();
    }

private:
    std::function<void()> closeBox_;
};

} // namespace

// One set of option bits for the whole process, so the check boxes keep their state from one
// opening to the next.
UInt32& VuzoNCJoin::ncJoinOptions() {
    static UInt32 options = 0;
    return options;
}

VuzoNCJoin* VuzoNCJoin::getSharedController() {
    // Kept until the process ends, as the window toolkit's windows outlive their users.
    static VuzoNCJoin* shared = new VuzoNCJoin();
    return shared;
}

VuzoNCJoin::VuzoNCJoin() {
    // With no application object window_ stays null; open_VuzoNCJoin then answers 0 before
    // touching the tables.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load NCJoin nib");
        return;
    }
    auto* window = new JoinWindow([this] { stopModal(kJoinCancel); });
    window->setObjectName(QStringLiteral("NCJoin"));
    window->setWindowTitle(QString::fromStdString(joinText("NC Join")));
    window->resize(620, 460);
    table1_ = new QTableWidget(0, 3, window);
    table1_->setGeometry(10, 10, 330, 330);
    table1_->setHorizontalHeaderLabels(
        {QString::fromStdString(joinText("Part Name")), QString::fromStdString(joinText("Stamp")), "#"});
    table1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing in the cells is off because text typed there would not reach rows_ and would vanish
    // at the next redraw.
    table1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table2_ = new QTableWidget(0, 1, window);
    table2_->setGeometry(350, 10, 260, 330);
    table2_->setHorizontalHeaderLabels({QString::fromStdString(joinText("Stamp"))});
    table2_->horizontalHeader()->setStretchLastSection(true);
    table2_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(table2_, &QTableWidget::cellDoubleClicked, window, [this](int, int) { stamp2choice(); });
    struct Button {
        int tag;
        const char* title;
        QRect frame;
    } buttons[] = {
        {kJoinSameName, "Same name", {10, 350, 100, 26}},
        {kJoinPrevious, "<", {115, 350, 30, 26}},
        {kJoinNext, ">", {150, 350, 30, 26}},
        {kJoinNewStamps, "New stamps", {185, 350, 100, 26}},
        {kJoinClear, "Clear", {290, 350, 60, 26}},
        {kJoinCancel, "Cancel", {420, 420, 90, 28}},
        {kJoinOK, "OK", {520, 420, 90, 28}},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromStdString(joinText(b.title)), window);
        button->setGeometry(b.frame);
        button->setProperty("tag", b.tag);
        QObject::connect(button, &QPushButton::clicked, window, [this, tag = b.tag] { dialogAction(tag); });
    }
    // Each entry also names the member that receives the box, since opening the window and the
    // folder option reach these boxes directly.
    struct Box {
        int tag;
        const char* title;
        QCheckBox** box;
        QRect frame;
    } boxes[] = {
        {kJoinClearPictures, "New stamps without pictures", &clearPic_, {10, 385, 300, 20}},
        {kJoinStampNameIs, "Stamp name is folder + part name", &stampNameIs_, {10, 405, 300, 20}},
        {kJoinForAll, "Match names ending with the part name", &forAll_, {10, 425, 300, 20}},
        {kJoinFirstLayer, "Part name first", &firstLayer_, {320, 385, 250, 20}},
    };
    for (const Box& b : boxes) {
        auto* box = new QCheckBox(QString::fromStdString(joinText(b.title)), window);
        box->setGeometry(b.frame);
        box->setProperty("tag", b.tag);
        QObject::connect(box, &QCheckBox::clicked, window, [this, tag = b.tag] { dialogAction(tag); });
        *b.box = box;
    }
    window_ = window;
}

// The validity test matters: a widget without a tag would otherwise read as 0 and answer to
// control(0).
QWidget* VuzoNCJoin::control(int tag) const {
    if (!window_) return nullptr;
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void VuzoNCJoin::stopModal(int code) {
    if (loop_) loop_->exit(code);
}

// Rebuilds the whole table from rows_, so it has to follow each change to a join. Table row i is
// always rows_[i]; the selection code relies on this and the table must not be sorted on its own.
void VuzoNCJoin::showRows() {
    const QSignalBlocker quiet(table1_);
    table1_->setRowCount(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i) {
        const NCJoinRow& r = rows_[std::size_t(i)];
        table1_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(r.ncName)));
        table1_->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(r.stamp)));
        table1_->setItem(i, 2, new QTableWidgetItem(QString::number(r.num)));
    }
}

void VuzoNCJoin::showStamps() {
    const QSignalBlocker quiet(table2_);
    table2_->setRowCount(int(stamps_.size()));
    for (int i = 0; i < int(stamps_.size()); ++i) {
        const NCStampRow& s = stamps_[std::size_t(i)];
        auto* item = new QTableWidgetItem(QString::fromStdString(s.stamp));
        // Stamps with the pack mark are drawn in blue.
        if (s.pack) item->setForeground(Qt::blue);
        table2_->setItem(i, 0, item);
    }
}

// Takes a fresh set of rows and lets the model say whether the names come with a package, in which
// case the heading reads "Part Name (Package Name)". The first row is selected so that the buttons
// have something to act on.
void VuzoNCJoin::setUpTable() {
    bool package = false;
    rows_ = ncJoinRows(&package);
    showRows();
    const QString title = QString::fromStdString(joinText("Part Name"));
    table1_->setHorizontalHeaderItem(
        0, new QTableWidgetItem(package ? QStringLiteral("%1 (%2)").arg(
                                              title, QString::fromStdString(joinText("Package Name")))
                                        : title));
    if (!rows_.empty()) table1_->selectRow(0);
}

void VuzoNCJoin::setUpTable2() {
    // The temporary new stamps are cleared before the list is collected, so the rows are built
    // from what remains.
    ClearTempNewStamp();
    stamps_ = ncStampRows();
    showStamps();
    if (!stamps_.empty()) table2_->selectRow(0);
}

// Row numbers in ascending order. With allWithOption and the Option key down, the selection is
// ignored and every row is returned; otherwise an empty selection gives an empty list, which
// callers treat as nothing to do.
std::vector<int> VuzoNCJoin::selectedRows(bool allWithOption) const {
    std::vector<int> out;
    if (allWithOption && optionHeld()) {
        for (int i = 0; i < int(rows_.size()); ++i) out.push_back(i);
        return out;
    }
    for (const QModelIndex& index : table1_->selectionModel()->selectedRows()) out.push_back(index.row());
    // The selection model gives rows in no promised order; sorting makes the work go down the
    // table.
    std::sort(out.begin(), out.end());
    return out;
}

// The matching is done by the function of the same name in the namespace, which changes the rows
// and returns the names it found more than once. The table is redrawn before the alert so the
// finished joins are already visible behind it.
void VuzoNCJoin::attachSameName() {
    const std::vector<std::string> many = teach::attachSameName(rows_, stamps_, ncJoinOptions());
    showRows();
    if (many.empty()) return;
    const std::string text = joinText("It was found in many. layout by the manual.");
    _Q7N_NSRunAlertPanel(text.c_str(), joined(many).c_str(), "OK", "", "");
}

// Gives the chosen stamp to all selected parts. With a single part selected the selection then
// moves down one row, so a list can be joined by repeated double clicks; after the last row, or
// with several selected, it stays.
void VuzoNCJoin::stamp2choice() {
    const std::vector<int> selected = selectedRows(false);
    const int stampRow = table2_->currentRow();
    if (selected.empty() || stampRow < 0 || stampRow >= int(stamps_.size())) return;
    for (int i : selected) rows_[std::size_t(i)].stamp = stamps_[std::size_t(stampRow)].stamp;
    showRows();
    if (selected.size() == 1 && selected[0] + 1 < int(rows_.size())) table1_->selectRow(selected[0] + 1);
}

bool VuzoNCJoin::acceptDrop(int row, const QStringList& names) {
    if (names.isEmpty()) return false;
    for (const QString& name : names) {
        if (row < 0 || row >= int(rows_.size())) continue;
        rows_[std::size_t(row)].stamp = name.toStdString();
        showRows();
        table1_->selectRow(row);
    }
    return true;
}

// Dragging from an unselected row first selects it, so that row's stamp is what travels; dragging
// from a selected row takes the whole selection.
QStringList VuzoNCJoin::dragNames(int row) {
    if (row >= 0 && row < table2_->rowCount() && !table2_->selectionModel()->isRowSelected(row, {}))
        table2_->selectRow(row);
    QStringList names;
    for (const QModelIndex& index : table2_->selectionModel()->selectedRows())
        names << QString::fromStdString(stamps_[std::size_t(index.row())].stamp);
    return names;
}

// Makes stamps for the selected rows, or for all of them. On the selection the first failure is
// reported and stops the work. Over all rows it carries on and reports once at the end: if rows 1
// and 3 fail out of five, the other three are still made and the alert gives row 3's reason.
void VuzoNCJoin::addNewStamp(bool allRows) {
    // Shift asks for the renaming once; the part-name-first option asks for it each time.
    const bool rename = checkKey(kKeyMaskShift) != 0 || (ncJoinOptions() & kNCJoinPartNameFirst);
    std::vector<int> which;
    if (allRows)
        for (int i = 0; i < int(rows_.size()); ++i) which.push_back(i);
    else
        which = selectedRows(false);
    int lastError = kNCNewStampMade;
    for (int i : which) {
        NCJoinRow& row = rows_[std::size_t(i)];
        // Copied before the call, which gets the row by reference and may change its stamp; the
        // alert about a taken name needs the earlier text.
        const std::string base = row.stamp;
        const int state = teach::addNewStamp(row, stamps_, ncJoinOptions(), rename);
        if (state == kNCNewStampMade) continue;
        lastError = state;
        if (!allRows) {
            const std::string text = joinText(ncNewStampErrorText(state));
            const std::string name =
                state == kNCNameTaken ? ncJoinCandidateName(base, row.ncName2, ncJoinOptions()) : "";
            _Q7N_NSRunAlertPanel(text.c_str(), name.c_str(), "OK", "", "");
            break;
        }
    }
    if (allRows && lastError != kNCNewStampMade) {
        const std::string text = joinText(ncNewStampErrorText(lastError));
        _Q7N_NSRunAlertPanel(text.c_str(), "", "OK", "", "");
    }
    showRows();
    showStamps();
}

// Empties the joins first and asks about the stamps afterwards, so Cancel in the alert keeps the
// stamps but does not bring the joins back. The question covers just those stamps whose
// kindLong214 is non-zero.
void VuzoNCJoin::clearJoins(bool allWithOption) {
    std::vector<std::string> made;
    for (int i : selectedRows(allWithOption)) {
        NCJoinRow& row = rows_[std::size_t(i)];
        if (OBJ** s = findStampName(row.stamp.c_str()); s && (**s).kindLong214 != 0)
            made.push_back(row.stamp);
        row.stamp.clear();
    }
    showRows();
    if (made.empty()) return;
    const std::string text = joinText("Do you erase these stamps, too?");
    if (_Q7N_NSRunAlertPanel(text.c_str(), joined(made).c_str(), "OK", "Cancel", "") != 1) return;
    for (const std::string& name : made) {
        // The alert has run since the names were gathered, so each stamp is looked up again and
        // one no longer found is passed over.
        OBJ** s = findStampName(name.c_str());
        if (!s) continue;
        (**s).flags = ((**s).flags | kObjFlagHidden) & ~kObjFlagHiddenForMoment;
        stamps_.erase(std::remove_if(stamps_.begin(), stamps_.end(),
                                     [&](const NCStampRow& r) { return r.stamp == name; }),
                      stamps_.end());
    }
    {
        SideScope side(kSideStamp);
        // The stamps were only marked hidden above; this disposes of them, and the scope makes the
        // stamp side current for the call.
        disposeHideObj(nullptr);
    }
    // The current stamp could be one of those just disposed of, so it is reset before the palette
    // is redrawn.
    setgNowStampObj(nullptr);
    StampPalletUpDate(1);
    showStamps();
}

// Shows the object at num2 and then moves num2 for the next press, held within 0 to num - 1. With
// num 3 and num2 0, three presses of ">" show objects 0, 1 and 2, and a fourth shows 2 again.
void VuzoNCJoin::showObject(bool next) {
    std::vector<int> selected = selectedRows(false);
    if (selected.empty()) return;
    // With several rows selected the current one is taken and the selection narrowed to it.
    const int current = table1_->currentRow() >= 0 ? table1_->currentRow() : selected.front();
    table1_->selectRow(current);
    NCJoinRow& row = rows_[std::size_t(current)];
    // A part without objects has no valid index, and the clamp below would get an upper bound of
    // -1 under its lower bound of 0.
    if (row.num == 0) return;
    const long i = std::clamp(row.num2, 0L, row.num - 1);
    OBJ** o = row.objList[std::size_t(i)];
    Aptp((**o).moveX, (**o).moveY);
    ::capture(5);
    row.num2 = std::clamp(next ? i + 1 : i - 1, 0L, row.num - 1);
    escapeWindow();
}

// Keeps the window clear of the live view by moving it right when needed; its height on the screen
// is unchanged. With a view 640 wide the limit is 660, so a window at x 100 goes to 660 and one at
// 700 stays.
void VuzoNCJoin::escapeWindow() {
    if (!window_) return;
    const int limit = tvRect.right - tvRect.left + kClearOfLiveView;
    if (window_->x() < limit) window_->move(limit, window_->y());
}

void VuzoNCJoin::dialogAction(int tag) {
    switch (tag) {
    case kJoinOK: {
        // Option is read at the click, before the question can come up, because the key may be
        // released by the time it is answered. Arrangement receives this value.
        optionkey_ = optionHeld();
        const bool blank =
            std::any_of(rows_.begin(), rows_.end(), [](const NCJoinRow& r) { return r.stamp.empty(); });
        if (blank) {
            const std::string text =
                joinText("May carry it out though there is a blank in The applicable stamp?");
            // Anything but OK returns to the window with the run still going, so the blanks can be
            // filled.
            if (_Q7N_NSRunAlertPanel(text.c_str(), "", "OK", "Cancel", "") != 1) return;
        }
        stopModal(1);
        break;
    }
    case kJoinOKWithoutAsking:
        stopModal(1);
        break;
    case kJoinCancel:
        stopModal(2);
        break;
    case kJoinSameName:
        attachSameName();
        break;
    case kJoinPrevious:
    case kJoinNext:
        showObject(tag == kJoinNext);
        break;
    case kJoinNewStamps:
        // Option held at the press means all rows, not just the selected ones.
        addNewStamp(optionHeld());
        StampPalletUpDate(1);
        break;
    case kJoinClearPictures:
    case kJoinForAll:
    case kJoinFirstLayer: {
        const UInt32 bit = tag == kJoinClearPictures ? kNCJoinNoPictures
                           : tag == kJoinForAll      ? kNCJoinEndsWith
                                                     : kNCJoinPartNameFirst;
        // The bit follows the box's present state instead of being toggled, so the two cannot
        // drift apart; a box that is not found counts as off.
        auto* box = qobject_cast<QCheckBox*>(control(tag));
        ncJoinOptions() = box && box->isChecked() ? (ncJoinOptions() | bit) : (ncJoinOptions() & ~bit);
        break;
    }
    case kJoinStampNameIs: {
        const bool on = stampNameIs_->isChecked();
        ncJoinOptions() =
            on ? (ncJoinOptions() | kNCJoinFolderAndLast) : (ncJoinOptions() & ~kNCJoinFolderAndLast);
        firstLayer_->setEnabled(on);
        if (!on) {
            // The part-name-first option has a meaning only under the folder option. Unchecking
            // from code does not send clicked, so the bit is cleared by hand as well.
            firstLayer_->setChecked(false);
            ncJoinOptions() &= ~kNCJoinPartNameFirst;
        }
        break;
    }
    case kJoinClear:
        clearJoins(true);
        break;
    default:
        break;
    }
}

// One modal run. Answers 0 without a window, 1 after OK and 2 after Cancel; an OK also becomes 2
// when the partial dealing that follows reports something done.
long VuzoNCJoin::open_VuzoNCJoin() {
    optionkey_ = false;
    if (!window_) return 0;
    ClearTempNewStamp();
    setUpTable();
    setUpTable2();
    UInt32& options = ncJoinOptions();
    // The options outlive the window and may have been set elsewhere, so the dependent bit is
    // dropped here before the boxes are drawn from them.
    if (!(options & kNCJoinFolderAndLast)) options &= ~kNCJoinPartNameFirst;
    firstLayer_->setEnabled((options & kNCJoinFolderAndLast) != 0);
    clearPic_->setChecked(options & kNCJoinNoPictures);
    stampNameIs_->setChecked(options & kNCJoinFolderAndLast);
    forAll_->setChecked(options & kNCJoinEndsWith);
    firstLayer_->setChecked(options & kNCJoinPartNameFirst);
    if (gJointSameNameStamp) attachSameName();
    // A one-time request: it is reset whether or not it was set, so the next opening does not
    // match names by itself.
    gJointSameNameStamp = 0;
    long answer = ui::runModalWindow(*window_, loop_, kJoinIdleMillis);
    // Needs rows_ still filled, so it comes before the clearing below. The rows hold object
    // handles, and none are kept once the run is over.
    if (answer == 1) Arrangement(rows_, optionkey_);
    rows_.clear();
    stamps_.clear();
    showRows();
    showStamps();
    window_->hide();
    if (answer == 1) {
        UInt8 done = 0;
        edit::autoDeal_Partly(&done);
        if (done) answer = 2;
    }
    ClearTempNewStamp();
    return answer;
}

// Wipes ngCode from the objects of both sides before the window opens, so this happens even if the
// user cancels. The board map is refreshed afterwards for every answer.
long Open_VuzoNCJoin(long) {
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) (**o).ngCode = 0;
    const long answer = VuzoNCJoin::getSharedController()->open_VuzoNCJoin();
    model::boardDisplay::updateMap();
    return answer;
}

} // namespace q7n::teach
