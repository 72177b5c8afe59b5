// The older progress window on a fake clock: the throttle, the message redrawn only when it
// changes, cancelling, the bar's fill and the text-page interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/pascal_strings.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/progress_bar.h"

namespace {

using q7n::PascalString;
using q7n::hooks::Hooks;
using q7n::test::ScriptedInput;
using namespace q7n::ui;

// Turns the window's hooks into a list of strings, so a test can compare what happened and in
// which order.
class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override {
        SetPort(nullptr);
        auto& h = Hooks<ProgressBarHooks>::get();
        // The lambdas write to this fixture's events, so they must not be called after it is gone.
        h.opened = [this](WindowRef, const std::string& m) { events.push_back("open " + m); };
        h.messageChanged = [this](WindowRef, const std::string& m) { events.push_back("text " + m); };
        h.barChanged = [this](WindowRef, long v, long max) {
            events.push_back("bar " + std::to_string(v) + "/" + std::to_string(max));
        };
        h.closed = [this](WindowRef) { events.push_back("close"); };
    }
    // The progress window is shared state. Closing it here, while events still exists, lets the
    // next test start without a window.
    void TearDown() override { closeProgressBar(); }

    Hooks<ProgressBarHooks>::Scoped scoped;
    ScriptedInput script;
    std::vector<std::string> events;
};

TEST_F(ProgressBar, OpensOnFirstUseAndThrottlesTo10Ticks) {
    EXPECT_EQ(drawProgressBar(100, 10, PascalString("Copying").bytes), 0);
    // A reference to the live state: the later checks read new values through it without fetching
    // it again.
    const auto& s = progressBarState();
    ASSERT_NE(s.window, nullptr);
    EXPECT_EQ(s.window->content.right - s.window->content.left, kProgressWindowWidth);
    EXPECT_EQ(s.window->content.bottom - s.window->content.top, kProgressWindowHeight);
    EXPECT_EQ(s.window->windowClass, 1);
    ASSERT_NE(s.control, nullptr);
    EXPECT_EQ(s.control->minimum, 1);
    EXPECT_EQ(s.control->maximum, 288);
    // The opening call draws at once; the throttle counts from this draw.
    EXPECT_EQ(s.barDraws, 1);
    EXPECT_EQ(s.control->value, 28); // 288 x 10 / 100
    // Within 9 ticks: nothing is drawn.
    script.tick(9);
    // A throttled call returns 0 like a drawn one, so the caller cannot tell that its value of 50
    // was skipped.
    EXPECT_EQ(drawProgressBar(100, 50, PascalString("Copying").bytes), 0);
    EXPECT_EQ(s.barDraws, 1);
    EXPECT_EQ(s.control->value, 28);
    // The tenth tick: drawn; the same message is not drawn again.
    script.tick(1);
    drawProgressBar(100, 50, PascalString("Copying").bytes);
    // Ten ticks have passed since the first draw, so the bar moves to 288 x 50 / 100 = 144.
    EXPECT_EQ(s.barDraws, 2);
    EXPECT_EQ(s.messageDraws, 1);
    EXPECT_EQ(s.control->value, 144);
    script.tick(10);
    drawProgressBar(100, 60, PascalString("Copying 2").bytes);
    EXPECT_EQ(s.messageDraws, 2);
    EXPECT_EQ(s.lastMessage, "Copying 2");
    EXPECT_EQ(s.messageRect.left, 12);
    EXPECT_EQ(s.messageRect.top, 1);
    EXPECT_EQ(s.messageRect.bottom, 12);
    // Opening reports its message as "open" without a "text" entry, and a later draw reports the
    // bar before the changed message. The last value is 288 x 60 / 100 = 172.8, cut to 172.
    const std::vector<std::string> expected{"open Copying", "bar 28/288", "bar 144/288", "bar 172/288",
                                            "text Copying 2"};
    EXPECT_EQ(events, expected);
}

TEST_F(ProgressBar, ClosingWithoutAWindowDoesNothing) {
    closeProgressBar();
    EXPECT_TRUE(events.empty());
    // The window list is shared with other tests, so the count is compared with its size before
    // rather than with a fixed number.
    const std::size_t windows = windowOrder().size();
    drawProgressBar(10, 1, PascalString("x").bytes);
    EXPECT_EQ(windowOrder().size(), windows + 1);
    closeProgressBar();
    EXPECT_EQ(windowOrder().size(), windows);
    EXPECT_EQ(progressBarState().window, nullptr);
    closeProgressBar();
    EXPECT_EQ(events.back(), "close");
    // Three calls to close produce one event: the first and the last found no window.
    EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 1);
}

TEST_F(ProgressBar, CommandPeriodCancels) {
    drawProgressBar(10, 1, PascalString("x").bytes);
    auto& input = q7n::input::inputState();
    // Both period keys cancel together with Command, which is 0x37.
    for (int period : {0x2F, 0x41}) {
        input.keyPressed(0x37);
        input.keyPressed(period);
        // Ten ticks go by before each call, so it is not one that the throttle skips.
        script.tick(10);
        EXPECT_EQ(drawProgressBar(10, 2, PascalString("x").bytes), 1) << period;
        input.keyReleased(period);
        script.tick(10);
        // Command is still down here: without the period it does not cancel.
        EXPECT_EQ(drawProgressBar(10, 2, PascalString("x").bytes), 0);
        input.keyReleased(0x37);
    }
}

TEST_F(ProgressBar, FillEndsWithoutAControl) {
    struct Case {
        long long maximum, value;
        short left; // the rectangle's left afterwards
    };
    // The rectangle is 200 wide from 16, and its left edge becomes 16 + 200 x value / maximum + 1.
    // Half gives 16 + 100 + 1 = 117; one third gives 16 + 66 + 1 = 83, the fraction dropped.
    const Case cases[] = {{100, 0, 17},
                          {100, 50, 117},
                          {100, 100, 217},
                          {3, 1, 83},
                          // No range: the fill stays at the start (no division by zero).
                          {0, 5, 17},
                          {-4, 5, 17},
                          // 64-bit values.
                          {10'000'000'000LL, 5'000'000'000LL, 117}};
    for (const Case& c : cases) {
        // Built anew for each case, because the call moves the left edge of the rectangle it is
        // given.
        Rect r{26, 16, 42, 216};
        darwProgress(&r, c.maximum, c.value, nullptr);
        EXPECT_EQ(r.left, c.left) << c.value << "/" << c.maximum;
    }
    WindowRef w = newWindow(Rect{0, 0, 50, 300});
    Rect r{26, 16, 42, 216};
    ControlRef bar = newProgressBarControl(w, &r);
    EXPECT_EQ(bar->value, 1);
    // The control's maximum is the rectangle's width in pixels, so 3 of 4 becomes 150 of 200.
    EXPECT_EQ(bar->maximum, 200);
    darwProgress(&r, 4, 3, bar);
    EXPECT_EQ(bar->value, 150);
    // With a control the value goes there and the rectangle keeps its left edge.
    EXPECT_EQ(r.left, 16);
    disposeWindow(w);
}

TEST(TextPage, Commands) {
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 40, 40};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    // Pen, colour and text size belong to the current port, so the page is interpreted in an
    // offscreen world and the previous one is saved.
    const q7n::qd::SavedGWorld saved(world);
    MoveTo(20, 10);
    EXPECT_EQ(dispPage("\r"), 1);
    Point pen{};
    GetPen(&pen);
    // A return moves the pen to the left edge and 12 pixels down, from v 10 to 22.
    EXPECT_EQ(pen.h, 0);
    EXPECT_EQ(pen.v, 22);
    EXPECT_EQ(dispPage("<DE0"), 0);
    EXPECT_EQ(dispPage("<EP"), 0);
    EXPECT_EQ(dispPage("<KL0"), 1);
    RGBColor fore{};
    GetForeColor(&fore);
    // The colour command has taken effect on the port itself, which is where later text gets its
    // colour.
    EXPECT_EQ(fore.red, 0xFFFF);
    EXPECT_EQ(fore.blue, 0);
    EXPECT_EQ(dispPage("<ST18"), 1);
    // The digits after ST are read as one number, 18, and set as the port's text size.
    EXPECT_EQ(GetPortTextSize(world), 18);
    EXPECT_EQ(dispPage("A"), 1);
    // An empty page gives 0, unlike a page with a character to draw.
    EXPECT_EQ(dispPage(""), 0);
    EXPECT_EQ(openTextFile(), 0);
    DisposeGWorld(world);
}

} // namespace
