// The progress window models on a fake clock: the normal window, the side-camera wait window with
// its one 60-second close timer, closing with and without a window, and MyThread's steps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/cocoa/progress_window.h"
#include "platform/resources/resources.h"
#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"

namespace {

using q7n::hooks::Hooks;
using q7n::runloop::RunLoop;
using namespace q7n::cocoa;

// Replaces the window hooks with recorders and drives the main run loop from a fake clock, so that
// 60-second waits pass without real time.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto& h = Hooks<ProgressWindowHooks>::get();
        h.mainScreenFrame = [] { return NSMakeRect(0, 0, 1600, 900); };
        // Counts notifications per window; operator[] starts a window not seen before at 0.
        h.changed = [this](MyProgressWindow* w) { ++changes[w]; };
        h.released = [this](MyProgressWindow* w) { released.push_back(w); };
    }
    // The wait window is not owned by the test body, so it is released here, while the containers
    // still exist. Members are destroyed in reverse order, so released and changes go before
    // scoped, and a released hook running at that stage would write to a dead vector.
    void TearDown() override { releaseSideCamWaitWindow(); }
    // Lets the run loop fire what is due after the seconds.
    void runFor(double seconds) {
        // Steps of a tenth of a second, with the timers fired after each one, so a repeating or
        // restarted timer is served close to its due time; 1.5 seconds makes 15 steps.
        const int steps = int(seconds * 10);
        for (int i = 0; i < steps; ++i) {
            clock.advanceMicros(100'000);
            RunLoop::main().fireDueTimers();
        }
    }

    q7n::test::FakeClock clock;
    Hooks<ProgressWindowHooks>::Scoped scoped;
    std::map<MyProgressWindow*, int> changes;
    std::vector<MyProgressWindow*> released;
};

TEST_F(ProgressWindow, NormalWindowIsCentredAndTitled) {
    auto w = std::make_unique<MyProgressWindow>();
    EXPECT_EQ(MyProgressWindow::getSharedController(), w.get());
    EXPECT_EQ(w->title(), "Progress window");
    // The 1600 x 900 screen has its middle at (800, 450). Half the width of 360 gives x = 620, and
    // y = 434 is 16 below the middle.
    EXPECT_FLOAT_EQ(w->frame().origin.x, 800 - 180);
    EXPECT_FLOAT_EQ(w->frame().origin.y, 450 - 16);
    EXPECT_FLOAT_EQ(w->frame().size.width, 360);
    EXPECT_EQ(w->styleMask(), kTitledTexturedStyle);
    EXPECT_EQ(w->level(), kStatusWindowLevel);
    EXPECT_TRUE(w->isVisible());
    const auto& bar = w->indicator();
    EXPECT_FLOAT_EQ(bar.frame.size.width, 340);
    EXPECT_EQ(bar.maximum, 100);
    EXPECT_FALSE(bar.indeterminate);
    EXPECT_GT(changes[w.get()], 0);
    // Kept for comparing addresses only, since the pointer no longer refers to a window after the
    // reset.
    MyProgressWindow* raw = w.get();
    w.reset();
    EXPECT_EQ(MyProgressWindow::getSharedController(), nullptr);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], raw);
}

TEST_F(ProgressWindow, CloseWithoutAWindowReturnsAtOnce) {
    ASSERT_EQ(MyProgressWindow::getSharedController(), nullptr);
    EXPECT_EQ(Close_progress_Win4WaitSideCam(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST_F(ProgressWindow, SideCamWaitShowsOneWindowAndRestartsItsTimer) {
    // The timers are counted against this baseline, so the test does not depend on the loop being
    // empty at the start.
    const std::size_t timers = RunLoop::main().timerCount();
    EXPECT_EQ(Open_progress_Win4WaitSideCam(), 0);
    MyProgressWindow* w = sideCamWaitWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->styleMask(), kBorderlessStyle);
    EXPECT_EQ(w->level(), kPopUpMenuWindowLevel);
    EXPECT_EQ(w->title(), "");
    EXPECT_FLOAT_EQ(w->frame().size.width, 1600);
    EXPECT_FLOAT_EQ(w->frame().size.height, 900);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->indicator().indeterminate);
    EXPECT_TRUE(w->indicator().animating);
    EXPECT_EQ(w->indicator().style, 1);
    EXPECT_FLOAT_EQ(w->indicator().frame.origin.x, 800 - 16);
    EXPECT_EQ(w->text().font, kSideCamWaitFont);
    EXPECT_FLOAT_EQ(w->text().frame.size.height, 300);
    EXPECT_EQ(RunLoop::main().timerCount(), timers + 1);

    // 50 seconds later a second call: the same window, a new 60-second timer.
    runFor(50);
    EXPECT_TRUE(w->isVisible());
    Open_progress_Win4WaitSideCam();
    EXPECT_EQ(sideCamWaitWindow(), w);
    // The count stays at one above the baseline, which shows that the second call replaces the
    // pending timer and does not add another.
    EXPECT_EQ(RunLoop::main().timerCount(), timers + 1);
    // This brings the clock to 109 seconds after the first opening but only 59 after the second,
    // so a first timer left running would already have hidden the window.
    runFor(59);
    EXPECT_TRUE(w->isVisible()); // the first timer would have closed it 10 seconds ago
    // Now 60.5 seconds after the second opening, just past the due time of the new timer.
    runFor(1.5);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->hasCloseTimer());
    // Shrunk into a 10 x 10 frame about the middle of its content.
    EXPECT_FLOAT_EQ(w->frame().size.width, 10);
    EXPECT_FLOAT_EQ(w->frame().origin.x, 800 - 5);
    // The close timer does not repeat: once fired it is gone from the loop.
    EXPECT_EQ(RunLoop::main().timerCount(), timers);
}

TEST_F(ProgressWindow, EarlyCloseHidesTheSharedWindow) {
    Open_progress_Win4WaitSideCam();
    MyProgressWindow* w = sideCamWaitWindow();
    EXPECT_EQ(Close_progress_Win4WaitSideCam(), 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->animatedLastMove());
    // The pending timer orders the hidden window out again; nothing else.
    runFor(61);
    EXPECT_FALSE(w->isVisible());
    // A normal window made later is the shared one now.
    auto normal = std::make_unique<MyProgressWindow>();
    // The close function acts on the shared controller, whichever window that is, so here it hides
    // the normal window and not the side-camera one.
    Close_progress_Win4WaitSideCam();
    EXPECT_FALSE(normal->isVisible());
}

TEST_F(ProgressWindow, WaitTextIsTheKeyWithoutALocalisation) {
    Open_progress_Win4WaitSideCam();
    // The expected text comes from the same lookup, so the test holds whether or not the resources
    // supply a localisation for the key.
    const auto localised = q7n::res::localizedString(kSideCamWaitKey);
    const std::string expected = localised ? *localised : std::string(kSideCamWaitKey);
    EXPECT_EQ(sideCamWaitWindow()->text().text, expected);
    EXPECT_TRUE(sideCamWaitWindow()->text().shown);
    EXPECT_FLOAT_EQ(sideCamWaitWindow()->text().pointSize, 60);
}

TEST_F(ProgressWindow, ThreadStepsTheBarUntilStopped) {
    MyThread thread;
    ASSERT_NE(thread.progressWin(), nullptr);
    EXPECT_EQ(thread.progressWin()->title(), "prosssing");
    EXPECT_TRUE(thread.progressWin()->indicator().indeterminate);
    thread.ThreadTask();
    EXPECT_TRUE(thread.running());
    EXPECT_TRUE(thread.progressWin()->indicator().animating);
    // Five ticks of 10 ms bring the value to 15, which is 3 for each tick when the bar starts at
    // 0.
    for (int i = 0; i < 5; ++i) {
        clock.advanceMicros(10'000);
        RunLoop::main().fireDueTimers();
    }
    EXPECT_DOUBLE_EQ(thread.progressWin()->indicator().value, 15);
    thread.ThreadTask_setTitle("Connecting to POP Server");
    EXPECT_EQ(thread.progressWin()->title(), "Connecting to POP Server");
    thread.ThreadTask_Stop();
    // One more tick is run after the stop request before the thread is expected to be idle and its
    // window released.
    clock.advanceMicros(10'000);
    RunLoop::main().fireDueTimers();
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(thread.progressWin(), nullptr);
    EXPECT_EQ(released.size(), 1u);
}

} // namespace
