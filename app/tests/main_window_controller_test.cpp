// The main window's controller: the idle timer's gates, Escape watch, held-mouse skip and
// throttle on a fake clock; the layouts and their views; the live-view area and its worlds; the
// key records; the close box; the remote partner's question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/idle_step.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "camera/live_capture.h"
#include "checks/color/panels/colour_picker.h"
#include "editor/boardview/result_banner.h"
#include "files/program_file.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/review_port.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "machine/line_links.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "review/review_windows.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/shell_port.h"

namespace q7n::test {
namespace {

// Both constants are key codes of the Mac keyboard, which name a key by its position and not by a
// character. The input state below is pressed and released with the same codes.
constexpr int kEscapeKey = 53;
constexpr int kOptionKey = 58;

// Windows of the shell need the application object: every test of the program gets it before
// the first test runs.
class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ensureApplication(); }
};
// The initialiser runs before main, so the environment is registered by the time GoogleTest
// starts. GoogleTest takes ownership of the object and deletes it; deleting it here as well would
// free it twice.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

Rect boundsOf(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    GetPortBounds(world, &r);
    return r;
}

// Both pointers are set to null after disposal, because SetUp and TearDown each call this and a
// second call must find nothing left to dispose.
void disposeLiveWorlds() {
    if (gWorld != nullptr) DisposeGWorld(gWorld);
    if (gVDWorld != nullptr) DisposeGWorld(gVDWorld);
    gWorld = nullptr;
    gVDWorld = nullptr;
}

// Base fixture: gives each test one controller, an empty live-view area and scoped hook tables.
// The globals it touches are cleared both before and after a test, so a test neither inherits an
// area or a held key nor leaves one behind.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        input::inputState().reset();
        // mainWinInit keeps the existing worlds when the area has not changed. An area left over
        // from an earlier test with the same layout could therefore hide the making of new worlds.
        tvRect = Rect{0, 0, 0, 0};
        disposeLiveWorlds();
    }
    void TearDown() override {
        // The controller goes first, while the hook scopes are still in place. Left to the
        // destructors, the order would be reversed: members die last to first, so the three scopes
        // would end before controller_.
        controller_.reset();
        myMainWinQ7N = nullptr;
        input::inputState().reset();
        disposeLiveWorlds();
        tvRect = Rect{0, 0, 0, 0};
    }

    // Builds a controller for the named layout and makes it the current one. The new controller is
    // constructed before the assignment destroys the old one, so tests that load in a loop reset
    // controller_ themselves to keep two windows from existing at once.
    app::WinQ7NController& load(const char* layout) {
        controller_ = std::make_unique<app::WinQ7NController>(layout);
        // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
        // returns a reference. After a failed load the test goes on with a controller that has no
        // window.
        EXPECT_TRUE(controller_->loadWindowOnly()) << layout;
        myMainWinQ7N = controller_.get();
        return *controller_;
    }

    std::unique_ptr<app::WinQ7NController> controller_;
    hooks::Hooks<ui::ShellPort>::Scoped shellScope_;
    hooks::Hooks<app::LinePort>::Scoped lineScope_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope_;
};

// ---------------------------------------------------------------------------------------------
// The idle timer.

class TimerTest : public ControllerTest {
protected:
    // The order matters: the base fixture clears the globals, then the main window object,
    // controller and views are set up, and the timer opens last, so that its first tick finds all
    // of them.
    void SetUp() override {
        ControllerTest::SetUp();
        // The board-data teaching mode keeps each pass of the real idle step short.
        gMainWindowClass = &mainWindowObject_;
        mainWindowObject_.setMainMode(1);
        app::WinQ7NController& c = load("VGA");
        c.assignMY_View();
        c.window()->show();
        c.window()->activateWindow();
        // Showing and activating take effect through events. Without this pass the window might
        // not be the active one yet, which the held-button test asserts at its start.
        QApplication::processEvents();
        c.timerOpen();
    }
    void TearDown() override {
        // The timer stops before the base fixture destroys the controller, so no tick can be due
        // for a controller that is gone.
        controller_->timerStop();
        ControllerTest::TearDown();
    }

    // Runs the run loop for that long on the fake clock, tick by tick of the idle timer.
    void runFor(double seconds) {
        const long before = app::idlePassCount();
        // elapsed_ is the fixture's own time in microseconds and carries on from call to call. The
        // end is rounded to a whole microsecond, so 0.05 s becomes exactly 50000.
        const std::int64_t end = std::llround(elapsed_ + seconds * 1e6);
        while (elapsed_ < end) {
            // A step is at most 1000000 / 240 = 4166 microseconds, about half a tick of 1/120 s,
            // so no tick is jumped over. The last step is cut to land on the end: one second is
            // 240 full steps, 999840 microseconds, and one of 160.
            const std::int64_t step = std::min<std::int64_t>(end - elapsed_, 1'000'000 / 240);
            clock_.advanceMicros(step);
            elapsed_ += step;
            runloop::RunLoop::main().fireDueTimers();
        }
        // Adds the passes of this call to the total. Nothing here resets it, so a test sets passes
        // to 0 before the stretch it wants to count.
        passes += int(app::idlePassCount() - before);
    }

    ui::CMainWindow mainWindowObject_;
    FakeClock clock_;
    std::int64_t elapsed_ = 0;
    int passes = 0;
    // These three hold the timer's gates at 0 when a test begins, which means stopped and not
    // blocked. Being scoped, they give the globals back afterwards.
    ScopedValue<SInt32> nowRun_{gNowRun, 0};
    ScopedValue<SInt32> block_{block_timer_idle, 0};
    ScopedValue<SInt32> fullBlock_{full_block_timer_idle, 0};
};

TEST_F(TimerTest, PassesPerSecondFollowTheGatesAndTheThrottle) {
    struct Case {
        const char* name;
        SInt32 nowRun;
        SInt32 block;
        SInt32 fullBlock;
        int low;
        int high;
    };
    // Each row gives the three gates and the accepted number of passes in one second. The throttle
    // of 1/30 s gives 30, with one more or less for where the second falls between ticks.
    // Inspecting lifts the throttle, so the 120 ticks count, less one at the edge. Either block
    // gives exactly 0, whatever nowRun says.
    const Case cases[] = {
        {"stopped: one pass per 1/30 s", 0, 0, 0, 29, 31},
        {"inspecting: every tick", 1, 0, 0, 119, 120},
        {"event pump running", 0, 1, 0, 0, 0},
        {"event pump running while inspecting", 1, 1, 0, 0, 0},
        {"full block", 0, 0, 1, 0, 0},
        {"full block while inspecting", 1, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gNowRun = c.nowRun;
        block_timer_idle = c.block;
        full_block_timer_idle = c.fullBlock;
        runFor(0.5); // settles the throttle's last time
        passes = 0;
        runFor(1.0);
        EXPECT_GE(passes, c.low);
        EXPECT_LE(passes, c.high);
        // The full block counts as set for any value but 0 here; the row with 2 checks that the
        // ticks do not count it down by themselves.
        EXPECT_EQ(full_block_timer_idle, c.fullBlock) << "a block without Escape stays";
    }
}

TEST_F(TimerTest, EscapeHeldThreeSecondsClearsTheFullBlock) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, double>> script; // Escape held or not, for how long
        SInt32 blockAfter;
    };
    // The first two rows bracket the limit of 3 s. The third holds Escape for 4.0 s in all, but
    // the release of 0.05 s splits it into two stretches of 2.0 s, neither long enough, so the
    // block stays. In the fourth the second stretch alone reaches 3.1 s and clears it.
    const Case cases[] = {
        {"held 2.9 s", {{true, 2.9}}, 1},
        {"held 3.1 s", {{true, 3.1}}, 0},
        {"released after 2 s restarts the count", {{true, 2.0}, {false, 0.05}, {true, 2.0}}, 1},
        {"held again for the whole time after a release", {{true, 2.0}, {false, 0.05}, {true, 3.1}}, 0},
        {"not held", {{false, 5.0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input::inputState().reset();
        full_block_timer_idle = 1;
        // A short run with the key up makes the watch start from the released state, so time held
        // in the previous row cannot count towards this one.
        runFor(0.1);
        passes = 0;
        for (const auto& [held, seconds] : c.script) {
            if (held) {
                input::inputState().keyPressed(kEscapeKey);
            } else {
                input::inputState().keyReleased(kEscapeKey);
            }
            runFor(seconds);
        }
        EXPECT_EQ(full_block_timer_idle, c.blockAfter);
        // In rows that clear the block, passes begin again within the script itself, so a count of
        // 0 can be demanded just where the block survives.
        if (c.blockAfter != 0) {
            EXPECT_EQ(passes, 0) << "nothing but the Escape watch runs";
        }
        // Once cleared, the idle step runs again and the count never goes below 0.
        input::inputState().keyReleased(kEscapeKey);
        // Rows that end blocked are opened by hand, so the same closing check works for both
        // outcomes.
        full_block_timer_idle = 0;
        passes = 0;
        runFor(0.5);
        EXPECT_GT(passes, 0);
        EXPECT_EQ(full_block_timer_idle, 0);
    }
}

TEST_F(TimerTest, HeldButtonSkipsThePassWhileATitledWindowIsKey) {
    ASSERT_EQ(QApplication::activeWindow(), controller_->window()) << "the main window is key";
    // The button stays down through both halves of the test. What changes between them is the
    // active window, so the difference in passes comes from its frame alone.
    input::inputState().buttonPressed(Point{100, 100});
    passes = 0;
    runFor(1.0);
    EXPECT_EQ(passes, 0) << "main window key";

    // A borderless key window lets the tick go on.
    QWidget borderless(nullptr, Qt::FramelessWindowHint);
    borderless.resize(50, 50);
    borderless.show();
    borderless.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &borderless);
    passes = 0;
    runFor(1.0);
    // 29 is the lower end of the throttled rate of 30 a second; the button is still held at this
    // point.
    EXPECT_GE(passes, 29) << "borderless key window";

    input::inputState().buttonReleased(Point{100, 100});
    // The borderless widget lives until the end of the test, so the main window has to be
    // activated again explicitly.
    controller_->window()->activateWindow();
    QApplication::processEvents();
    passes = 0;
    runFor(1.0);
    EXPECT_GE(passes, 29) << "button up";
}

TEST_F(TimerTest, HiddenWindowRunsNoPassAndStoppedTimerNoTick) {
    controller_->window()->hide();
    // The timer is not stopped here: the window being hidden is enough to hold back the idle step.
    passes = 0;
    runFor(0.5);
    EXPECT_EQ(passes, 0);
    controller_->window()->show();
    controller_->timerStop();
    EXPECT_FALSE(controller_->timerRuns());
    runFor(0.5);
    EXPECT_EQ(passes, 0);
    controller_->timerOpen();
    controller_->timerOpen(); // a second open keeps the one timer
    // Inspecting lifts the throttle, so the number of passes equals the number of ticks. With the
    // throttle on, a second timer would not show in the count.
    gNowRun = 1;
    runFor(1.0);
    // Two timers would give about 240 passes in this second, so the upper bound is what proves
    // that the second open added none.
    EXPECT_LE(passes, 120);
    EXPECT_GE(passes, 119);
}

TEST_F(TimerTest, OperatorClickReleasedOnTheTitleStripOpensTheMenu) {
    Handle prefs = NewHandleClear(kPrefersSize);
    ScopedValue prefHandle(gPreH, prefs);
    setUserLevel(1);
    ASSERT_EQ(getUserLevel(), 1);
    const QRect frame = controller_->window()->frameGeometry();
    // Turns an offset from the window frame's top left corner into a screen point. Point takes the
    // vertical coordinate first, so at(200, 5), meaning 200 to the right and 5 down, puts top + 5
    // before left + 200.
    auto at = [&](int dx, int dy) { return Point{short(frame.top() + dy), short(frame.left() + dx)}; };
    struct Case {
        const char* name;
        bool movable;
        Point press;
        Point release;
        bool opens;
    };
    // The menu needs a window that cannot be moved, a press on the strip and a release on the
    // strip. Offsets of 5 and 10 down lie on it and 40 lies below; 50 across falls inside the left
    // margin of 100. Each row after the first breaks one of these conditions.
    const Case cases[] = {
        {"pressed and released on the strip", false, at(200, 5), at(300, 10), true},
        {"released below the strip", false, at(200, 5), at(200, 40), false},
        {"pressed below, released on the strip", false, at(200, 40), at(200, 5), false},
        {"released beside the strip's 100-point margins", false, at(200, 5), at(50, 5), false},
        {"window movable", true, at(200, 5), at(300, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_->setMovable(c.movable);
        input::inputState().mouseMoved(c.press);
        input::inputState().buttonPressed(c.press);
        // About six ticks pass with the button down, so the timer sees the press before the
        // release. Without them both would fall between two ticks.
        runFor(0.05);
        input::inputState().mouseMoved(c.release);
        input::inputState().buttonReleased(c.release);
        // The opened menu is recognised by the one timer it adds. The count is taken after the
        // release but before the next tick, so it does not include that timer yet.
        const std::size_t before = runloop::RunLoop::main().timerCount();
        // 0.01 s is a little more than one tick of 1/120 s: enough to notice the release, too
        // short for the menu's timer to end.
        runFor(0.01);
        EXPECT_EQ(runloop::RunLoop::main().timerCount(), before + (c.opens ? 1 : 0));
        runFor(0.2); // the menu's timer ends itself
        EXPECT_EQ(runloop::RunLoop::main().timerCount(), before);
    }
    setUserLevel(0);
    DisposeHandle(prefs);
}

TEST_F(TimerTest, WindowMoveOnOneScreenHidesTheOverlayAndShowsItAfterTheMove) {
    // The behaviour checked here is that of a single screen, so the test stops at once on a
    // machine with more.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    hooks::Hooks<boardview::BannerHooks>::Scoped bannerScope;
    std::vector<std::string> sent;
    ScopedValue overlayOpen(review::gOpenedOverLayWinQ7N, true);
    boardview::bannerHooks().MessageSend_Command = [&](UInt32 code) {
        // Unpacks the four-character code from the high byte down, so 0x68696465 becomes "hide".
        // The closing 0 ends the C string.
        const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
        sent.emplace_back(text);
    };
    // The held button stands for the drag: the move counts as going on until the release further
    // down.
    input::inputState().buttonPressed(Point{10, 10});
    controller_->windowWillMove();
    passes = 0;
    runFor(0.1);
    EXPECT_EQ(passes, 0) << "no idle step while the move is reported";
    ASSERT_FALSE(sent.empty());
    // The number of "hide" messages is left open; the test demands at least one and no other
    // message while the move lasts.
    for (const std::string& s : sent) EXPECT_EQ(s, "hide");
    sent.clear();
    input::inputState().buttonReleased(Point{10, 10});
    // The delay before "show" is 0.15 s, so the first 0.1 s after the release brings "BLOW" alone
    // and the next 0.1 s passes the limit. A single run of 0.2 s would not show that the two are
    // apart.
    runFor(0.1);
    EXPECT_EQ(controller_->windowDragging(), 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"BLOW"}));
    runFor(0.1);
    EXPECT_EQ(sent, (std::vector<std::string>{"BLOW", "show"})) << "0.15 s after the move";
    EXPECT_GT(passes, 0);
}

TEST_F(TimerTest, MinimisingHidesTheOverlayAndRestoringShowsIt) {
    hooks::Hooks<boardview::BannerHooks>::Scoped bannerScope;
    std::vector<UInt32> sent;
    ScopedValue overlayOpen(review::gOpenedOverLayWinQ7N, true);
    boardview::bannerHooks().MessageSend_Command = [&](UInt32 code) { sent.push_back(code); };
    controller_->window()->setWindowState(Qt::WindowMinimized);
    controller_->window()->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(sent, (std::vector<UInt32>{0x68696465, 0x73686F77})) << "'hide', then 'show'";
    // The same change of state is repeated with the overlay marked as closed, which shows that the
    // messages depend on this flag and not just on the window.
    overlayOpen.set(false);
    sent.clear();
    controller_->window()->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(sent.empty()) << "nothing without the overlay window";
}

// ---------------------------------------------------------------------------------------------
// Layouts and views.

TEST_F(ControllerTest, EveryLayoutHoldsItsViewsAndTaggedControls) {
    const char* layouts[] = {"VGA", "SXGA", "UXGA", "FHD", "FHD2", "QXGA", "5M"};
    // 109 is absent from the list on purpose: the check below demands that no layout has a control
    // with that tag.
    const int tags[] = {101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 119, 201, 202,
                        203, 204, 209, 210, 211, 212, 1,   2,   3,   4,   5,   6};
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        app::WinQ7NController& c = load(layout);
        c.assignMY_View();
        // Fatal on purpose, since the checks after it go through these views one by one.
        ASSERT_EQ(c.myViewRects().size(), 4u);
        for (int item = 1; item <= 4; ++item) EXPECT_NE(c.getMainMyView(item), nullptr) << item;
        EXPECT_FALSE(c.isRoboType());
        for (int tag : tags) EXPECT_NE(c.searchTagID(tag), nullptr) << "tag " << tag;
        EXPECT_EQ(c.searchTagID(109), nullptr);
        // Every view lies inside the window.
        const QRect content = c.window()->rect();
        for (MainMyView* v : c.myViewRects())
            EXPECT_TRUE(content.contains(v->geometry())) << v->objectName().toStdString();
        // Destroys this layout's window before the next load builds another, so searches for views
        // and tags cannot meet two windows.
        controller_.reset();
    }
    // An unknown layout name is reported by the return value, and no window is needed for the
    // call.
    EXPECT_FALSE(app::WinQ7NController("UXGA3").loadWindowOnly());
    EXPECT_FALSE(app::WinQ7NController("").loadWindowOnly());
}

TEST_F(ControllerTest, ViewsAreNumberedByIdentifierOrByGeometryOnOlderSystems) {
    struct Case {
        const char* name;
        SInt32 osVersion;
        bool keepIdentifiers;
        bool expectNumbered;
    };
    // The two notations are compared as plain numbers: 0x1068 is 4200 and lies far below 101300.
    // The third row keeps identifiers on an older system to show that the geometry gives the same
    // numbers even then.
    const Case cases[] = {
        {"identifiers from 10.7", 101300, true, true},
        {"geometry before 10.7", 0x1068, false, true},
        {"geometry before 10.7 ignores identifiers", 0x1068, true, true},
        {"no identifiers from 10.7: nothing numbered", 101300, false, false},
    };
    const std::pair<const char*, int> expected[] = {
        {"messageView", 1}, {"tvRectView", 2}, {"mapView", 3}, {"preViewView", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue os(gOSVersion, c.osVersion);
        app::WinQ7NController& ctl = load("SXGA");
        if (!c.keepIdentifiers) {
            for (MainMyView* v : ctl.window()->findChildren<MainMyView*>())
                v->setProperty("identifier", QVariant());
        }
        ctl.assignMY_View();
        for (const auto& [name, item] : expected) {
            // The lookup goes by object name, which stays when the identifier is removed, so the
            // test can still find a view that was left without a number.
            auto* v = ctl.window()->findChild<MainMyView*>(name);
            ASSERT_NE(v, nullptr);
            // itemID keeps 0 when no number could be assigned, so 0 means that the view is not
            // numbered.
            EXPECT_EQ(v->itemID, c.expectNumbered ? item : 0) << name;
        }
        // Without numbers there is no view 3, the map view, and the controller then reports the
        // robot layout, as it does in the next test where that view is deleted.
        EXPECT_EQ(ctl.isRoboType(), !c.expectNumbered);
        controller_.reset();
    }
}

TEST_F(ControllerTest, NoMapViewIsTheRobotLayout) {
    app::WinQ7NController& c = load("VGA");
    // Deleting a child widget also takes it out of its parent's list of children, so assignMY_View
    // no longer finds it. It must happen before that call.
    delete c.window()->findChild<MainMyView*>("mapView");
    c.assignMY_View();
    EXPECT_TRUE(c.isRoboType());
    EXPECT_TRUE(app::isRoboType());
    QWidget* robot = c.window()->findChild<QWidget*>("MyContentView");
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->geometry(), c.window()->rect());
    // Qt keeps sibling widgets in stacking order with the backmost first, so being the first child
    // means lying behind the others.
    EXPECT_EQ(c.window()->children().first(), robot) << "behind every other view";
    EXPECT_EQ(c.getMainMyView(3), nullptr);
}

TEST_F(ControllerTest, LiveViewAreaAndItsWorlds) {
    app::WinQ7NController& c = load("VGA");
    c.assignMY_View();
    ASSERT_EQ(c.getMainMyView(2)->size(), QSize(640, 480));
    // A video world exists before: it is made again around the new area.
    Rect old{0, 0, 10, 10};
    // The small video world matters by being there at all: mainWinInit makes a new one just when
    // one already exists, as the last part of this test confirms.
    ASSERT_EQ(NewGWorld(&gVDWorld, 16, &old, nullptr, nullptr, 0), QDErr(0));
    c.mainWinInit();

    // A Rect is top, left, bottom, right. The view of 640 by 480 sits 20 from the top and left, so
    // the bottom is 20 + 480 = 500 and the right is 20 + 640 = 660.
    EXPECT_EQ(tvRect, (Rect{20, 20, 500, 660}));
    EXPECT_EQ(tvRect2, tvRect);
    EXPECT_EQ(gTVWidth, 640);
    EXPECT_EQ(gTVHight, 480);
    // With the resolution counted as 200 the widths come to 640000 / 200 = 3200 and 480000 / 200 =
    // 2400.
    EXPECT_EQ(gXWinmm, 640 * 1000 / 200) << "a resolution of 0 counts as 200";
    EXPECT_EQ(gYWinmm, 480 * 1000 / 200);
    ASSERT_NE(gWorld, nullptr);
    EXPECT_EQ(boundsOf(gWorld), tvRect);
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gWorld)), 16);
    ASSERT_NE(gVDWorld, nullptr);
    // The video world is twice the live area in each direction, 1280 by 960, around the same
    // centre. The area's centre is 260 down and 340 across, so the top is 260 - 480 = -220 and the
    // left is 340 - 640 = -300.
    EXPECT_EQ(boundsOf(gVDWorld), (Rect{-220, -300, 740, 980}));
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gVDWorld)), 16);
    EXPECT_EQ(gZoomRect, tvRect);
    EXPECT_EQ(inspection::viewZoomState().tvRect, tvRect);
    EXPECT_EQ(gPreviewRect, c.NSRect2Rect(c.getMainMyView(4)));
    EXPECT_EQ(dropsPicFrame, c.NSRect2Rect(c.getMainMyView(3)));
    EXPECT_EQ(GetWindowKind(gMainWin), 2000);

    // The same area again keeps the worlds.
    GWorldPtr world = gWorld;
    GWorldPtr video = gVDWorld;
    // A marker value: mainWinInit sets gZoomRect to the live area when that area is new, so
    // finding the marker afterwards proves that the call left the state alone.
    gZoomRect = Rect{1, 2, 3, 4};
    c.mainWinInit();
    EXPECT_EQ(gWorld, world);
    EXPECT_EQ(gVDWorld, video);
    EXPECT_EQ(gZoomRect, (Rect{1, 2, 3, 4}));

    // A new size makes them again; without a video world none is made.
    DisposeGWorld(gVDWorld);
    gVDWorld = nullptr;
    c.getMainMyView(2)->resize(800, 600);
    c.mainWinInit();
    // The position stays at 20, 20 and the new size moves the far edges: 20 + 600 = 620 and 20 +
    // 800 = 820.
    EXPECT_EQ(tvRect, (Rect{20, 20, 620, 820}));
    EXPECT_EQ(boundsOf(gWorld), tvRect);
    EXPECT_EQ(gVDWorld, nullptr);
    EXPECT_EQ(inspection::viewZoomState().tvRect, tvRect) << "the run sees the new area";
}

TEST_F(ControllerTest, PortHooksSeeTheWindowAndItsViews) {
    app::WinQ7NController& c = load("VGA");
    c.assignMY_View();
    auto& hooks = hooks::Hooks<qd::MainWindowHooks>::get();
    MainMyView* live = c.getMainMyView(2);
    EXPECT_EQ(qd::mainView(2), live);
    EXPECT_EQ(qd::mainView(9), nullptr);
    const CGRect frame = hooks.viewFrame(live);
    EXPECT_EQ(frame.origin.x, 20);
    // The hook counts y up from the bottom of the window. The view's lower edge lies 20 + 480 =
    // 500 below the top, so what remains of the window's height is its origin.
    EXPECT_EQ(frame.origin.y, c.window()->height() - 20 - 480) << "origin at the bottom left";
    EXPECT_EQ(frame.size.width, 640);
    const auto content = hooks.contentBounds(live);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->size.height, c.window()->height());
    EXPECT_NE(GetWindowPort(gMainWin), nullptr);
    EXPECT_GT(hooks.mainScreenHeight(), 0);
    // The window's frame on the screen, y counted up from the bottom of the main screen.
    c.window()->move(30, 40);
    // The function takes the window as an NSWindow pointer; here that pointer carries the Qt
    // widget.
    const CGRect onScreen = getGrobal_MainWinFrame(reinterpret_cast<NSWindow*>(c.window()));
    const QRect f = c.window()->frameGeometry();
    EXPECT_EQ(onScreen.origin.x, f.x());
    // The frame's bottom edge, measured down from the top of the screen, is subtracted from the
    // screen's height. On a screen 1000 high, a frame at y 40 with a height of 600 has its origin
    // at 1000 - 640 = 360.
    EXPECT_EQ(onScreen.origin.y, hooks.mainScreenHeight() - (f.y() + f.height()));
    EXPECT_EQ(onScreen.size.width, f.width());
    EXPECT_EQ(getGrobal_MainWinFrame(nullptr).size.width, 0) << "no window, no frame";
    // From here on live points to a destroyed view, so the checks that follow go through the
    // globals and the lookup by number.
    controller_.reset();
    EXPECT_EQ(qd::mainView(2), nullptr) << "the views go with the controller";
    EXPECT_EQ(gMainWin, nullptr);
}

TEST(ControllerStartUp, ShowsTheWindowLaysOutTheViewsAndStartsTheTimer) {
    ensureApplication();
    TempRoot root;
    ScopedValue<SInt32> face{isRenewalWindowFace, 0};
    ScopedValue<SInt16> quit{gQuit, 0};
    ScopedValue<SInt32> side{gIsDoubleSideModel, 0};
    // The start counts the side lamp as fitted: a later test's machine would switch it.
    ScopedValue<SInt32> sideLamp{gHasSideLamp, gHasSideLamp};
    hooks::Hooks<app::ConfigPort>::Scoped configScope;
    std::vector<std::string> calls;
    // The hook answers the login with success, so the start goes on without a dialog, and records
    // the flag it was called with.
    app::configPort().UserLogin = [&](Boolean flag) {
        calls.push_back("login " + std::to_string(int(flag)));
        return Boolean(true);
    };
    // The colour panel's views draw focus rings until the start-up takes them off.
    QColorDialog* colourPanel = color::ColorPickerVuzo::getColorPickerVuzo()->panel();
    ASSERT_NE(colourPanel, nullptr);
    const auto panelViews = colourPanel->findChildren<QWidget*>();
    ASSERT_FALSE(panelViews.isEmpty());
    // The attribute is set by hand first. If it were off to begin with, the check after the start
    // would pass without showing that the start-up had cleared it.
    for (QWidget* v : panelViews) v->setAttribute(Qt::WA_MacShowFocusRect, true);
    app::registerStartUp();
    {
        app::MainWinQ7NAppDelegate delegate;
        delegate.awakeFromNib();
        app::WinQ7NController* c = delegate.controller();
        ASSERT_TRUE(c->isWindowLoaded());
        EXPECT_EQ(calls, (std::vector<std::string>{"login 1"}));
        for (QWidget* v : panelViews)
            EXPECT_FALSE(v->testAttribute(Qt::WA_MacShowFocusRect)) << "the emulated system is 10.13.0";
        EXPECT_FALSE(app::applicationTerminated());
        EXPECT_TRUE(c->window()->isVisible());
        EXPECT_EQ(c->window()->pos(), QPoint(0, 0));
        EXPECT_TRUE(c->isMovable());
        EXPECT_TRUE(c->timerRuns());
        EXPECT_EQ(c->getMainMyView(2)->itemID, 2);
        EXPECT_EQ(tvRect, (Rect{20, 20, 500, 660}));
        EXPECT_EQ(GetWindowKind(gMainWin), 2000);
        delete gMainWindowClass;
    }
    EXPECT_EQ(myMainWinQ7N, nullptr);
    // This test uses no fixture, so it clears the live worlds and the area by itself; tests that
    // run later count on finding both empty.
    disposeLiveWorlds();
    tvRect = Rect{0, 0, 0, 0};
    StopMPTasks();
}

// ---------------------------------------------------------------------------------------------
// Keys and the close box.

TEST(MainKeyDown, KeyRecordsAndFunctionKeys) {
    using K = app::MainKeyEvent;
    struct Case {
        const char* name;
        UInt16 keyCode;
        UInt16 character;
        UInt32 modifiers;
        bool functionKey;
        UInt32 message; // or the function-key code
        EventModifiers mods;
    };
    // The message holds the key code in its high byte and the character in its low byte: s on key
    // 1 gives 0x0173. Arrows, forward delete and shift tab have their character replaced by an
    // older one first, so key 126 with 0xF700 becomes 0x7E1E. Modifiers are single bits, so
    // control 0x1000 and option 0x0800 give 0x1800. A function key has its key code in the high
    // byte and 0 below, 120 giving 0x7800.
    const Case cases[] = {
        {"tab", 48, 9, 0, false, 0x3009, 0},
        {"shift tab", 48, 25, K::kShift, false, 0x3009, 0x0200},
        {"up", 126, 0xF700, 0, false, 0x7E1E, 0},
        {"down", 125, 0xF701, 0, false, 0x7D1F, 0},
        {"left", 123, 0xF702, 0, false, 0x7B1C, 0},
        {"right", 124, 0xF703, 0, false, 0x7C1D, 0},
        {"forward delete", 117, 0xF728, 0, false, 0x757F, 0},
        {"letter a", 0, 'a', 0, false, 0x0061, 0},
        {"command s", 1, 's', K::kCommand, false, 0x0173, 0x0100},
        {"control option x", 7, 'x', K::kControl | K::kOption, false, 0x0778, 0x1800},
        {"all modifiers", 8, 'c', K::kCommand | K::kShift | K::kControl | K::kOption, false, 0x0863, 0x1B00},
        {"F1 is an ordinary key", 122, 0xF704, 0, false, 0x7A04, 0},
        {"F2", 120, 0xF705, 0, true, 0x7800, 0},
        {"F3", 99, 0, 0, true, 0x6300, 0},
        {"F4", 118, 0, 0, true, 0x7600, 0},
        {"F5", 96, 0, 0, true, 0x6000, 0},
        {"F6", 97, 0, 0, true, 0x6100, 0},
        {"F7", 98, 0, 0, true, 0x6200, 0},
        {"F8", 100, 0, 0, true, 0x6400, 0},
        {"F9", 101, 0, 0, true, 0x6500, 0},
        {"F10", 109, 0, 0, true, 0x6D00, 0},
        {"F11", 103, 0, 0, true, 0x6700, 0},
        {"F12", 111, 0, 0, true, 0x6F00, 0},
        {"F13", 105, 0, 0, true, 0x6900, 0},
        {"F14", 107, 0, 0, true, 0x6B00, 0},
        {"F15", 113, 0, K::kShift, true, 0x7100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::MainKeyDown k = app::makeMainKeyDown(K{c.keyCode, c.character, c.modifiers});
        EXPECT_EQ(k.functionKey, c.functionKey);
        // The two results exclude each other: for a function key just the code is checked, for
        // other keys the event record. F3 to F15 pass character 0, so the key code alone decides
        // which it is.
        if (c.functionKey) {
            EXPECT_EQ(UInt16(k.functionCode), c.message);
        } else {
            EXPECT_EQ(k.record.what, keyDown);
            EXPECT_EQ(k.record.message, c.message);
            EXPECT_EQ(k.record.modifiers, c.mods);
        }
    }
}

// F8 of the function keys shows the stamp palette when it is hidden and hides it when shown.
class FunctionKeyTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The palette window as the stamps see it.
        auto& window = hooks::Hooks<model::StampPaletteHooks>::get();
        window.exists = [] { return true; };
        // Reads the same flag that show and hide change, so each F8 finds the state left by the
        // one before and the palette alternates.
        window.visible = [this] { return paletteShown; };
        window.show = [this] {
            paletteShown = true;
            shown.push_back(true);
        };
        window.hide = [this] {
            paletteShown = false;
            shown.push_back(false);
        };
    }
    bool paletteShown = false;
    // Keeps one entry for each call, true for show and false for hide, so a test can check both
    // the order and the number of calls.
    std::vector<bool> shown;
    // Declared last and so destroyed first: the hooks, which point into this object, are taken
    // away before paletteShown and shown cease to exist.
    hooks::Hooks<model::StampPaletteHooks>::Scoped paletteWindowScope_;
};

TEST_F(FunctionKeyTest, FunctionKeysGoToTheFunctionKeyHandler) {
    load("VGA");
    app::keyDown_MainWin(app::MainKeyEvent{100, 0, 0}); // F8
    app::keyDown_MainWin(app::MainKeyEvent{122, 0, 0}); // F1: not a function key here
    app::keyDown_MainWin(app::MainKeyEvent{100, 0, 0}); // F8
    // The palette starts hidden, so the first F8 shows it and the second hides it. An entry
    // between the two would mean that F1 had reached the handler.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(FunctionKeyTest, KeysOfTheWindowReachTheControllerAsOlderKeyCodes) {
    app::WinQ7NController& c = load("VGA");
    for (int key : {int(Qt::Key_F8), int(Qt::Key_F1), int(Qt::Key_F8), int(Qt::Key_F8)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so shown is complete after the loop
        // without processing events.
        QApplication::sendEvent(c.window(), &press);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
}

TEST_F(ControllerTest, CloseBoxWithOptionDoesNothing) {
    ScopedValue quit(gQuit, SInt16(0));
    app::resetApplicationTerminated();
    app::WinQ7NController& c = load("VGA");
    c.window()->show();
    // The key stays down for the rest of the test; the fixture's TearDown releases it by resetting
    // the input state.
    input::inputState().keyPressed(kOptionKey);
    EXPECT_FALSE(c.windowShouldClose());
    EXPECT_FALSE(c.window()->close()) << "the window's own close is refused too";
    EXPECT_TRUE(c.window()->isVisible());
    EXPECT_EQ(gQuit, 0);
    EXPECT_FALSE(app::applicationTerminated());
}

// ---------------------------------------------------------------------------------------------
// The remote partner.

TEST_F(ControllerTest, RemotePartnerThatCannotBeReachedAsksQuitOrContinue) {
    struct Case {
        const char* name;
        bool handled;
        SInt32 doubleSide;
        bool server;
        // A wait result of 3 means connected. The rows with 2 and with 0 both lead to the
        // question, so the answer and not the result decides what follows there.
        SInt32 waitResult;
        int answer; // 1 Quit, 0 Continue
        bool asks;
        bool terminated;
        SInt16 quitAfter;
    };
    // The controller's parameters for the link are always ready and mark the machine as
    // double-sided, so that a single-sided machine taking remote control starts its link as well.
    const Case cases[] = {
        {"remote control not handled", false, 0, false, 0, 1, false, false, 0},
        {"single side becomes a client that connects", true, 0, false, 3, 1, false, false, 0},
        {"client connects", true, 1, false, 3, 1, false, false, 0},
        {"client waits in vain, Continue", true, 1, false, 2, 0, true, false, 0},
        {"client waits in vain, Quit", true, 1, false, 0, 1, true, true, 1},
        {"server starts", true, 1, true, 0, 1, false, false, 0},
    };
    Handle prefs = NewHandleClear(kPrefersSize);
    // CheckRemote reads and changes the remote-control preference, so the test puts its own
    // cleared preferences in place while it runs.
    ScopedValue prefHandle(gPreH, prefs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue quit(gQuit, SInt16(0));
        ScopedValue side(gIsDoubleSideModel, c.doubleSide);
        // The flag outlives a row: after the row that answers Quit it would still be set for the
        // server row.
        app::resetApplicationTerminated();
        // Written again for each row, because the answer Continue sets the preference to 0.
        prefs::write<SInt32>(kPrefRemoteControl, 1);
        std::vector<std::string> calls;
        std::vector<ui::AlertPanel> panels;
        auto& line = app::linePort();
        ScopedValue handled(machine::lineLinks().remoteControl, c.handled);
        line.IsRemoteControl_ServerMode = [&] { return Boolean(c.server); };
        // Server and client mode are exact opposites here, so a row cannot ask for both or for
        // neither.
        line.IsRemoteControl_ClientMode = [&] { return Boolean(!c.server); };
        line.RemoteControlServer_Initialize = [&] { calls.emplace_back("server"); };
        line.RemoteControlClient_Initialize = [&] { calls.emplace_back("client"); };
        line.RemoteControlClient_WaitServerConnected = [&] {
            calls.emplace_back("wait");
            return c.waitResult;
        };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
            // The panel is copied, because its texts are checked after CheckRemote has returned.
            panels.push_back(panel);
            return c.answer;
        };
        // No window is loaded for this controller: the check of the remote partner runs without
        // one.
        app::WinQ7NController controller("");
        controller.CheckRemote();
        // Fatal, since the lines below read panels[0]. It also shows that the question is put once
        // at most.
        ASSERT_EQ(panels.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(panels[0].message, "Do you want to quit?");
            EXPECT_EQ(panels[0].informative, "Upper machine not found");
            ASSERT_EQ(panels[0].buttons.size(), 2u);
            EXPECT_EQ(panels[0].buttons[0].title, "Quit");
            EXPECT_EQ(panels[0].buttons[1].title, "Continue");
        }
        EXPECT_EQ(app::applicationTerminated(), c.terminated);
        EXPECT_EQ(gQuit, c.quitAfter);
        // Continue means that the question was asked and the program was not ended. In that row
        // the preference drops from 1 to 0; after Quit it stays 1, so the setting outlives the
        // quitting.
        const bool continued = c.asks && !c.terminated;
        EXPECT_EQ(prefs::read<SInt32>(kPrefRemoteControl), continued ? 0 : 1)
            << "Continue switches remote control off";
        // Once remote control is handled, a single-sided machine is marked as double-sided too:
        // the second row goes from 0 to 1. Unhandled, the value stays as the row set it.
        EXPECT_EQ(gIsDoubleSideModel, c.handled ? 1 : c.doubleSide);
        if (c.handled) {
            // The server starts and does not wait. The client must be initialised before it waits
            // for the connection, so the order of the two entries counts.
            EXPECT_EQ(calls, c.server ? (std::vector<std::string>{"server"})
                                      : (std::vector<std::string>{"client", "wait"}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // Leaves the flag, which belongs to the whole program, clear for the tests that follow.
    app::resetApplicationTerminated();
    DisposeHandle(prefs);
}

} // namespace
} // namespace q7n::test
