// The transient warning: what ends it, and that it always leaves the global clear and stops the
// window walk when it ends itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/shell_port.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/shell_state.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/message_window.h"
#include "ui/shell_port.h"

namespace {

using namespace q7n::ui;
using q7n::hooks::Hooks;

// The main window's content starts at (50, 40); the mouse rests at (300, 500) in it. The
// controller line is a pseudo-terminal whose board end the test plays; time runs on its fake clock.
struct WarningFixture : q7n::test::ControllerLineTest {
    Hooks<ShellPort>::Scoped shell;
    Hooks<q7n::model::ObjectEditHooks>::Scoped edit;
    WindowRef main = newWindow(Rect{50, 40, 1050, 1640});
    q7n::test::ScopedValue<WindowRef> mainWin{gMainWin, main};
    std::vector<std::string> lines;

    void SetUp() override {
        ControllerLineTest::SetUp();
        q7n::input::inputState().reset();
        moveMouseLocal(300, 500);
        shellPort().drawMsgBlink = [this](std::string_view t, short size) {
            lines.push_back(std::string(t) + "@" + std::to_string(size));
        };
        boardDisplay.onDrawMsg = [this](std::string_view t) { lines.push_back("msg:" + std::string(t)); };
        gClassDeleted = false;
    }
    void TearDown() override {
        CloseWarningMessage();
        q7n::ui::disposeWindow(main);
        q7n::input::inputState().reset();
        gClassDeleted = false;
        ControllerLineTest::TearDown();
    }
    void moveMouseLocal(int v, int h) {
        q7n::input::inputState().mouseMoved(Point{short(50 + v), short(40 + h)});
    }
    // Whole ticks: the clock counts microseconds, rounded up so that n ticks really pass.
    void ticks(int n) { clock.advanceMicros((std::int64_t(n) * 1'000'000 + 59) / 60); }
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(WarningFixture, EndsOnLeavingItsSquareAKeyAClickOrItsTime) {
    enum How { Move, Event, Time };
    const struct {
        const char* name;
        How how;
        int v, h;       // mouse (Move), elapsed ticks in v (Time)
        EventKind what; // (Event)
        bool ends;
    } cases[] = {
        {"left edge inside", Move, 300, 260, 0, false},
        {"left of the square", Move, 300, 259, 0, true},
        {"right edge is outside", Move, 300, 740, 0, true},
        {"last column inside", Move, 539, 739, 0, false},
        {"bottom edge is outside", Move, 540, 500, 0, true},
        {"key", Event, 0, 0, keyDown, true},
        {"auto key", Event, 0, 0, 5, true},
        {"click", Event, 0, 0, mouseDown, true},
        {"release", Event, 0, 0, mouseUp, true},
        {"null event", Event, 0, 0, nullEvent, false},
        {"just before its time", Time, 1800, 0, 0, false},
        {"after its time", Time, 1801, 0, 0, true},
    };
    for (const auto& c : cases) {
        moveMouseLocal(300, 500);
        gClassDeleted = false;
        WarningMessage* w = OpenWarningMessage("Mind the stage");
        switch (c.how) {
        case Move:
            moveMouseLocal(c.v, c.h);
            WarningMessage_Idle();
            break;
        case Event: {
            EventRecord e{};
            e.what = c.what;
            w->HandlePlayer(e);
            break;
        }
        case Time:
            ticks(c.v);
            WarningMessage_Idle();
            break;
        }
        EXPECT_EQ(IsVisibleWarningMessage() == nullptr, c.ends) << c.name;
        // A run closes the warning only while the shown flag says it is there.
        EXPECT_EQ(q7n::inspection::warningMessageShown(), !c.ends) << c.name;
        EXPECT_EQ(bool(gClassDeleted), c.ends) << c.name;
        CloseWarningMessage();
    }
}

TEST_F(WarningFixture, SecondWarningReplacesTheFirstAndStopTickMovesTheEnd) {
    OpenWarningMessage("first");
    WarningMessage* second = OpenWarningMessage("second");
    EXPECT_EQ(IsVisibleWarningMessage(), second);
    EXPECT_TRUE(q7n::inspection::warningMessageShown());
    EXPECT_STREQ(second->message(), "second");
    SetStopMessageTick(10);
    ticks(11);
    EXPECT_EQ(WarningMessageIdle(), nullptr);
    EXPECT_FALSE(q7n::inspection::warningMessageShown());
}

TEST_F(WarningFixture, SerialStopEndsItWhenBytesWait) {
    WarningMessage* w = OpenWarningMessage("x");
    EventRecord idle{};
    w->HandlePlayer(idle);
    EXPECT_NE(IsVisibleWarningMessage(), nullptr);
    board.send("6A\r\n");
    w->HandlePlayer(idle);
    EXPECT_NE(IsVisibleWarningMessage(), nullptr); // only with the flag set
    SetSerialStop();
    w->HandlePlayer(idle);
    EXPECT_EQ(IsVisibleWarningMessage(), nullptr);
}

TEST_F(WarningFixture, BlinksEveryIntervalAndClearsTheLineWhenGone) {
    WarningMessage* w = OpenWarningMessage("Blink");
    ticks(30);
    WarningMessage_Idle();
    EXPECT_EQ(w->redrawCount(), 0u); // not more than the interval yet
    ticks(1);
    WarningMessage_Idle();
    EXPECT_EQ(w->redrawCount(), 1u);
    CloseWarningMessage();
    EXPECT_EQ(lines, (std::vector<std::string>{"Blink@12", "msg:"}));
}

} // namespace
