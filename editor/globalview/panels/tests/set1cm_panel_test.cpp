// The 1 cm scale as the operator measures it: two clicks on the live view of the main window,
// then the real length typed into the panel, OK or Cancel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <optional>
#include <string>

#include "camera/tests/zoom_camera.h"
#include "editor/globalview/panels/set1cm_panel.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::globalview {
namespace {

constexpr UInt16 kKeyEscape = 53;

// The application's queue as the operator fills it: each event comes with the mouse where it
// happened. When the script runs out the operator presses Escape, so a fault cannot hang the run.
class OperatorEvents final : public EventSource {
public:
    struct Step {
        UInt32 type;
        Point where;
        UInt16 keyCode = 0;
    };
    // Puts itself in place as the event source for its lifetime, and the destructor takes it out
    // again. A copy would clear the source when it ended, while the first was still in use, so
    // copying is deleted.
    OperatorEvents() { setEventSource(this); }
    ~OperatorEvents() override { setEventSource(nullptr); }
    OperatorEvents(const OperatorEvents&) = delete;
    OperatorEvents& operator=(const OperatorEvents&) = delete;

    std::deque<Step> steps;
    int taken = 0;

    // This route and the next four report no event; the script is fed through takeAppEvent alone.
    bool waitNextEvent(EventMask, EventRecord& e, UInt32, RgnHandle) override { return none(e); }
    bool getNextEvent(EventMask, EventRecord& e) override { return none(e); }
    OSStatus runCurrentEventLoop(double) override { return eventLoopTimedOutErr; }
    SInt32 runInMode(std::string_view, double, bool) override { return kCFRunLoopRunTimedOut; }
    std::optional<bool> receiveDispatchAndConvert(double, EventRecord&) override { return std::nullopt; }
    std::optional<AppEvent> takeAppEvent(UInt64 typeMask) override {
        ++taken;
        Step s =
            steps.empty() ? Step{kAppEventKeyDown, input::inputState().mouse(), kKeyEscape} : steps.front();
        if (!steps.empty()) steps.pop_front();
        // A scripted event has to be of a type the caller asked for: the type is a bit number in
        // the mask.
        EXPECT_NE(typeMask & (UInt64(1) << s.type), 0u);
        // The mouse is moved before the event is handed out, because the position travels through
        // the input state; the AppEvent is given just its type and key code.
        input::inputState().mouseMoved(s.where);
        AppEvent e;
        e.type = s.type;
        e.keyCode = s.keyCode;
        return e;
    }

private:
    static bool none(EventRecord& e) {
        e = EventRecord{};
        return false;
    }
};

// The main window's frame on the screen and its 640 × 480 live view.
const CGRect kMainFrame{{100, 50}, {1280, 900}};
// The order is top, left, bottom, right, hence 480 before 640.
const Rect kTv{0, 0, 480, 640};

class Set1cmMeasure : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        panel = Set1cmPanel::defaultObject();
        ASSERT_NE(panel->window(), nullptr);
        // Counts the alert sounds, so that the tests can tell a refusal with beeps from a silent
        // end.
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        live = set1cmLiveViewOnScreen(kMainFrame, kTv);
    }
    // The events move the mouse in the shared input state, which would otherwise carry over into
    // the next test.
    void TearDown() override { input::inputState().reset(); }

    // A release at the offset from the live view's top left on the screen.
    OperatorEvents::Step click(short dh, short dv) const {
        // Point takes the vertical coordinate first. With the live view at left 120 and top 91,
        // click(100, 200) becomes 291 down and 220 across.
        return {kAppEventLeftMouseUp, Point{short(live.top + dv), short(live.left + dh)}};
    }
    // Once the length panel shows: types the length (null: leaves the panel untouched) and
    // presses the button of the tag (0: the close box).
    void answerWith(const char* typed, SInt32 press) {
        QWidget* w = panel->window();
        // Has to be set up before Set1cmVuzo, which returns when the measurement is over.
        // Answering false means not yet, so the check is repeated until the panel is visible. The
        // arguments are captured by copy because answerWith has returned by then.
        test::whenReady(w, [=, this] {
            if (!w->isVisible()) return false;
            panelShown = true;
            unitShown = test::byTag<QLabel>(w, kSet1cmTagUnit)->text().toStdString();
            auto* field = test::byTag<QLineEdit>(w, kSet1cmTagLength);
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(typed));
            if (press == 0)
                panel->windowShouldClose();
            else
                test::byTag<QPushButton>(w, press)->click();
            return true;
        });
    }

    hooks::Hooks<SoundHooks>::Scoped sound;
    Set1cmPanel* panel = nullptr;
    Rect live{};
    int beeps = 0;
    bool panelShown = false;
    std::string unitShown;
};

TEST_F(Set1cmMeasure, StoresTheDotsPerCentimetreOfTwoClicksAndTheTypedLength) {
    struct Case {
        const char* what;
        OperatorEvents::Step first, second;
        const char* typed;
        SInt32 press;
        bool zoomed;
        long expected; // 180 is the word before
    };
    const long kBefore = 180;
    // The result is the larger of the two distances × 10 / millimetres, halved at 2x zoom: 250 ×
    // 10 / 10.00 = 250, or 125 zoomed; 20 across and 300 down gives 300; 100 × 10 / 5.00 = 200. A
    // length of 0.05 mm would give 50,000, which is refused.
    const Case cases[] = {
        {"250 dots across over 10.00 mm", click(100, 200), click(350, 210), "10.00", kSet1cmTagOK, false,
         250},
        {"the 2x zoom halves it", click(100, 200), click(350, 210), "10.00", kSet1cmTagOK, true, 125},
        {"the larger of the two distances", click(300, 50), click(280, 350), "10.00", kSet1cmTagOK, false,
         300},
        {"100 dots is long enough", click(10, 10), click(110, 10), "5.00", kSet1cmTagOK, false, 200},
        {"a result the word cannot hold", click(100, 200), click(350, 210), "0.05", kSet1cmTagOK, false,
         kBefore},
        {"a length of 0", click(100, 200), click(350, 210), "0", kSet1cmTagOK, false, kBefore},
        {"Cancel", click(100, 200), click(350, 210), "10.00", kSet1cmTagCancel, false, kBefore},
        {"the close box", click(100, 200), click(350, 210), "10.00", 0, false, kBefore},
    };
    for (const Case& c : cases) {
        // Lives for one case, so the zoom does not reach the next.
        std::optional<test::ZoomCamera> zoom;
        if (c.zoomed) zoom.emplace(1);
        OperatorEvents events;
        // The mouse move between the two clicks must not count as a point.
        events.steps = {c.first, {kAppEventMouseMoved, c.second.where}, c.second};
        panelShown = false;
        answerWith(c.typed, c.press);
        long word = kBefore;
        const short changed = Set1cmVuzo(&word, live);
        EXPECT_EQ(word, c.expected) << c.what;
        EXPECT_EQ(changed, c.expected != kBefore ? 1 : 0) << c.what;
        EXPECT_TRUE(panelShown) << c.what;
        EXPECT_EQ(unitShown, "mm") << c.what;
        EXPECT_FALSE(panel->window()->isVisible()) << c.what;
        // A refused length ends without a sound; the beeps belong to the short measurement in the
        // next test.
        EXPECT_EQ(beeps, 0) << c.what;
        EXPECT_EQ(input::inputState().shownCursor(), 0) << c.what << ": the arrow again";
    }
}

TEST_F(Set1cmMeasure, RefusesAShortOrAbandonedMeasurementWithoutAskingTheLength) {
    struct Case {
        const char* what;
        std::deque<OperatorEvents::Step> steps;
        int beeps;
    };
    // 99 across and 40 down: the larger distance is 99, one under the 100 that the test above
    // accepts. The last case releases left of the view, right of it (700 of 640) and above it.
    const Case cases[] = {
        {"99 dots apart", {click(100, 100), click(199, 140)}, 2},
        {"Escape after one click", {click(100, 100), {kAppEventKeyDown, click(0, 0).where, kKeyEscape}}, 0},
        // Releases beside the live view are not points: the script runs out and Escape ends it.
        {"clicks beside the live view", {click(-5, 100), click(700, 100), click(100, -3)}, 0},
    };
    for (const Case& c : cases) {
        OperatorEvents events;
        events.steps = c.steps;
        beeps = 0;
        long word = 180;
        EXPECT_EQ(Set1cmVuzo(&word, live), 0) << c.what;
        EXPECT_EQ(word, 180) << c.what;
        EXPECT_EQ(beeps, c.beeps) << c.what;
        EXPECT_FALSE(panel->window()->isVisible()) << c.what;
    }
}

TEST_F(Set1cmMeasure, EndsAtOnceWithoutTheMainWindowsFrame) {
    OperatorEvents events;
    long word = 180;
    EXPECT_EQ(Set1cmVuzo(&word, set1cmLiveViewOnScreen(std::nullopt, kTv)), 0);
    // No event was taken, so the call ended before waiting for the operator's first click.
    EXPECT_EQ(events.taken, 0);
    EXPECT_EQ(word, 180);
}

TEST(Set1cmLiveView, LiesBelowTheTitleAndMessageLinesOfTheMainWindow) {
    const Rect r = set1cmLiveViewOnScreen(kMainFrame, kTv);
    // The frame's corner at 100, 50 plus 20 across and 41 down gives 120, 91.
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 91);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
}

} // namespace
} // namespace q7n::globalview
