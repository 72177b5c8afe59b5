// The manual marker adjustment against the simulated stage.
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/marker_adjustment.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "inspection/marking/bad_marking.h"
#include "machine/robo_mk_edit.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_info.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::get;
using q7n::obj::set;

// The manual marker adjustment on a board with the simulated stage: the operator walks the stage
// and then presses OK (6) or cancel (7).
class MarkerAdjustmentTest : public BoardSafetyTest {
protected:
    // Puts the stage at a known position and replaces the button row, the walk round and the
    // mouse. Whatever manualAdjustMarker asks for is then answered by the script and the lambdas
    // below, without a window.
    void SetUp() override {
        BoardSafetyTest::SetUp();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 500);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});
        ::tvRect = Rect{0, 0, 480, 640};
        auto& h = boardview::viewHooks();
        // The log also catches nowScreen at the moment of the first highlight. By the time the
        // function returns the live view is off screen again, so a later look could not tell that
        // it had been on.
        commandRow.onHilite = [this](short button, short state) {
            // The first highlight follows the live view's move on screen.
            if (calls.empty()) calls.push_back("view " + std::to_string(nowScreen));
            calls.push_back("hilite " + std::to_string(button) + " " + std::to_string(state));
        };
        // A point with h = 700 lies on the button whose number is its v, so Point{6, 700} presses
        // OK. Everywhere else there is no button.
        h.findButton = [](Point p) { return p.h == 700 ? short(p.v) : short(0); };
        // Stands for the operator's walk: the first call of a round drives the stage by 200 and
        // -100, later calls do nothing. The function may therefore call it any number of times and
        // the total change stays fixed.
        marking::markingHooks().walkRoundForNCEdit = [this](WindowRef, Point) {
            if (!walked) {
                EXPECT_TRUE(Aptp(getRealPos().h + 200, getRealPos().v - 100));
            }
            walked = true;
        };
        auto& input = input::inputState();
        input.reset();
        // Each pump step feeds one point of the script: the mouse moves there, and a negative v
        // means release, otherwise press. With the script used up the pump does nothing.
        input.setPump([this] {
            auto& in = input::inputState();
            if (script.empty()) return;
            Point p = script.front();
            script.erase(script.begin());
            in.mouseMoved(p);
            if (p.v < 0)
                in.buttonReleased(p);
            else
                in.buttonPressed(p);
        });
    }
    // The pump captures this fixture, so the input state is reset while the fixture still exists.
    // The global positions and controller type go back to 0 for the next test.
    void TearDown() override {
        input::inputState().reset();
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }

    std::unique_ptr<sim::SimStage> stage;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedTv;
    q7n::test::ScopedValue<Rect> savedTvTv{::tvRect, ::tvRect};
    hooks::Hooks<boardview::BoardViewHooks>::Scoped savedView;
    hooks::Hooks<marking::MarkingHooks>::Scoped savedMarking;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped savedRobo;
    std::vector<Point> script;
    std::vector<std::string> calls;
    bool walked = false;
};

TEST_F(MarkerAdjustmentTest, OkMovesThePointByTheStageChangeCancelKeepsTheCentre) {
    ASSERT_TRUE(Aptp(1000, 2000));
    struct Case {
        short button;
        // Point is v, h. Cancel gives the centre of the 480 by 640 picture, 240, 320. OK moves the
        // point against the stage at two stage units a pixel: h = 320 - 200 / 2 = 220 and v = 240
        // + 100 / 2 = 290.
        Point expect;
    } cases[] = {{6, Point{290, 220}}, {7, Point{240, 320}}};
    for (const Case& c : cases) {
        walked = false;
        // Up, down away from the buttons (the stage follows), up, down on the button.
        script = {Point{-1, 5}, Point{100, 100}, Point{-1, 100}, Point{c.button, 700}};
        calls.clear();
        // Read anew in each round, because the second round starts where the first one left the
        // stage.
        const LongPoint before = getRealPos();
        Point where{0, 0};
        EXPECT_EQ(manualAdjustMarker(nullptr, &where), c.button);
        EXPECT_TRUE(walked);
        const LongPoint after = getRealPos();
        EXPECT_EQ(after.h - before.h, 200);
        EXPECT_EQ(after.v - before.v, -100);
        // Cancel does not drive the stage back, so the moves add up: y is 1900 after the OK round
        // and 1800 after the cancel round.
        EXPECT_EQ(stage->position().y, 2000 - 100 * (c.button == 6 ? 1 : 2)) << "the simulated stage moved";
        EXPECT_EQ(where.v, c.expect.v);
        EXPECT_EQ(where.h, c.expect.h);
        const std::string ok = c.button == 6 ? "hilite 6 1" : "hilite 6 0";
        const long okCount = c.button == 6 ? 1 : 2; // cancel unhighlights 6 again
        EXPECT_EQ(calls.front(), "view 1");
        EXPECT_EQ(nowScreen, 0) << "the live view went off screen again";
        // The last highlight belongs to button 7 in both rounds: off after OK, on after cancel.
        EXPECT_EQ(calls.back(), c.button == 6 ? "hilite 7 0" : "hilite 7 1");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), ok), okCount);
        EXPECT_EQ(input::inputState().shownCursor(), 0);
        // The press on the button has been taken out of the input state, so it cannot act as a
        // click on whatever comes next.
        EXPECT_FALSE(input::inputState().hasButtonEvent());
    }
}

} // namespace
} // namespace q7n::test
