// The calibration hint on the main window's message line, on a fake clock: one instance whose
// minute a second open does not restart, and the mouse or the minute removing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/panels/suggest_calib.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/shell_state.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/shell_port.h"
#include "ui/window.h"

namespace {

using q7n::hooks::Hooks;
using q7n::machine::OpenSuggestCalib;
using q7n::machine::SuggestCalib_Idle;

// The main window's content starts at (top 50, left 40); the mouse rests at v 300, h 500 in it.
class SuggestCalibPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::input::inputState().reset();
        moveMouseLocal(300, 500);
        q7n::ui::shellPort().drawMsgBlink = [this](std::string_view t, short) {
            lines.push_back(std::string(t));
        };
        boardDisplay.onDrawMsg = [this](std::string_view t) { lines.push_back("cleared:" + std::string(t)); };
        q7n::ui::gClassDeleted = false;
    }
    void TearDown() override {
        delete gSuggestCalibClass;
        q7n::ui::disposeWindow(main);
        q7n::input::inputState().reset();
        q7n::ui::gClassDeleted = false;
    }
    static void moveMouseLocal(int v, int h) {
        q7n::input::inputState().mouseMoved(Point{short(50 + v), short(40 + h)});
    }
    // Whole ticks: the clock counts microseconds, rounded up so that n ticks really pass.
    void ticks(int n) { clock.advanceMicros((std::int64_t(n) * 1'000'000 + 59) / 60); }
    // One idle pass of the main window; true when the hint is still shown after it.
    bool idlePassKeepsIt() {
        q7n::ui::gClassDeleted = false;
        SuggestCalib_Idle();
        return gSuggestCalibClass != nullptr;
    }

    q7n::test::FakeClock clock;
    Hooks<q7n::ui::ShellPort>::Scoped shell;
    Hooks<q7n::model::ObjectEditHooks>::Scoped edit;
    WindowRef main = q7n::ui::newWindow(Rect{50, 40, 1050, 1640});
    q7n::test::ScopedValue<WindowRef> mainWin{gMainWin, main};
    std::vector<std::string> lines;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(SuggestCalibPanelTest, ASecondOpenKeepsTheHintAndItsMinute) {
    auto* first = OpenSuggestCalib();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gSuggestCalibClass, first);
    EXPECT_STREQ(first->message(), q7n::machine::suggestCalibText().c_str());
    EXPECT_NE(first->message()[0], 0);
    const Rect square = first->hint().hoverRect();
    EXPECT_EQ(square.left, 372);
    EXPECT_EQ(square.top, 172);

    ticks(2000);
    moveMouseLocal(310, 520);
    EXPECT_EQ(OpenSuggestCalib(), first);
    EXPECT_EQ(first->hint().hoverRect().left, square.left) << "the square stays where it was";
    EXPECT_TRUE(idlePassKeepsIt());
    EXPECT_FALSE(q7n::ui::gClassDeleted);
    EXPECT_FALSE(lines.empty()) << "the message line shows the hint";

    ticks(1600);
    EXPECT_TRUE(idlePassKeepsIt()) << "3,600 ticks after the first open";
    ticks(1);
    EXPECT_FALSE(idlePassKeepsIt()) << "3,601 ticks after the first open, not after the second";
    EXPECT_TRUE(q7n::ui::gClassDeleted) << "the window walk stops for this pass";
    EXPECT_EQ(lines.back(), "cleared:");
}

TEST_F(SuggestCalibPanelTest, TheMouseOnTheSquaresRightOrBottomEdgeRemovesIt) {
    const struct {
        const char* name;
        int v, h;
        bool stays;
    } cases[] = {
        {"last column inside", 300, 627, true}, {"right edge", 300, 628, false},
        {"last row inside", 427, 500, true},    {"bottom edge", 428, 500, false},
        {"left edge inside", 300, 372, true},
    };
    for (const auto& c : cases) {
        moveMouseLocal(300, 500);
        OpenSuggestCalib();
        moveMouseLocal(c.v, c.h);
        EXPECT_EQ(idlePassKeepsIt(), c.stays) << c.name;
        EXPECT_EQ(q7n::ui::gClassDeleted, !c.stays) << c.name;
        delete gSuggestCalibClass;
        EXPECT_EQ(gSuggestCalibClass, nullptr) << c.name;
    }
}

TEST_F(SuggestCalibPanelTest, NoHintNoIdleAndANewOneAfterTheLastWentAway) {
    EXPECT_FALSE(idlePassKeepsIt());
    EXPECT_FALSE(q7n::ui::gClassDeleted);
    OpenSuggestCalib();
    ticks(3601);
    EXPECT_FALSE(idlePassKeepsIt());
    // A new hint gets a minute of its own.
    auto* next = OpenSuggestCalib();
    ticks(3600);
    EXPECT_TRUE(idlePassKeepsIt());
    EXPECT_EQ(gSuggestCalibClass, next);
}

} // namespace
