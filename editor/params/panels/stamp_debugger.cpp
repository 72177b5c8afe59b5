// The stamp debugger: the pool of collected pictures by stamp name and object number, the trials of
// a stamp's filter on them within a time budget, visits to their board objects and the filter's
// application to every frame of the stamp.
//
// Invariants:
//  - every stamp row has at least one picture entry and no two entries of a row share an object
//    number; stampCount is the number of entries;
//  - pictsController mirrors the first selected stamp row's entries (refreshed after each change
//    of the pool); the trials write into the row and refresh the mirror;
//  - a trial judges a scratch copy of the stamp, never the stamp or a board object, and leaves the
//    debugging mode as it found it on (the collection stays closed while a trial runs, so that
//    the trial's own judgement is not collected).
// Long runs turn the event loop (and with it the idle step) for 0.001 s at a time; nothing waits
// by spinning.
#include "editor/params/panels/stamp_debugger.h"
#include "checks/learndiff/hist_board.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/boardview/filter_chain.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/globalview/result_drawing.h"
#include "editor/params/filter_params.h"
#include "editor/params/panels/edit_filter.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/judge/basic_judge.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "model/turns/obj_rolls.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/dialog_routing.h"

namespace q7n::params {

namespace {

constexpr std::int64_t kYieldDecisionMicros = 1'000'000; // a run this long may be predicted long
constexpr std::int64_t kYieldEveryMicros = 100'000;      // a long run turns the event loop this often
constexpr double kEventLoopTurn = 0.001;                 // seconds of one turn of the event loop
constexpr double kYieldDoneShare = 0.3;                  // more done than this: the run ends soon
constexpr UInt16 kEditStateNewPicture = kObjEditNewPicture;
constexpr UInt16 kEditStateMaskChanged = kObjEditMaskChanged;
constexpr UInt16 kEditStatePolygonFrames = 1; // a polygon's state that its frames share
constexpr SInt16 kRollFlagQuarterTurn = 0x1;  // rotation flag bit 0: turned by 90 degrees
constexpr UInt32 kPackMemberShown = 0x1;      // a pack entry's flag: marked in the pack's view

// Red marks NG and blue OK, on pictures and stamp rows alike; purple colours just a stamp's name,
// once its filter has gone to the frames.
const QColor kNGColor = Qt::red;
const QColor kOKColor = Qt::blue;
const QColor kAppliedColor = QColor(128, 0, 128);

// A flag of 0 is OK; any other value counts as NG.
QColor colourOf(long flag) {
    return flag ? kNGColor : kOKColor;
}

std::int64_t nowMicros() {
    return std::int64_t(q7n::time::microseconds());
}

// Turns the event loop once; the idle step runs from it.
void turnEventLoop() {
    RunCurrentEventLoop(kEventLoopTurn);
}

Rect worldBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

// Integer halves are taken on both sides, so a picture grabbed with its margin falls back on the
// pixels it came from. With left 10, right 21 and a margin of 4, the picture spans 6 to 25 and is
// 19 wide; the centre is 15, and 15 - 9 gives left 6 again.
Rect centreOf(const Rect& r, int width, int height) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    Rect out;
    out.left = short(cx - width / 2);
    out.top = short(cy - height / 2);
    out.right = short(out.left + width);
    out.bottom = short(out.top + height);
    return out;
}

// The area of a world as a picture (outside the world: black). A 32-bit scratch world over the
// area takes the pixels in, whatever the depth of the source.
QImage grabPicture(GWorldPtr world, const Rect& area) {
    GWorldPtr scratch = nullptr;
    // The scratch world has the area's own coordinates, so one rectangle serves as both source and
    // destination of the copy below. Without a scratch world the answer is a null image, which the
    // single-stamp trials skip.
    if (NewGWorld(&scratch, 32, &area, nullptr, nullptr, 0) != noErr || !scratch) return {};
    Rect common;
    const Rect bounds = worldBounds(world);
    // The copy is limited to what the area and the world share, since an object near the border
    // has a margin that reaches past the world.
    if (SectRect(&area, &bounds, &common))
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(scratch)), &common, &common, srcCopy,
                 nullptr);
    const int width = area.right - area.left, height = area.bottom - area.top;
    QImage image(width, height, QImage::Format_RGB32);
    PixMapHandle pm = GetGWorldPixMap(scratch);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < height; ++y) {
        const UInt8* s = base + std::ptrdiff_t(y) * rowBytes;
        // Rows are found through rowBytes, because a row of the pixel map may be longer than width
        // times 4.
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        // A 32-bit pixel is four bytes, an unused one and then red, green and blue, so reading
        // starts at s[1].
        for (int x = 0; x < width; ++x, s += 4) d[x] = qRgb(s[1], s[2], s[3]);
    }
    DisposeGWorld(scratch);
    return image;
}

// Draws a picture into the world over the rectangle (its size), clipped to the world.
void drawPicture(GWorldPtr world, const QImage& image, const Rect& where) {
    GWorldPtr scratch = nullptr;
    // The loops below write as many rows and columns as the image has, so the rectangle must be at
    // least the image's size. The trial gets such a rectangle from centreOf.
    if (NewGWorld(&scratch, 32, &where, nullptr, nullptr, 0) != noErr || !scratch) return;
    PixMapHandle pm = GetGWorldPixMap(scratch);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    // The row loop reads scan lines as QRgb values, which holds for a 32-bit format; any other
    // format is converted first.
    const QImage rgb =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // The sizes asked once: the image's accessors are calls the row loop could not hoist.
    const int width = rgb.width(), height = rgb.height();
    for (int y = 0; y < height; ++y) {
        UInt8* d = base + std::ptrdiff_t(y) * rowBytes;
        const auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x, d += 4) {
            // The unused first byte is cleared, then the colour follows in the order in which
            // grabPicture reads it.
            d[0] = 0;
            d[1] = UInt8(qRed(s[x]));
            d[2] = UInt8(qGreen(s[x]));
            d[3] = UInt8(qBlue(s[x]));
        }
    }
    Rect common;
    const Rect bounds = worldBounds(world);
    if (SectRect(&where, &bounds, &common))
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(scratch)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), &common, &common, srcCopy,
                 nullptr);
    DisposeGWorld(scratch);
}

// The entry keeps the rectangle as raw bytes, written by memcpy in updateWorldImage. The assertion
// stops the build if the byte array and Rect ever differ in size.
Rect rectOf(const StampPictEntry& entry) {
    Rect r{};
    static_assert(sizeof(Rect) == std::tuple_size_v<decltype(entry.rect64)>);
    std::memcpy(&r, entry.rect64.data(), sizeof r);
    return r;
}

// Exchanges the two search ranges packed in one word, as a quarter turn does with vertical and
// horizontal: 0x0305 becomes 0x0503.
UInt16 exchangedBytes(UInt16 v) {
    return UInt16((v << 8) | (v >> 8));
}

// Rows sorted by flag (NG first), then by the key in the direction asked; equal rows keep their
// order.
template <class Row, class Key> void sortRows(std::vector<Row>& rows, Key key, bool ascending) {
    // The descending case swaps the operands instead of negating the result. Equal keys then
    // compare false both ways, which stable_sort requires.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (a.flag != b.flag) return a.flag > b.flag;
        return ascending ? key(a) < key(b) : key(b) < key(a);
    });
}

// An unknown key gives 0 for each row, so the sort then groups by flag alone and otherwise leaves
// the order as it was.
double rowKey(const StampNameRow& row, const std::string& key) {
    if (key == "stampCount") return double(row.stampCount);
    if (key == "flag") return double(row.flag);
    return 0;
}

double pictKey(const StampPictEntry& entry, const std::string& key) {
    if (key == "percent") return double(entry.percent);
    if (key == "flag") return double(entry.flag);
    if (key == "angle") return double(entry.angle);
    if (key == "objNum") return double(entry.objNum);
    return 0;
}

// The debugging mode off for the lifetime of a trial run, on again at its end.
struct DebuggingOff {
    // The end writes 1 rather than a saved value, so the guard belongs where the mode was on. When
    // guards nest, the inner one switches the mode on too early, and the outer run has to switch
    // it off again, as debugging() does after each trial.
    explicit DebuggingOff(SInt32& mode) : mode_(mode) { mode_ = 0; }
    ~DebuggingOff() { mode_ = 1; }
    DebuggingOff(const DebuggingOff&) = delete;
    DebuggingOff& operator=(const DebuggingOff&) = delete;

private:
    SInt32& mode_;
};

// Modules state of a visit's enter and leave.
struct VisitState {
    // Holds what switch_jumpSelObj replaces on entering, so that leaving can put it back. entered
    // stays false when the visit was refused, and leaving then restores nothing.
    OBJ** savedPanelObject = nullptr;
    OBJ** savedSelection = nullptr;
    bool entered = false;
};
VisitState gVisit;

} // namespace

// ---- Object numbers ------------------------------------------------------------------------------

uint64_t objNum(OBJ** obj) {
    // Gives 0 for no object, the value that jump2obj refuses to look up.
    if (!obj || !*obj) return 0;
    // The number is built from the object's move and its rectangle's corner, each in its own bit
    // field. The casts to unsigned come before the widening: a negative coordinate would otherwise
    // extend its sign into the neighbouring fields.
    const uint64_t x = UInt32(obj::get<SInt32>(obj, kObjMoveX));
    const uint64_t y = UInt32(obj::get<SInt32>(obj, kObjMoveY)) & kObjNumMoveYMask;
    const uint64_t top = UInt16((**obj).rect.top) & kObjNumTopMask;
    const uint64_t left = UInt16((**obj).rect.left) & kObjNumLeftMask;
    return (x << kObjNumMoveXShift) | (y << kObjNumMoveYShift) | (top << kObjNumTopShift) |
           (left << kObjNumLeftShift);
}

long EditFilter::percentTransformer(OBJ** obj) const {
    if (!obj || !*obj) return 0;
    // Only the low byte of the code counts. Codes 0 and 1 show the score, the codes listed below
    // show -1, and the others show their own negative: 0x0132 has the low byte 50 and gives -50.
    // In an ascending sort such values come before the scores from 0 up.
    const int code = UInt16((**obj).ngCode) & 0xFF;
    if (code == 0 || code == 1) return long((**obj).score);
    if (code == 14 || code == 25 || (code >= 30 && code <= 49) || code == 52 || code == 53 || code > 56)
        return -1;
    return -code;
}

// ---- Table views ---------------------------------------------------------------------------------

EditFilterTableView::EditFilterTableView(QWidget* parent)
    : QTableView(parent), model_(new QStandardItemModel(this)) {}

void EditFilterTableView::attach(QTableView* table) {
    // Without a separate table the view displays the model itself; otherwise it just feeds the
    // given table and listens to it.
    table_ = table ? table : this;
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The connection has to follow setModel, which gives the table a new selection model; a
    // connection to the old one would hear nothing.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes made by reload() are ignored. Passing them on would call the
        // controller, which reloads the tables again.
        if (reloading_ || !controller_ || !table_) return;
        std::vector<std::size_t> rows;
        for (const QModelIndex& i : table_->selectionModel()->selectedRows())
            rows.push_back(std::size_t(i.row()));
        // The selection model lists rows in no promised order. Sorted, the topmost row is first,
        // and the panel treats the first one as the current row.
        std::sort(rows.begin(), rows.end());
        selected(rows);
    });
}

template <class Fill> void EditFilterTableView::reload(const std::vector<std::size_t>& selection, Fill fill) {
    // Clearing the model drops both headers and selection, so the fill sets the headers anew and
    // the wanted rows are selected after it. The flag covers all of this, so that none of it looks
    // like an operator's choice.
    reloading_ = true;
    model_->clear();
    fill();
    if (table_)
        for (std::size_t r : selection)
            table_->selectionModel()->select(model_->index(int(r), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    reloading_ = false;
}

void EditFilterTableView::mousePressEvent(QMouseEvent* event) {
    // The window is activated before the press is handled, so one click both brings the panel
    // forward and selects the row.
    if (window() && !window()->isActiveWindow()) window()->activateWindow();
    QTableView::mousePressEvent(event);
}

void EditFilterStampTableView::initWithTable(QTableView* table) {
    attach(table);
}

void EditFilterStampTableView::selected(const std::vector<std::size_t>& rows) {
    controller_->selectStampRows(rows);
}

void EditFilterStampTableView::reloadData() {
    if (!controller_) return;
    reload(controller_->stampSelection, [this] {
        model_->setHorizontalHeaderLabels({"stampName", "stampCount"});
        for (const StampNameRow& row : controller_->stampNameController) {
            auto* name = new QStandardItem(row.stampName);
            // The name takes the applied colour once one has been set, while the count keeps the
            // colour of the judgement, so both facts show in one row.
            name->setForeground(row.stampNameColor.isValid() ? row.stampNameColor : row.color);
            auto* count = new QStandardItem(QString::number(row.stampCount));
            count->setForeground(row.color);
            model_->appendRow({name, count});
        }
    });
}

void EditFilterImageTableView::initWithTable(QTableView* table) {
    attach(table);
    // The visit goes to the first selected picture, not to the index that was double-clicked; the
    // index is not passed on.
    connect(table_, &QAbstractItemView::doubleClicked, this, [this] {
        if (controller_) controller_->jump2obj();
    });
}

void EditFilterImageTableView::selected(const std::vector<std::size_t>& rows) {
    controller_->selectPictRows(rows);
}

void EditFilterImageTableView::reloadData() {
    if (!controller_) return;
    reload(controller_->pictsSelection, [this] {
        model_->setHorizontalHeaderLabels({"image", "percent"});
        for (const StampPictEntry& entry : controller_->pictsController) {
            // The picture without its margin, as the operator judges the object.
            const QImage inside = entry.image.copy(kStampPictMargin, kStampPictMargin,
                                                   entry.image.width() - 2 * kStampPictMargin,
                                                   entry.image.height() - 2 * kStampPictMargin);
            auto* image = new QStandardItem;
            image->setData(inside, Qt::DecorationRole);
            auto* percent = new QStandardItem(QString::number(entry.percent));
            percent->setForeground(entry.color);
            model_->appendRow({image, percent});
        }
    });
}

// ---- Memory bars ---------------------------------------------------------------------------------

EditFilterMemoryView::EditFilterMemoryView(QWidget* parent) : QWidget(parent) {}

EditFilterMemoryView::Bar EditFilterMemoryView::memoryBar(std::int64_t used) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    // The share is cut at a full bar, and the warning starts exactly there: 512 MiB gives half a
    // bar without warning, 1 GiB or more a full bar with it.
    return {std::clamp(double(used) / kGiB, 0.0, 1.0), double(used) >= kGiB};
}

EditFilterMemoryView::Bar EditFilterMemoryView::virtualBar(std::int64_t used) {
    // The full bar stands for the largest signed 32-bit number of bytes, and the warning begins
    // when that number is reached.
    constexpr double kLimit = 2147483647.0;
    return {std::clamp(double(used) / kLimit, 0.0, 1.0), double(used) > kLimit - 1};
}

void EditFilterMemoryView::paintEvent(QPaintEvent* /*event*/) {
    if (!isVisible()) return;
    QPainter p(this);
    // One pixel less in each direction keeps the right and bottom border lines inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(frame, Qt::white);
    p.setPen(Qt::gray);
    p.drawRect(frame);
    const int inner = frame.width() - 2;
    auto bar = [&](int y, Bar b, QColor normal, QColor warning) {
        p.setPen(QPen(b.warning ? warning : normal, 2));
        // The line grows with the share of the inner width: a widget 102 pixels wide has a frame
        // of 101 and an inner width of 99, so a share of 0.5 draws 49 pixels.
        p.drawLine(frame.left() + 1, y, frame.left() + 1 + int(b.share * inner), y);
    };
    bar(frame.top() + 3, memoryBar(myUsedMemSize()), Qt::blue, Qt::red);
    bar(frame.top() + 6, virtualBar(myUsedVmemSize()), Qt::green, QColor(255, 165, 0));
}

// ---- Debugging mode ------------------------------------------------------------------------------

void EditFilter::swicth_debuggingMode(bool on, bool /*animate*/) {
    if (on) {
        // The size is remembered only on the change from off to on. A second call with the mode
        // already on would otherwise store the enlarged size as the one to return to.
        if (mWindow && !debuggingModeValue) sizeOutsideDebugging = mWindow->size();
        // The window takes its own maximum size, held to 4096 each way because a widget without a
        // set maximum reports a far larger one.
        if (mWindow) mWindow->resize(mWindow->maximumSize().boundedTo(QSize(4096, 4096)));
        debuggingModeValue = 1;
        // The watch is how judgements made elsewhere reach the pool: each one arrives in
        // JudgementWatch::judged and goes on to collection(). It is withdrawn again when the mode
        // ends.
        inspection::watchJudgements(&judgementWatch);
        if (mCancel) mCancel->hide();
        if (mMemoryView) mMemoryView->show();
        if (mOk) mOk->setText("apply");
        if (mWindow) mWindow->setStyleSheet("background-color: rgb(153, 140, 140);");
        setParamFromObj(nullptr);
        set("takePic", 1);
    } else {
        // The panel goes back to the size it had before the debugger's tables were shown.
        if (mWindow && sizeOutsideDebugging.isValid() && !sizeOutsideDebugging.isEmpty())
            mWindow->resize(sizeOutsideDebugging);
        // The mode must be 0 before resetJumpSelObj runs at the end: with the mode still on and a
        // visit open, that call would set takePic back to 1.
        debuggingModeValue = 0;
        inspection::stopWatchingJudgements(&judgementWatch);
        if (mCancel) mCancel->show();
        if (mMemoryView) mMemoryView->hide();
        if (mOk) mOk->setText("To stamp");
        clearPool();
        if (mWindow) mWindow->setStyleSheet("background-color: rgb(232, 232, 232);");
        if (mButton1) mButton1->setChecked(false);
        set("takePic", 0);
    }
    resetJumpSelObj();
}

// ---- Collecting ----------------------------------------------------------------------------------

int EditFilter::collection(OBJ** obj, GWorldPtr world, Rect rect) {
    // A null world is the signal that collecting has ended. The pool is then sorted, the first
    // stamp selected and the panel shown. With a world, the call adds one object's picture and
    // answers 1 if it was taken.
    if (!world) {
        sortting(stampNameController, "stampCount", false);
        for (StampNameRow& row : stampNameController) sortting(row.stampImageController, "percent", true);
        // Sorting the stamps has already selected the first row, but the pictures were sorted
        // after that. Selecting again brings their new order into the mirror and the tables.
        selectStampRows(stampNameController.empty() ? std::vector<std::size_t>{}
                                                    : std::vector<std::size_t>{0});
        show_EditFilter(nullptr);
        // Called directly because selectStampRows loads the stamp only when the selected rows
        // change, and row 0 may have been selected before.
        stampSelected();
        return 0;
    }
    if (!obj || !*obj) return 0;
    if (EmptyRect(&rect)) {
        DebugPrintf("collection empty rect\n");
        return 0;
    }
    const long ng = ((**obj).flags & kObjFlagNG) ? 1 : 0;
    // With onlyNG set, OK objects never enter the pool, which keeps its memory to the pictures of
    // interest.
    if (onlyNG && !ng) return 0;
    char name[kStampNameBufferSize] = {};
    // The pool is keyed by stamp name, so an object whose stamp number has no name cannot be filed
    // and is left out.
    if (!searchShapeName((**obj).stampNo, name)) return 0;
    updateWorldImage(QString::fromUtf8(name), world, rect, objNum(obj), percentTransformer(obj),
                     rollFlag2Angle((**obj).rollFlag), ng);
    return 1;
}

void EditFilter::updateWorldImage(const QString& stampName, GWorldPtr world, Rect rect, uint64_t objNum,
                                  long percent, short angle, long flag) {
    if (mMemoryView) mMemoryView->update();
    StampPictEntry entry;
    // The rectangle is stored without the margin, while the picture below is taken with it. The
    // trial needs the bare one to place the stamp's copy.
    std::memcpy(entry.rect64.data(), &rect, sizeof rect);
    entry.hasRect = true;
    Rect grown = rect;
    InsetRect(&grown, -kStampPictMargin, -kStampPictMargin);
    entry.image = grabPicture(world, grown);
    entry.percent = percent;
    entry.objNum = objNum;
    entry.angle = angle;
    entry.flag = flag;
    entry.color = colourOf(flag);

    auto row = std::find_if(stampNameController.begin(), stampNameController.end(),
                            [&](const StampNameRow& r) { return r.stampName == stampName; });
    // A new row starts with its first picture and a count of 1, so no row is ever without an
    // entry.
    if (row == stampNameController.end()) {
        StampNameRow added;
        added.stampName = stampName;
        added.stampCount = 1;
        added.flag = flag;
        added.color = colourOf(flag);
        added.stampImageController.push_back(std::move(entry));
        stampNameController.push_back(std::move(added));
    } else {
        auto same = std::find_if(row->stampImageController.begin(), row->stampImageController.end(),
                                 [&](const StampPictEntry& e) { return e.objNum == objNum; });
        // An object not yet in the row adds an entry and raises the count. One that was judged
        // before gets its new picture and result in place, so the count still equals the number of
        // entries.
        if (same == row->stampImageController.end()) {
            row->stampCount += 1;
            row->flag = flag;
            // A row once red stays red until a trial says otherwise.
            if (flag) row->color = kNGColor;
            row->stampImageController.push_back(std::move(entry));
        } else {
            same->image = entry.image;
            same->flag = flag;
            same->percent = percent;
            same->color = entry.color;
        }
    }
    // Passing the present selection changes no choice; it copies the row into the mirror again and
    // refills both tables.
    selectStampRows(stampSelection);
}

// ---- Tables --------------------------------------------------------------------------------------

void EditFilter::sortting(std::vector<StampNameRow>& controller, const std::string& key, bool ascending) {
    sortRows(
        controller, [&](const StampNameRow& r) { return rowKey(r, key); }, ascending);
    // Sorting moves the rows, so old indices would point at other stamps; the selection therefore
    // starts again at the first row. The address test limits this to the pool itself.
    if (&controller == &stampNameController)
        selectStampRows(controller.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{0});
}

void EditFilter::sortting(std::vector<StampPictEntry>& controller, const std::string& key, bool ascending) {
    sortRows(
        controller, [&](const StampPictEntry& e) { return pictKey(e, key); }, ascending);
    // When the mirror is sorted, its order is written back to the stamp's row, because
    // checkByStamp1 uses indices of the mirror to address the row. When a row's own list is
    // sorted, the mirror is not touched, and the caller has to refresh it through selectStampRows.
    if (&controller == &pictsController) {
        if (!stampSelection.empty() && stampSelection.front() < stampNameController.size())
            stampNameController[stampSelection.front()].stampImageController = pictsController;
        selectPictRows(controller.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{0});
    }
}

void EditFilter::selectStampRows(const std::vector<std::size_t>& rows) {
    // The rows may be the selection itself: read them before it changes.
    const std::vector<std::size_t> wanted = rows, before = stampSelection;
    stampSelection.clear();
    // Indices past the end are dropped, so a stale selection cannot reach outside the pool.
    for (std::size_t r : wanted)
        if (r < stampNameController.size()) stampSelection.push_back(r);
    if (stampSelection.empty())
        pictsController.clear();
    else
        pictsController = stampNameController[stampSelection.front()].stampImageController;
    // Picture rows beyond the new list are given up: with three pictures left, a selection of 1
    // and 4 becomes 1.
    std::erase_if(pictsSelection, [&](std::size_t r) { return r >= pictsController.size(); });
    if (auto* view = dynamic_cast<EditFilterStampTableView*>(mStampTableView)) view->reloadData();
    if (auto* view = dynamic_cast<EditFilterImageTableView*>(mPictsTableView)) view->reloadData();
    // A plain refresh with the same rows stops here. It neither loads the stamp's settings into
    // the panel again nor ends a visit to a board object.
    if (stampSelection != before) {
        stampSelected();
        resetJumpSelObj();
    }
}

void EditFilter::selectPictRows(const std::vector<std::size_t>& rows) {
    const std::vector<std::size_t> wanted = rows;
    pictsSelection.clear();
    for (std::size_t r : wanted)
        if (r < pictsController.size()) pictsSelection.push_back(r);
    // Choosing other pictures ends the visit to the previous one's object. The table is not
    // refilled here, since the choice usually comes from it; a caller that selects by itself
    // reloads the view afterwards.
    resetJumpSelObj();
}

// The stamp is looked up by name on each call rather than kept as a handle in the row. Callers
// must accept null, for an empty selection as well as for a name that is not found.
OBJ** EditFilter::getSelectedStamp() const {
    if (stampSelection.empty() || stampSelection.front() >= stampNameController.size()) return nullptr;
    const QByteArray name = stampNameController[stampSelection.front()].stampName.toUtf8();
    return getStampWithNameNoSetNowStamp(name.constData());
}

void EditFilter::stampSelected() {
    // Outside the debugging mode a change of rows must not replace the settings the panel shows.
    if (!debuggingModeValue) return;
    OBJ** stamp = getSelectedStamp();
    if (!stamp) return;
    setParamFromObj(stamp);
    boardview::filterTestHooks().preViewPic(stamp, 1);
}

void EditFilter::clearPool() {
    stampNameController.clear();
    pictsController.clear();
    stampSelection.clear();
    pictsSelection.clear();
    if (auto* view = dynamic_cast<EditFilterStampTableView*>(mStampTableView)) view->reloadData();
    if (auto* view = dynamic_cast<EditFilterImageTableView*>(mPictsTableView)) view->reloadData();
    if (mProgress) mProgress->hide();
    if (mMemoryView) mMemoryView->update();
}

void EditFilter::debugingProgress(double value, double min, double max) {
    if (mProgress) {
        // A negative max is the request to hide the bar. The range is set only as a hidden bar
        // appears, so later calls move the value within the first range. Either way the event loop
        // turns once at the end, even without a bar, and handlers may run there.
        if (max < 0) {
            if (mProgress->isVisible()) {
                mProgress->hide();
                mProgress->setRange(0, 0);
                mProgress->setValue(0);
            }
        } else {
            if (mProgress->isHidden()) {
                mProgress->setRange(int(min), int(max));
                mProgress->show();
            }
            mProgress->setValue(int(value));
        }
    }
    turnEventLoop();
}

// ---- Trials --------------------------------------------------------------------------------------

UInt32 EditFilter::checkByStamp(OBJ** stamp, const QImage& image, StampPictEntry& target) {
    const Rect at = rectOf(target);
    // A trial that cannot start answers 1 and leaves the entry's last result as it was. Otherwise
    // the answer is the flags of the judged copy.
    if (!target.hasRect || EmptyRect(&at) || !stamp || !*stamp) return 1;
    // A stamp marked as zoomed is tried in gVDWorld, the others in gWorld; the picture has to be
    // drawn into the same world that the judgement reads.
    GWorldPtr world = ((**stamp).flags & kObjFlagZoomed) ? gVDWorld : gWorld;
    if (!world) return 1;
    DebuggingOff off(debuggingModeValue);
    OBJ** copy = newDefaultObj(kObjBaseSize);
    if (!copy) return 1;
    if (!copyObj(stamp, copy)) {
        EraseObj(copy);
        return 1;
    }
    // The picture shows the object at its own angle, so the copy is turned about its centre to
    // meet it. An entry with angle 0 needs no turn.
    const short angle = target.angle;
    if (angle != 0) {
        (**copy).flags |= kObjFlagStampPicLocked;
        const Rect& r = (**copy).rect;
        doRollObj(copy, short(-angle), (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    }
    // The collected picture goes back to the place it was taken from, margin included, so the
    // judgement reads it there like a live image.
    drawPicture(world, image, centreOf(at, image.width(), image.height()));
    const Rect& r = (**copy).rect;
    // The copy is moved until its centre meets the entry's, after the turn because a turn may
    // change its rectangle. An entry spanning 100 to 140 has its centre at 120; a copy spanning 0
    // to 40 has it at 20 and moves by 100.
    boardview::OffsetObj(copy, (at.left + at.right) / 2 - (r.left + r.right) / 2,
                         (at.top + at.bottom) / 2 - (r.top + r.bottom) / 2);

    // The search range is held down for the trial, on the copy alone. A search reaching beyond the
    // picture's margin would read whatever the world holds around it.
    const SInt8 seek = obj::get<SInt8>(copy, kObjSeek);
    if (seek > kStampTrialSearchLimit) obj::set<SInt8>(copy, kObjSeek, SInt8(kStampTrialSearchLimit));
    const UInt16 findVH = obj::get<UInt16>(copy, kObjFindVH);
    if (findVH != 0) {
        const UInt16 v = std::min<UInt16>(findVH >> 8, kStampTrialSearchLimit);
        const UInt16 h = std::min<UInt16>(findVH & 0xFF, kStampTrialSearchLimit);
        obj::set<UInt16>(copy, kObjFindVH, exchangedBytes(UInt16((v << 8) | h)));
    }
    // The stamp's earlier result was copied along with it, and it is cleared so that the entry
    // receives this judgement's outcome alone.
    obj::set<UInt8>(copy, kObjResultByte, 0);
    (**copy).flags &= ~UInt32(kObjFlagNG);

    if ((**copy).flags & kObjFlagFilletFilter)
        checkObjOneFillet(gMainWin, world, copy);
    else
        checkObjOneBasic(gMainWin, world, copy);

    target.percent = percentTransformer(copy);
    target.flag = ((**copy).flags & kObjFlagNG) ? 1 : 0;
    target.color = colourOf(target.flag);
    // The flags are read out first, as the copy is gone after EraseObj.
    const UInt32 flags = (**copy).flags;
    EraseObj(copy);
    return flags;
}

int EditFilter::checkByStamp(double seconds) {
    // Several selected stamps are tried in full by debugging(), which takes no time limit; the
    // budget applies to a single stamp.
    if (stampSelection.size() >= 2) return debugging();
    OBJ** stamp = getSelectedStamp();
    if (!stamp) return 0;
    StampNameRow& row = stampNameController[stampSelection.front()];
    std::vector<StampPictEntry>& pictures = row.stampImageController;
    const std::size_t count = pictures.size();
    std::int64_t t0 = nowMicros();
    double sum = 0;
    bool decided = false, yield = false;
    for (std::size_t i = 0; i < count; ++i) {
        StampPictEntry& entry = pictures[i];
        // With onlyNG set, pictures that are OK at present are passed over and keep their result,
        // as do entries without a picture.
        if ((onlyNG && entry.flag == 0) || entry.image.isNull()) continue;
        checkByStamp(stamp, entry.image, entry);
        const std::int64_t elapsed = nowMicros() - t0;
        sum += double(elapsed) / 1e6;
        if (seconds > 0) {
            if (sum > seconds) {
                // The picture just tried is the current row, with the rows before it.
                pictsController = pictures;
                // The picture just tried comes first because the first selected row is the current
                // one. The mirror is filled before this, since selectPictRows drops indices beyond
                // it, and nothing is sorted, so the indices still fit the row.
                std::vector<std::size_t> rows{i};
                for (std::size_t k = 0; k < i; ++k) rows.push_back(k);
                selectPictRows(rows);
                if (auto* view = dynamic_cast<EditFilterImageTableView*>(mPictsTableView)) view->reloadData();
                debugingProgress(double(i), 0, double(count));
                // The answer counts from 1, so stopping at the third picture gives 3, and 0 is
                // left to mean that the run was completed.
                return int(i + 1);
            }
            continue;
        }
        // Decided once, when the run passes one second: with 20 of 100 pictures done it goes on to
        // turn the event loop, with 40 of 100 it finishes without.
        if (!decided && elapsed > kYieldDecisionMicros) {
            decided = true;
            yield = double(i + 1) <= kYieldDoneShare * double(count);
        }
        if (yield && elapsed > kYieldEveryMicros) {
            turnEventLoop();
            // The clock starts again after each turn, so elapsed then measures the time since the
            // last turn and the next one comes about 0.1 s later.
            t0 = nowMicros();
        }
    }
    sortting(pictures, "percent", true);
    // The row is NG if any of its pictures is, those skipped above included. This is where a red
    // row can become blue again.
    row.flag =
        std::any_of(pictures.begin(), pictures.end(), [](const StampPictEntry& e) { return e.flag != 0; });
    row.color = colourOf(row.flag);
    // The sort above worked on the row's own list, so the mirror and the tables are brought up to
    // date here.
    selectStampRows(stampSelection);
    debugingProgress(0, 0, -1);
    return 0;
}

int EditFilter::checkByStamp1(double seconds) {
    debugingProgress(0, 0, -1);
    OBJ** stamp = getSelectedStamp();
    if (!stamp) return 0;
    // The selected indices belong to the mirror but address the row's list, which works because
    // both have the same order.
    std::vector<StampPictEntry>& pictures = stampNameController[stampSelection.front()].stampImageController;
    const std::vector<std::size_t> selected = pictsSelection;
    const std::int64_t t0 = nowMicros();
    double sum = 0;
    int answer = 0;
    for (std::size_t k = 0; k < selected.size(); ++k) {
        if (selected[k] >= pictures.size()) continue;
        StampPictEntry& entry = pictures[selected[k]];
        if (entry.image.isNull()) continue;
        checkByStamp(stamp, entry.image, entry);
        sum += double(nowMicros() - t0) / 1e6;
        if (seconds > 0 && sum > seconds) {
            debugingProgress(double(k), 0, double(selected.size()));
            // This is the position within the selection, counted from 1, not the picture's row.
            answer = int(k + 1);
            break;
        }
    }
    // The pictures are not sorted here, so the selection stays on the ones just tried. The stamp
    // row's own flag and colour are left alone, as only some of its pictures were judged.
    pictsController = pictures;
    if (auto* view = dynamic_cast<EditFilterImageTableView*>(mPictsTableView)) view->reloadData();
    return answer;
}

int EditFilter::debugging() {
    {
        DebuggingOff off(debuggingModeValue);
        debugingProgress(0, 0, -1);
        long total = 0;
        for (std::size_t r : stampSelection) {
            total += stampNameController[r].stampCount;
            // Cleared in advance, so a row whose stamp is no longer found ends as OK instead of
            // keeping an old NG.
            stampNameController[r].flag = 0;
        }
        const std::int64_t start = nowMicros();
        std::int64_t last = start;
        bool shown = false;
        long done = 0, doneAtShow = 0, leftAtShow = 0;
        for (std::size_t r : stampSelection) {
            StampNameRow& row = stampNameController[r];
            const QByteArray name = row.stampName.toUtf8();
            OBJ** stamp = getStampWithNameNoSetNowStamp(name.constData());
            if (stamp) {
                for (StampPictEntry& entry : row.stampImageController) {
                    checkByStamp(stamp, entry.image, entry);
                    // The trial's own guard has just switched the mode on. It goes off again
                    // before the event loop can turn, or judgements made meanwhile would be
                    // collected into the lists this loop is walking through.
                    debuggingModeValue = 0;
                    ++done;
                    const std::int64_t now = nowMicros();
                    if (!shown && now - start > kYieldDecisionMicros) {
                        shown = true;
                        // The bar measures only the work left at the moment it appears. With 50 of
                        // 1000 pictures done by then the range is 950, and after 240 pictures the
                        // bar stands at 190.
                        doneAtShow = done;
                        leftAtShow = total - done;
                        last = now;
                        if (mProgress) {
                            mProgress->setRange(0, 0); // indeterminate and moving
                            mProgress->show();
                        }
                        turnEventLoop();
                    } else if (shown && now - last > kYieldEveryMicros) {
                        // The range is set here because the bar is already visible, and
                        // debugingProgress sets it for a hidden bar only.
                        if (mProgress) mProgress->setRange(0, int(leftAtShow));
                        debugingProgress(double(done - doneAtShow), 0, double(leftAtShow));
                        last = nowMicros();
                    }
                }
                row.flag = std::any_of(row.stampImageController.begin(), row.stampImageController.end(),
                                       [](const StampPictEntry& e) { return e.flag != 0; });
            }
            row.color = colourOf(row.flag);
        }
        const std::vector<std::size_t> kept = stampSelection;
        sortRows(
            stampNameController, [](const StampNameRow& row) { return row.stampCount; }, false);
        for (StampNameRow& row : stampNameController) sortting(row.stampImageController, "percent", true);
        selectStampRows(kept);
        // A range from 0 to 0 would leave the bar in its moving state, so it gets an ordinary
        // range before it is hidden.
        if (mProgress) {
            mProgress->setRange(0, 1);
            mProgress->hide();
        }
    }
    return 0;
}

// ---- Visits --------------------------------------------------------------------------------------

void EditFilter::jump2obj() {
    // A visit starts from the first selected picture: its number leads to the board object, or to
    // a pack and the member inside it. takePic is switched off for the visit, and resetJumpSelObj
    // switches it on again.
    if (pictsSelection.empty() || pictsSelection.front() >= pictsController.size()) return;
    const uint64_t number = pictsController[pictsSelection.front()].objNum;
    if (number == 0) return;
    packInObj = nullptr;
    OBJ** member = nullptr;
    OBJ** found = learndiff::VuzoDeJump2Obj(number, 0, &member, 1);
    if (!found) return;
    jumpSelObj = found;
    packInObj = member;
    boardview::selObj(found);
    q7n::model::boardDisplay::updateDropFrame(true);
    if (member) boardview::filterTestHooks().preViewPic(member, 0);
    set("takePic", 0);
}

void EditFilter::konoObjectDesuDraw() {
    if (!jumpSelObj) return;
    // Once something else is selected on the board the visit is over, so it is closed instead of
    // drawn.
    if (jumpSelObj != gSelObj) {
        resetJumpSelObj();
        return;
    }
    // For a pack member, the visited pack's id is put into the member's refCon before the member
    // is drawn.
    if (packInObj) {
        (**packInObj).refCon = SInt32(obj::toId(jumpSelObj));
        globalview::konoObjectDesu1(packInObj);
    } else {
        globalview::konoObjectDesu1(jumpSelObj);
    }
}

void EditFilter::resetJumpSelObj() {
    // Tested before the pointers are cleared: takePic comes back on only if a visit was really
    // open and the debugging mode still runs.
    if (debuggingModeValue && jumpSelObj) set("takePic", 1);
    jumpSelObj = nullptr;
    packInObj = nullptr;
}

bool EditFilter::PackInObj(bool show) {
    // Answers whether the visit still holds. The visited object must be the selected one, and a
    // member must still be listed in the selected pack.
    if (!jumpSelObj || jumpSelObj != gSelObj) return false;
    if (!packInObj) return true;
    if ((**gSelObj).kind != kKindPACK) return false;
    SymbolObjUni** rec = pack::record(gSelObj);
    if (!rec) return false;
    const long n = pack::packEntries(rec);
    long listed = -1;
    for (long i = 0; i < n; ++i)
        if (pack::instance(rec, i) == packInObj) listed = i;
    // The member is confirmed before any entry is changed, so a refused visit leaves the pack's
    // flags untouched.
    if (listed < 0) return false;
    for (long i = 0; i < n; ++i) {
        const UInt32 f = pack::entryFlags(rec, i) & ~kPackMemberShown;
        // The bit is set on the entries other than the visited member and cleared on that one. Of
        // three entries with the second visited, the first and third are marked; with show false
        // none is.
        pack::setEntryFlags(rec, i, (show && i != listed) ? (f | kPackMemberShown) : f);
    }
    return true;
}

bool EditFilter::switch_jumpSelObj(bool enter) {
    if (enter) {
        gVisit.entered = PackInObj(true);
        if (gVisit.entered) {
            // The panel's object becomes the member, or the plain object when there is no pack,
            // while the selection stays on the object found on the board.
            OBJ** target = packInObj ? packInObj : jumpSelObj;
            setArray2Obj(target);
            gVisit.savedPanelObject = myoh;
            gVisit.savedSelection = gSelObj;
            gSelObj = jumpSelObj;
            myoh = target;
        }
        return gVisit.entered;
    }
    // The selection is restored before the marks are removed, because PackInObj compares gSelObj
    // with the visited object and would refuse otherwise.
    if (gVisit.entered) {
        myoh = gVisit.savedPanelObject;
        gSelObj = gVisit.savedSelection;
        PackInObj(false);
    }
    // With the state reset, leaving a second time restores nothing.
    gVisit = VisitState{};
    return false;
}

// ---- Applying to frames --------------------------------------------------------------------------

void EditFilter::apply2frames() {
    OBJ** o = myoh;
    if (!o || !*o) return;
    const SInt16 s = (**o).stampNo;
    if (s == 0) return;
    // The old state is kept in w, since the new-picture bit is cleared at once and the decisions
    // below still depend on it.
    const UInt16 w = obj::get<UInt16>(o, kObjEditState);
    obj::set<UInt16>(o, kObjEditState, UInt16(w & ~kEditStateNewPicture));
    OBJ** stamp = getShapeObj2(s);
    const bool pictures = (w & kEditStateNewPicture) && stamp;
    // Pictures and masks travel through the stamp: first from the edited object into it, then from
    // it into each frame.
    if (pictures) copyPictureObj2Stamp(o, stamp);
    const UInt16 v = obj::get<UInt16>(o, kObjFindVH);
    const UInt16 exchanged = exchangedBytes(v);
    // A quarter-turned object holds its two ranges the other way round from the stamp, so the
    // stamp receives them exchanged: 0x0305 on the object is 0x0503 on the stamp.
    if (stamp && ((**o).rollFlag & kRollFlagQuarterTurn)) obj::set<UInt16>(stamp, kObjFindVH, exchanged);
    const bool mask = (w & kEditStateMaskChanged) && stamp;
    if (mask) {
        copyMaskObj2Stamp(o, stamp);
        (**stamp).kind = (**o).kind;
    }
    const UInt16 now = obj::get<UInt16>(o, kObjEditState);
    // Frames inherit the state only for a polygon with its shared bit set; otherwise they get 0,
    // which also clears any pending mark of their own.
    const UInt16 e = ((**o).kind == kKindPOLY && (now & kEditStatePolygonFrames)) ? now : 0;
    stamps::forEachStampUser(s, {kSideA, kSideB}, [&](OBJ** frame, long, bool) {
        if (frame == o) return;
        // The search ranges are written after the general copy, so the value suited to the frame's
        // own turn is the one that stands.
        copyFilterParam(o, frame);
        if (pictures) copyPictureStamp2Obj(stamp, frame);
        if (mask) copyMaskStamp2Obj(stamp, frame);
        const bool sameTurn =
            ((**frame).rollFlag & kRollFlagQuarterTurn) == ((**o).rollFlag & kRollFlagQuarterTurn);
        // A frame turned like the edited object takes its ranges as they are; one that differs by
        // a quarter turn takes them exchanged.
        obj::set<UInt16>(frame, kObjFindVH, sameTurn ? v : exchanged);
        (**frame).kind = (**o).kind;
        obj::set<UInt16>(frame, kObjEditState, e);
    });
    if (debuggingModeValue && !stampSelection.empty() && stampSelection.front() < stampNameController.size())
        stampNameController[stampSelection.front()].stampNameColor = kAppliedColor;
    // The edited object is left out of the loop and gets its state here. For anything but such a
    // polygon that is 0, so the next application does not copy the picture and mask again without
    // a new edit.
    obj::set<UInt16>(o, kObjEditState, e);
}

// ---- Entries from the rest of the system ---------------------------------------------------------

void collectForPanel(EditFilter* panel, OBJ** obj, GWorldPtr world, Rect rect) {
    if (!filterEditorUsed()) return;
    // The mode is 0 while a trial runs, and this test is what keeps the trial's own judgement out
    // of the pool.
    if (!panel || !panel->debuggingModeValue) return;
    // The closing call with a null world passes without asking mypossible, as there is no object
    // to check.
    if (!world || panel->mypossible(obj)) panel->collection(obj, world, rect);
}

long EditFilter::debuggingModeShown() const {
    // A hidden panel reports 0 even while the mode is on.
    return mWindow && mWindow->isVisible() ? debuggingModeValue : 0;
}

bool EditFilter::JudgementWatch::debuggingStamp() {
    return panel_.debuggingModeShown() != 0;
}

void EditFilter::JudgementWatch::judged(OBJ** obj, GWorldPtr world, Rect rect) {
    collectForPanel(&panel_, obj, world, rect);
}

void EditFilter_DrawSelObj() {
    // Drawing is skipped unless the editor is open and in use, and the shared panel is not asked
    // for before that is known.
    if (!gEditFilterOpen || !filterEditorUsed()) return;
    if (EditFilter* panel = EditFilter::getSharedController()) panel->konoObjectDesuDraw();
}

} // namespace q7n::params
