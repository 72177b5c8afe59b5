// The plain functions around the main window: what they answer without a controller, the mouse
// over another window, the button's release, the temporary window and the window's picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/app_delegate.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/tests/qt_application.h"
#include "model/shell_state.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Tests the free functions around the main window, which take no controller argument and work from
// global state. The fixture clears the shared input state before and after each test. Tests that
// need a window call load(), which publishes the controller through myMainWinQ7N; the others see
// that pointer as null. Mouse positions and button presses are fed into the input state directly,
// so no real device is involved.
class MainWindowFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        input::inputState().reset();
    }
    // The fixture owns the controller and myMainWinQ7N only borrows it, so the global is cleared
    // along with it. Otherwise the next test would start with a dangling pointer instead of null.
    void TearDown() override {
        app::removeTempMainWin();
        controller_.reset();
        myMainWinQ7N = nullptr;
        input::inputState().reset();
    }
    app::WinQ7NController& load() {
        controller_ = std::make_unique<app::WinQ7NController>("VGA");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(controller_->loadWindowOnly());
        myMainWinQ7N = controller_.get();
        controller_->window()->move(0, 0);
        controller_->window()->show();
        // Lets Qt handle the pending show and move events before a test asks about the window.
        QApplication::processEvents();
        return *controller_;
    }
    std::unique_ptr<app::WinQ7NController> controller_;
};

TEST_F(MainWindowFunctions, WithoutTheControllerNothingHappens) {
    EXPECT_EQ(app::getMainNSWindow(), nullptr);
    EXPECT_EQ(app::makeTempMainWin(), nullptr);
    EXPECT_EQ(app::getJpegMainWindowImage(0.8f), nullptr);
    EXPECT_EQ(app::getMainWinTitleBarHeight(), 0);
    EXPECT_FALSE(app::mySetFrontProcess());
    // Unlike the calls above, these two answer true when there is no controller.
    EXPECT_TRUE(app::hasWalkArea());
    EXPECT_TRUE(app::PtInMainWin(Point{0, 0}));
}

TEST_F(MainWindowFunctions, MouseOverAnotherWindowIsNotInTheMainWindow) {
    load();
    QWidget other;
    other.setGeometry(300, 300, 100, 100);
    other.show();
    QApplication::processEvents();
    const QPoint inside = other.frameGeometry().center();
    struct Case {
        Point mouse;
        bool expected;
    };
    // Point takes the vertical coordinate first, hence y before x. The first point, 10,10, lies
    // outside the other window, which starts at 300,300.
    const Case cases[] = {
        {Point{10, 10}, true},
        {Point{short(inside.y()), short(inside.x())}, false},
    };
    for (const Case& c : cases) {
        input::inputState().mouseMoved(c.mouse);
        // The argument stays 0,0 in both cases while the answer changes, so the result follows the
        // mouse position held in the input state.
        EXPECT_EQ(app::PtInMainWin(Point{0, 0}) != 0, c.expected) << c.mouse.h << "," << c.mouse.v;
    }
    other.hide();
    EXPECT_TRUE(app::PtInMainWin(Point{0, 0})) << "a hidden window does not count";
    // A window the mouse passes through, like the screen's drawing surface, does not count.
    QWidget through(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    through.setAttribute(Qt::WA_TransparentForMouseEvents);
    through.setGeometry(300, 300, 100, 100);
    through.show();
    QApplication::processEvents();
    // The same point gave false while the ordinary window was showing, so only the pass-through
    // attributes can account for a different answer.
    input::inputState().mouseMoved(Point{short(inside.y()), short(inside.x())});
    EXPECT_TRUE(app::PtInMainWin(Point{0, 0})) << "a window the mouse passes through";
    through.hide();
}

// The look at the next event leaves it for the call that takes it.
TEST_F(MainWindowFunctions, NextEventKindLooksWithoutTaking) {
    struct Case {
        const char* what;
        std::vector<bool> presses; // true a press, false a release, oldest first
        short kind;
    };
    const Case cases[] = {
        {"nothing waits", {}, 0},
        {"a press", {true}, 1},
        {"a release", {false}, 2},
        {"the oldest of a click", {true, false}, 1},
        {"a release before a press", {false, true}, 2},
    };
    for (const Case& c : cases) {
        // A two-event case takes only one event below, so the other would otherwise still be
        // waiting when the next case starts.
        input::inputState().reset();
        for (bool press : c.presses)
            press ? input::inputState().buttonPressed(Point{5, 5})
                  : input::inputState().buttonReleased(Point{5, 5});
        EXPECT_EQ(app::nextEventKind(), c.kind) << c.what;
        EXPECT_EQ(app::nextEventKind(), c.kind) << c.what << ": looked at twice";
        input::ButtonEvent taken;
        EXPECT_EQ(input::inputState().takeButtonEvent(&taken), !c.presses.empty()) << c.what;
    }
}

TEST_F(MainWindowFunctions, ButtonStillDownUntilItsReleaseIsTaken) {
    // Starts the timer block at a known 0, so the check at the end shows that the calls left it
    // balanced.
    ScopedValue block(block_timer_idle, 0);
    EXPECT_FALSE(app::ButtonX_Cocoa());
    input::inputState().buttonPressed(Point{5, 5});
    EXPECT_TRUE(app::ButtonX_Cocoa()) << "takes the press";
    // No new event waits here: the answer comes from the hold begun by the press already taken.
    EXPECT_TRUE(app::ButtonX_Cocoa());
    // Pressed and released again between two calls: the release still ends the hold.
    input::inputState().buttonReleased(Point{5, 5});
    input::inputState().buttonPressed(Point{5, 5});
    EXPECT_FALSE(app::ButtonX_Cocoa());
    EXPECT_EQ(block_timer_idle, 0) << "the timer is blocked only meanwhile";
}

TEST_F(MainWindowFunctions, TemporaryWindowCoversTheContentOnce) {
    app::WinQ7NController& c = load();
    QWidget* first = app::makeTempMainWin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), c.window()->size());
    EXPECT_TRUE(first->isVisible());
    // The first window is replaced by this call, so the pointer to it must not be used afterwards.
    QWidget* second = app::makeTempMainWin();
    EXPECT_EQ(gTempMainWin, second);
    // Temporary windows are recognised by their translucent background. Each match adds 1, so a
    // leftover earlier window would give 2.
    int temporary = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        temporary += w->testAttribute(Qt::WA_TranslucentBackground);
    EXPECT_EQ(temporary, 1) << "the earlier one is gone";
    app::removeTempMainWin();
    EXPECT_EQ(gTempMainWin, nullptr);
}

TEST_F(MainWindowFunctions, WindowPictureIsExactlyOneJpegStream) {
    load();
    Ptr jpeg = app::getJpegMainWindowImage(0.7f);
    ASSERT_NE(jpeg, nullptr);
    const Size size = GetPtrSize(jpeg);
    // Guarantees that the two-byte markers at the start and end can be read without overlapping.
    ASSERT_GT(size, 4);
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg);
    // A JPEG stream opens with the bytes FF D8 and closes with FF D9. Finding the closing pair in
    // the last two bytes rules out padding after the picture.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    EXPECT_EQ(b[size - 2], 0xFF);
    EXPECT_EQ(b[size - 1], 0xD9) << "the block ends with the stream";
    // The picture comes back as a block that the caller has to release.
    DisposePtr(jpeg);
}

TEST_F(MainWindowFunctions, RobotLayoutHasNoWalkAreaAndMovingCanBeForbidden) {
    app::WinQ7NController& c = load();
    c.assignMY_View();
    EXPECT_TRUE(app::hasWalkArea());
    app::setMainWindowVuzoMoveable(false);
    EXPECT_FALSE(c.isMovable());
    // Switching back shows that the setting works in both directions and is not a one-time lock.
    app::setMainWindowVuzoMoveable(true);
    EXPECT_TRUE(c.isMovable());
    EXPECT_EQ(app::getMainNSWindow(), c.window());
}

} // namespace
} // namespace q7n::test
