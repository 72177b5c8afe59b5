// The progress window of long jobs (MyProgressWindow), the self-closing wait window shown while
// the side (angle) camera starts, and MyThread, which animates an indeterminate bar.
//
// The window here is a model: its frame, style, level, title, alpha, whether it is on screen, its
// bar and the wait text. The window toolkit shows each model through ProgressWindowHooks and
// follows its changes; until it registers the windows exist only as models, which is how the
// tests drive them. Frames are in screen coordinates with y upwards from the bottom of the main
// screen. Timers are run-loop timers (platform/system/run_loop.h), so a fake clock drives them.
//
// MyThread's animation runs as a 0.01 s run-loop timer on the main thread: the loop the old code
// ran on a thread of its own only stepped the bar and let the run loop turn, which a timer does
// without a second thread touching the window.
//
// Main thread only; the shared instance is the one initialised last and is cleared when it goes.
#pragma once

#include <memory>
#include <string>

#include "platform/cocoa/cocoa_types.h"
#include "platform/system/hooks.h"
#include "platform/system/run_loop.h"

class MyProgressWindow;

namespace q7n::cocoa {

// Window levels and style masks as the toolkit reads them.
enum : int {
    kStatusWindowLevel = 9,
    kPopUpMenuWindowLevel = 11,
    kTitledTexturedStyle = 257,
    kBorderlessStyle = 0,
};

struct ProgressIndicatorModel {
    double minimum = 0;
    double maximum = 100;
    double value = 0;
    bool indeterminate = false;
    bool animating = false;
    int style = 0; // 0 bar, 1 spinning
    NSRect frame{};
};

// The wait text of the side-camera window.
struct ProgressTextModel {
    bool shown = false;
    std::string text;
    std::string font; // the face asked for; the toolkit falls back when it is missing
    float pointSize = 0;
    NSRect frame{};
};

struct ProgressWindowHooks {
    static constexpr const char* kHookBag = "platform.progressWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The main screen's frame.
    Slot<NSRect()> mainScreenFrame{"mainScreenFrame", [] { return NSMakeRect(0, 0, 1920, 1080); }};
    // The model changed (made, shown, moved, retitled, bar or text changed, ordered out).
    Slot<void(MyProgressWindow* window)> changed{"changed", [](MyProgressWindow*) {}};
    // The model is going away.
    Slot<void(MyProgressWindow* window)> released{"released", [](MyProgressWindow*) {}};
};

// The localised text of the side-camera wait.
inline constexpr const char* kSideCamWaitKey = "Please Wait Startup Angular camera.\n Don't touch.";
inline constexpr const char* kSideCamWaitFont = "HiraKakuProN-W6";
inline constexpr double kSideCamWaitSeconds = 60;

// The side-camera wait window of the process (null until the first Open_progress_Win4WaitSideCam).
MyProgressWindow* sideCamWaitWindow();
// Releases it (tests, and the end of the process).
void releaseSideCamWaitWindow();

} // namespace q7n::cocoa

extern template class q7n::hooks::Hooks<q7n::cocoa::ProgressWindowHooks>;

class MyProgressWindow {
public:
    struct SideCamWait {};
    // The normal window: 360 x 32 centred on the main screen, titled "Progress window".
    MyProgressWindow();
    // The borderless wait window.
    explicit MyProgressWindow(SideCamWait);
    ~MyProgressWindow();
    MyProgressWindow(const MyProgressWindow&) = delete;
    MyProgressWindow& operator=(const MyProgressWindow&) = delete;

    static MyProgressWindow* getSharedController();

    // The window's model.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    NSRect frame() const { return frame_; }
    // animate: the toolkit moves it there over a short time.
    void setFrame(NSRect frame, bool animate);
    bool animatedLastMove() const { return animated_; }
    int styleMask() const { return style_; }
    int level() const { return level_; }
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);
    bool isVisible() const { return visible_; }
    void orderFront();
    void orderOut();
    NSRect contentBounds() const { return NSMakeRect(0, 0, frame_.size.width, frame_.size.height); }

    q7n::cocoa::ProgressIndicatorModel& indicator() { return indicator_; }
    const q7n::cocoa::ProgressIndicatorModel& indicator() const { return indicator_; }
    // After changing the indicator or the text through their references.
    void noteChanged();
    q7n::cocoa::ProgressTextModel& text() { return text_; }
    const q7n::cocoa::ProgressTextModel& text() const { return text_; }

    void setIndeterminate(bool indeterminate);
    void startAnimation();
    void stopAnimation();

    // Schedules closeTimer once after the seconds; a pending close timer is replaced.
    void startTimer(double seconds);
    bool hasCloseTimer() const { return closeTimer_ != 0; }
    // Shrinks the window into the middle of its content and orders it out; releases the timer.
    void closeTimer();
    // Shrinks and orders out (the common part of closeTimer and Close_progress_Win4WaitSideCam).
    void shrinkAndHide();

private:
    void notify();
    std::string title_;
    NSRect frame_{};
    bool animated_ = false;
    int style_ = q7n::cocoa::kTitledTexturedStyle;
    int level_ = q7n::cocoa::kStatusWindowLevel;
    float alpha_ = 1;
    bool visible_ = false;
    q7n::cocoa::ProgressIndicatorModel indicator_;
    q7n::cocoa::ProgressTextModel text_;
    q7n::runloop::TimerId closeTimer_ = 0;
};

// Shows the full-screen wait window (made once per process) and closes it after 60 seconds
// unless closed earlier. Returns 0.
int Open_progress_Win4WaitSideCam();
// Shrinks and hides the shared progress window; 0 at once when there is none. Returns 0.
int Close_progress_Win4WaitSideCam();

class MyThread {
public:
    // Its own normal progress window, titled "prosssing", indeterminate.
    MyThread();
    ~MyThread();
    MyThread(const MyThread&) = delete;
    MyThread& operator=(const MyThread&) = delete;

    // Starts the animation: every 0.01 s the bar steps by 3 and is redrawn, until stopped.
    void ThreadTask();
    void ThreadTask_Stop() { taskStop_ = 1; }
    void ThreadTask_setTitle(const std::string& title);
    bool running() const { return timer_ != 0; }
    // Null once the loop has ended.
    MyProgressWindow* progressWin() const { return progressWin_.get(); }

private:
    void step();
    std::unique_ptr<MyProgressWindow> progressWin_;
    int taskStop_ = 0;
    q7n::runloop::TimerId timer_ = 0;
};
