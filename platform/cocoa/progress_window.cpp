// The progress window models and their timers.
#include "platform/cocoa/progress_window.h"

#include "platform/cocoa/cocoa_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"

// Keeps progress windows as plain state and reports changes through the hooks registered here.
// Setters store a value and call notify, whereas writes through indicator() or text() go
// unreported until noteChanged or a setter follows. The SideCam wait window lives in a static
// holder and hides itself by a one-shot timer; MyThread owns a window whose bar is advanced by a
// repeating timer. Timer callbacks capture this, so the destructors invalidate any timer still
// pending.
Q7N_HOOK_BAG(q7n::cocoa::ProgressWindowHooks)

namespace q7n::cocoa {
namespace {

// Not an owner: it names the window constructed last and becomes null when that window is
// destroyed.
MyProgressWindow* gSharedProgress = nullptr;
// Owns the wait window from its first opening until releaseSideCamWaitWindow; hiding the window
// does not empty the holder.
std::unique_ptr<MyProgressWindow>& sideCamHolder() {
    static std::unique_ptr<MyProgressWindow> holder;
    return holder;
}

ProgressWindowHooks& progressWindowHooks() {
    return hooks::Hooks<ProgressWindowHooks>::get();
}

constexpr float kProgressNormalWidth = 360;
constexpr float kProgressNormalHeight = 32;
// Together with the interval below this is nominally 3 / 0.01 = 300 units a second.
constexpr float kProgressThreadStep = 3;
constexpr double kProgressThreadInterval = 0.01;

} // namespace

MyProgressWindow* sideCamWaitWindow() {
    return sideCamHolder().get();
}

void releaseSideCamWaitWindow() {
    sideCamHolder().reset();
}

} // namespace q7n::cocoa

using namespace q7n::cocoa;

MyProgressWindow::MyProgressWindow() {
    const NSRect screen = progressWindowHooks().mainScreenFrame();
    const NSPoint centre = NSRectCenter(screen);
    // Half the size is taken off the centre to get the origin: a centre of (720, 450) gives (720 -
    // 180, 450 - 16) = (540, 434).
    frame_ = NSMakeRect(centre.x - kProgressNormalWidth / 2, centre.y - kProgressNormalHeight / 2,
                        kProgressNormalWidth, kProgressNormalHeight);
    title_ = "Progress window";
    indicator_.frame = NSMakeRect(10, 10, kProgressNormalWidth - 20, 16);
    gSharedProgress = this;
    // Set before notify, so the first report already describes a complete, visible window.
    visible_ = true;
    notify();
}

// The delegated constructor runs in full first, including its registration as the shared window
// and its notify. The hook therefore hears of the window twice, first with the ordinary title and
// then with the borderless settings.
MyProgressWindow::MyProgressWindow(SideCamWait) : MyProgressWindow() {
    style_ = kBorderlessStyle;
    level_ = kPopUpMenuWindowLevel;
    title_.clear();
    notify();
}

MyProgressWindow::~MyProgressWindow() {
    if (closeTimer_ != 0) q7n::runloop::RunLoop::main().invalidate(closeTimer_);
    visible_ = false;
    // Reported while the members still exist; afterwards the address is no longer valid, so a
    // receiver must not keep it.
    progressWindowHooks().released(this);
    if (gSharedProgress == this) gSharedProgress = nullptr;
}

MyProgressWindow* MyProgressWindow::getSharedController() {
    return gSharedProgress;
}

void MyProgressWindow::notify() {
    progressWindowHooks().changed(this);
}

void MyProgressWindow::noteChanged() {
    notify();
}

void MyProgressWindow::setTitle(std::string title) {
    title_ = std::move(title);
    notify();
}

void MyProgressWindow::setFrame(NSRect frame, bool animate) {
    frame_ = frame;
    // The wish to animate is only recorded here for the receiver of the change, and it stays in
    // force until the next setFrame.
    animated_ = animate;
    notify();
}

void MyProgressWindow::setAlpha(float alpha) {
    alpha_ = alpha;
    notify();
}

void MyProgressWindow::orderFront() {
    visible_ = true;
    notify();
}

void MyProgressWindow::orderOut() {
    visible_ = false;
    notify();
}

void MyProgressWindow::setIndeterminate(bool indeterminate) {
    indicator_.indeterminate = indeterminate;
    notify();
}

void MyProgressWindow::startAnimation() {
    indicator_.animating = true;
    notify();
}

void MyProgressWindow::stopAnimation() {
    indicator_.animating = false;
    notify();
}

void MyProgressWindow::startTimer(double seconds) {
    auto& loop = q7n::runloop::RunLoop::main();
    // The window keeps one close timer: the old one would otherwise close a window shown again.
    if (closeTimer_ != 0) loop.invalidate(closeTimer_);
    // One-shot, unlike the repeating timer of ThreadTask. The callback uses this, which is why the
    // id is kept for the destructor to invalidate.
    closeTimer_ = loop.addTimer(seconds, seconds, false, [this] { closeTimer(); });
}

void MyProgressWindow::shrinkAndHide() {
    const NSRect target = NSCenterRectRect(contentBounds(), NSMakeRect(0, 0, 10, 10));
    setFrame(target, true);
    // Blocks the calling thread briefly between the reported shrink and the hiding. The small
    // frame stays stored, so whoever shows the window again has to set a new one.
    q7n::time::sleepTicks(1);
    orderOut();
}

void MyProgressWindow::closeTimer() {
    Write2Log("myprogress closeTimer");
    shrinkAndHide();
    if (closeTimer_ != 0) q7n::runloop::RunLoop::main().invalidate(closeTimer_);
    // Zero means no timer is pending; a stale id would make startTimer or the destructor
    // invalidate a timer that is already spent.
    closeTimer_ = 0;
}

int Open_progress_Win4WaitSideCam() {
    auto& holder = sideCamHolder();
    // A second opening reuses the held window, so frame, alpha, bar and text are all set again
    // below, after the earlier shrink.
    if (!holder) holder = std::make_unique<MyProgressWindow>(MyProgressWindow::SideCamWait{});
    MyProgressWindow& w = *holder;
    const std::optional<std::string> localised = q7n::res::localizedString(kSideCamWaitKey);
    const NSRect screen = progressWindowHooks().mainScreenFrame();
    w.setFrame(screen, true);
    w.setAlpha(1.0f);
    const NSRect content = w.contentBounds();
    auto& bar = w.indicator();
    bar.style = 1;
    bar.frame = NSCenterRectRect(content, NSMakeRect(0, 0, 32, 32));
    auto& text = w.text();
    text.shown = true;
    // The text box has the full width and a third of the height: content of 1440 by 900 gives 1440
    // by 300. These direct writes to bar and text are first reported by orderFront.
    text.frame = NSCenterRectRect(content, NSMakeRect(0, 0, content.size.width, content.size.height / 3));
    text.font = kSideCamWaitFont;
    text.pointSize = 60;
    // Without a localisation the key itself is the text.
    text.text = localised && !localised->empty() ? *localised : std::string(kSideCamWaitKey);
    w.orderFront();
    w.setIndeterminate(true);
    w.startAnimation();
    // startTimer replaces a pending timer, so opening again while the window is shown restarts the
    // full waiting time.
    w.startTimer(kSideCamWaitSeconds);
    return 0;
}

int Close_progress_Win4WaitSideCam() {
    // Works on the window constructed last, not on the holder, and only hides it.
    MyProgressWindow* shared = MyProgressWindow::getSharedController();
    if (shared == nullptr) return 0;
    shared->shrinkAndHide();
    return 0;
}

MyThread::MyThread() : progressWin_(std::make_unique<MyProgressWindow>()) {
    progressWin_->setTitle("prosssing");
    progressWin_->setIndeterminate(true);
}

MyThread::~MyThread() {
    // The timer's callback would otherwise call step on a destroyed object.
    if (timer_ != 0) q7n::runloop::RunLoop::main().invalidate(timer_);
}

void MyThread::ThreadTask() {
    // A call while the timer runs changes nothing. After a stop the window is gone, so the same
    // object cannot be started again.
    if (!progressWin_ || timer_ != 0) return;
    taskStop_ = 0;
    progressWin_->startAnimation();
    timer_ = q7n::runloop::RunLoop::main().addTimer(kProgressThreadInterval, kProgressThreadInterval, true,
                                                    [this] { step(); });
}

void MyThread::step() {
    // A stop is noticed only at the next tick. The timer is invalidated before the window is
    // released, and the return is needed because the code below uses the window.
    if (taskStop_ != 0) {
        q7n::runloop::RunLoop::main().invalidate(timer_);
        timer_ = 0;
        progressWin_.reset();
        return;
    }
    auto& bar = progressWin_->indicator();
    bar.value += kProgressThreadStep;
    // The value was written through a reference, which bypasses notify, so the change has to be
    // reported here.
    progressWin_->noteChanged();
}

void MyThread::ThreadTask_setTitle(const std::string& title) {
    // Once the task has stopped there is no window left, and the title is dropped.
    if (progressWin_) progressWin_->setTitle(title);
}
