// The automatic-paste window and its run.
#include "teach/panels/automatic_paste.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "checks/matching/auto_paste.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/obj_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/qt_images.h"

namespace q7n::teach {
namespace {

// Set by the constructor itself and cleared by the destructor, so whichever instance was built
// last is the one the free functions at the end of the file reach.
AutomaticPaste* gShared = nullptr;

constexpr int kStartTag = 1;

// The outcome badge over the picture's top-left corner, a third of its smaller side: a green tick
// ("check24") or a red cross ("xmark").
QImage badged(const QImage& picture, bool succeeded) {
    // Converting yields a separate image in a format QPainter can draw on, so the caller's picture
    // keeps its pixels.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int m = int(std::lround(std::min(out.width(), out.height()) / 3.0));
    // A null or tiny picture has no room for a badge and comes back without one; this also keeps
    // QPainter from being opened on a null image. A 96 by 60 picture gives m = 20 and a pen 2.5
    // wide.
    if (m <= 0) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m, m);
    p.setPen(Qt::NoPen);
    p.setBrush(succeeded ? QColor(40, 170, 60) : QColor(200, 40, 40));
    p.drawEllipse(box);
    QPen pen(Qt::white, std::max(1.0, m / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (succeeded) {
        QPainterPath tick;
        tick.moveTo(m * 0.25, m * 0.52);
        tick.lineTo(m * 0.43, m * 0.70);
        tick.lineTo(m * 0.75, m * 0.32);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(m * 0.3, m * 0.3), QPointF(m * 0.7, m * 0.7));
        p.drawLine(QPointF(m * 0.7, m * 0.3), QPointF(m * 0.3, m * 0.7));
    }
    return out;
}

} // namespace

// The list holds no data of its own: its rows mirror the controller's entries in the same order,
// so a row number can be used directly as an entry index.
DragAndDropView::DragAndDropView(AutomaticPaste* controller, QWidget* parent)
    : QListWidget(parent), controller_(controller) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(96, 96));
    setMovement(QListView::Snap);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setResizeMode(QListView::Adjust);
}

void DragAndDropView::dropEvent(QDropEvent* event) {
    // The list is the controller's: the drop only names the entries and the place.
    std::vector<std::size_t> moved;
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) moved.push_back(std::size_t(i.row()));
    QListWidgetItem* target = itemAt(event->position().toPoint());
    // A drop on empty space counts as a drop behind the last entry.
    const std::size_t to = target ? std::size_t(row(target)) : std::size_t(count());
    // With a move action Qt would remove the dragged rows itself once the drag ends. Ignoring the
    // action leaves the change to moveItemsAtIndexes, which reorders the entries and rebuilds the
    // rows from them.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    controller_->moveItemsAtIndexes(std::move(moved), to);
}

// Whether a click will add the current stamp is decided here, once per entry of the mouse, and
// shown by the copy cursor. mousePressEvent relies on that answer, and leaveEvent withdraws it.
void DragAndDropView::enterEvent(QEnterEvent* event) {
    QListWidget::enterEvent(event);
    OBJ** stamp = getShapeObj(0);
    if (!stamp) return;
    canDragCopy_ = controller_->canAddStamp(stamp);
    if (canDragCopy_) {
        setCursor(Qt::DragCopyCursor);
        gCursorUse = 1;
    }
}

void DragAndDropView::leaveEvent(QEvent* event) {
    gCursorUse = 0;
    canDragCopy_ = false;
    unsetCursor();
    QListWidget::leaveEvent(event);
}

void DragAndDropView::mousePressEvent(QMouseEvent* event) {
    if (canDragCopy_) {
        OBJ** stamp = getShapeObj(0);
        if (!stamp) return; // nothing current any more: the click is ignored
        // addStamp checks again, since the list or the current stamp may have changed since the
        // mouse came in. After a success the copy state ends, so the next click is an ordinary
        // selection click.
        if (controller_->addStamp(stamp)) {
            canDragCopy_ = false;
            gCursorUse = 0;
            unsetCursor();
            // The entry went in by size, not at the end, so its row has to be looked up before
            // scrolling to it.
            const std::size_t i = controller_->indexOfStamp((**stamp).stampNo);
            if (i != AutomaticPaste::kNotFound) scrollToItem(item(int(i)));
        }
    }
    QListWidget::mousePressEvent(event);
}

AutomaticPasteWindow::AutomaticPasteWindow(AutomaticPaste* controller) : controller_(controller) {
    setWindowTitle(QStringLiteral("Automatic Paste"));
    setObjectName(QStringLiteral("AutomaticPaste"));
}

void AutomaticPasteWindow::closeEvent(QCloseEvent* event) {
    if (!controller_->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Reached only for a close that was accepted. Hiding the window sends no close event, which is
    // why runEnded calls windowClose itself.
    controller_->windowClose();
}

AutomaticPaste::AutomaticPaste() {
    // Registered before the check for an application: without one, the object still becomes the
    // shared one, but it has no window and openWindow answers false.
    gShared = this;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load AutomaticPaste.nib");
        return;
    }
    window_ = std::make_unique<AutomaticPasteWindow>(this);
    auto* layout = new QVBoxLayout(window_.get());
    imageBrowser_ = new DragAndDropView(this, window_.get());
    indicator_ = new QProgressBar(window_.get());
    // setProgress scales its fraction to this maximum, so the bar moves in steps of a thousandth.
    indicator_->setRange(0, 1000);
    indicator_->hide();
    button_ = new QPushButton(window_.get());
    button_->setProperty("tag", kStartTag);
    QObject::connect(button_, &QPushButton::clicked, [this] { myAction(kStartTag); });
    auto* row = new QHBoxLayout;
    row->addWidget(indicator_, 1);
    row->addWidget(button_);
    layout->addWidget(imageBrowser_, 1);
    layout->addLayout(row);
    window_->resize(420, 320);
    adjustButton();
}

AutomaticPaste::~AutomaticPaste() {
    // Destroying a std::thread that is still joinable terminates the program, so the run is waited
    // for here.
    if (worker_.joinable()) worker_.join();
    if (gShared == this) gShared = nullptr;
}

AutomaticPaste* AutomaticPaste::getSharedObject() {
    // Kept for the life of the application, like its window.
    if (!gShared) new AutomaticPaste();
    return gShared;
}

QImage AutomaticPaste::firstPicture(OBJ** stamp) {
    PicHandle pic = obj::picSlot(stamp, 0);
    return pic ? ui::qImageOfNSImage(NSPic2Image(pic)) : QImage();
}

bool AutomaticPaste::openWindow() {
    if (!window_) return false;
    // A second opening leaves everything as it is; resetting the flags below during a run would
    // lose its cancel request and its started state.
    if (isShowWindow_) return true;
    indicator_->setValue(0);
    indicator_->hide();
    // The cancel request and the started flag are reset only here, not at the end of a run, so
    // each opening of the window begins with a fresh Start button.
    canceled_.store(false);
    didStarted_ = false;
    adjustButton();
    if (OBJ** stamp = getShapeObj(0)) addStamp(stamp);
    reload();
    window_->show();
    window_->raise();
    window_->activateWindow();
    isShowWindow_ = true;
    return true;
}

bool AutomaticPaste::canAddStamp(OBJ** stamp) const {
    // A stamp needs a first picture and may be listed once. This keeps the numbers in entries_
    // unique, which lets indexOfStamp identify an entry.
    return stamp && obj::picSlot(stamp, 0) && indexOfStamp((**stamp).stampNo) == kNotFound;
}

bool AutomaticPaste::addStamp(OBJ** stamp) {
    if (!canAddStamp(stamp)) return false;
    PasteEntry e;
    e.zData = (**stamp).stampNo;
    e.image = firstPicture(stamp);
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    e.stampName = name;
    const Rect r = (**stamp).rect;
    // The sides are widened to long before multiplying, because the area of a large stamp can
    // exceed 32 bits.
    e.size = long(r.right - r.left) * long(r.bottom - r.top);
    // Sorted by size, largest first; equal sizes keep their order of arrival.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), e.size,
                                     [](long size, const PasteEntry& x) { return size > x.size; });
    entries_.insert(at, std::move(e));
    reload();
    return true;
}

std::size_t AutomaticPaste::indexOfStamp(short number) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].zData == number) return i;
    return kNotFound;
}

std::string AutomaticPaste::buttonTitle() const {
    return didStarted_ ? "Cancel" : "Start";
}

void AutomaticPaste::adjustButton() {
    if (button_) button_->setText(QString::fromStdString(buttonTitle()));
}

// One button serves both ways: the first press starts the run, and a press after that only raises
// the cancel flag. The run goes on until the paste code notices the flag through
// automatic_paste_canceled.
void AutomaticPaste::myAction(int tag) {
    if (tag != kStartTag) return;
    if (didStarted_) {
        canceled_.store(true);
        return;
    }
    // A finished thread stays joinable, and assigning a new one over it would terminate the
    // program.
    if (worker_.joinable()) worker_.join();
    // A listed stamp deleted meanwhile is not pasted; its entry gets the cross at once.
    std::vector<OBJ**> stamps;
    runStamps_.clear();
    for (const PasteEntry& e : entries_) {
        if (OBJ** s = getShapeObj2(e.zData)) {
            stamps.push_back(s);
            // Each pointer is kept with its number at Start, so later callbacks can find the entry
            // without reading a stamp that may be gone.
            runStamps_.emplace_back(s, e.zData);
        } else {
            const std::size_t i = indexOfStamp(e.zData);
            entries_[i].image = badged(entries_[i].image, false);
            ++entries_[i].version;
        }
    }
    reload();
    // Raised once per run and remembered in holdsIdle_, so that windowClose takes back exactly
    // this one count.
    ++full_block_timer_idle;
    holdsIdle_ = true;
    didStarted_ = true;
    adjustButton();
    workerDone_ = std::make_shared<std::atomic<bool>>(false);
    // The worker gets its own copy of the stamp list, in the order shown at Start; moving or
    // adding entries afterwards does not change the run. The done flag is shared, so it stays
    // valid for the thread whatever becomes of workerDone_.
    worker_ = std::thread([this, stamps = std::move(stamps), done = workerDone_] {
        findObjects(stamps);
        done->store(true);
    });
}

void AutomaticPaste::findObjects(std::vector<OBJ**> stamps) {
    std::vector<long> results(stamps.size(), 0);
    AutomaticPasteMultiObjToGV(stamps.data(), results.data(), long(stamps.size()));
    // Widgets may be touched only on the main thread, so the end of the run is posted there
    // instead of being handled on the worker.
    runloop::RunLoop::main().post([this] { runEnded(); });
}

void AutomaticPaste::runEnded() {
    // The worker posts this call before it sets its done flag. Joining first makes sure the flag
    // is set by the time windowClose asks whether the run is still going.
    if (worker_.joinable()) worker_.join();
    if (window_) window_->hide();
    windowClose();
}

short AutomaticPaste::runNumberOf(OBJ** stamp) const {
    for (const auto& [s, number] : runStamps_)
        if (s == stamp) return number;
    // 0 stands for a stamp that is not part of the run; both callbacks then do nothing.
    return 0;
}

void AutomaticPaste::pasteWillStart(OBJ** stamp) {
    if (!imageBrowser_) return;
    const short number = runNumberOf(stamp);
    const std::size_t i = number ? indexOfStamp(number) : kNotFound;
    if (i == kNotFound) return;
    imageBrowser_->setCurrentRow(int(i));
    imageBrowser_->scrollToItem(imageBrowser_->item(int(i)));
}

void AutomaticPaste::pasteFinished(OBJ** stamp, bool succeeded) {
    // The stamp is known by the number it had at Start: it may have been deleted since.
    const short number = runNumberOf(stamp);
    const std::size_t i = number ? indexOfStamp(number) : kNotFound;
    // The number must still lead to the same stamp. If it was deleted, or its number now belongs
    // to another, its picture is not read and the entry stays as it was.
    if (i == kNotFound || getShapeObj2(number) != stamp) return;
    entries_[i].image = badged(firstPicture(stamp), succeeded);
    ++entries_[i].version;
    reload();
}

void AutomaticPaste::setProgress(double fraction) {
    if (!indicator_) return;
    if (indicator_->isHidden()) indicator_->show();
    indicator_->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * indicator_->maximum())));
}

// Closing during a run is refused and turned into a cancel request; further attempts are refused
// until the worker is done. The window then goes away through runEnded.
bool AutomaticPaste::windowShouldClose() {
    if (canceled_.load()) return !didStarted_ || !running();
    if (didStarted_ && running()) {
        canceled_.store(true);
        return false;
    }
    return true;
}

void AutomaticPaste::windowClose() {
    entries_.clear();
    reload();
    isShowWindow_ = false;
    // The idle count is given back only when no run is going, and clearing holdsIdle_ first keeps
    // a second close from lowering it again.
    if (holdsIdle_ && !running()) {
        holdsIdle_ = false;
        if (full_block_timer_idle > 0) --full_block_timer_idle;
    }
}

// Moves the entries, in their list order, to stand before the entry that was at position to. With
// A B C D, indexes 0 and 2 and to = 3, removing C and then A lowers to to 1, and inserting there
// gives B A C D.
bool AutomaticPaste::moveItemsAtIndexes(std::vector<std::size_t> indexes, std::size_t to) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<PasteEntry> moved;
    // Going from the highest index down keeps the remaining indexes valid while entries are
    // erased; inserting at the front of moved restores the ascending order.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it >= entries_.size()) continue;
        if (*it < to) --to;
        moved.insert(moved.begin(), std::move(entries_[*it]));
        entries_.erase(entries_.begin() + std::ptrdiff_t(*it));
    }
    to = std::min(to, entries_.size());
    entries_.insert(entries_.begin() + std::ptrdiff_t(to), std::make_move_iterator(moved.begin()),
                    std::make_move_iterator(moved.end()));
    reload();
    return true;
}

void AutomaticPaste::removeItemsAtIndexes(std::vector<std::size_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it < entries_.size()) entries_.erase(entries_.begin() + std::ptrdiff_t(*it));
    reload();
}

// The rows are rebuilt from scratch, so selection and current row are lost with each call. Callers
// that want a row shown must select it or scroll to it afterwards.
void AutomaticPaste::reload() {
    if (!imageBrowser_) return;
    imageBrowser_->clear();
    for (const PasteEntry& e : entries_) {
        auto* item =
            new QListWidgetItem(QIcon(QPixmap::fromImage(e.image)), QString::fromStdString(e.stampName));
        imageBrowser_->addItem(item);
    }
}

bool open_automatic_paste_win() {
    return AutomaticPaste::getSharedObject()->openWindow();
}

void automatic_paste_will_start(OBJ** stamp) {
    AutomaticPaste::getSharedObject()->pasteWillStart(stamp);
}

void automatic_paste_finished(OBJ** stamp, bool succeeded) {
    AutomaticPaste::getSharedObject()->pasteFinished(stamp, succeeded);
}

void automatic_paste_progress(double fraction) {
    AutomaticPaste::getSharedObject()->setProgress(fraction);
}

bool automatic_paste_canceled() {
    // Asks gShared directly instead of getSharedObject, so a query made before the window was ever
    // opened answers false and builds nothing.
    return gShared && gShared->canceled();
}

} // namespace q7n::teach
