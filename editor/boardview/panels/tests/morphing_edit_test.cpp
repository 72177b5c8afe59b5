// The morphing edit on the simulated stage: the operator drives the stage to a feature, memorises
// it, drives to where the feature lies on the new board and presses the corner's button, four
// times; OK carries the program's move points over. The objects' overlay on the live picture
// follows the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "camera/live_view_step.h"
#include "editor/boardview/morphing.h"
#include "editor/boardview/panels/morphing_edit.h"
#include "editor/boardview/tests/pixel_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/stage_sim.h"
#include "ui/text_windows.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Used for both the travel preference and the start of the simulated stage, so that the two cannot
// drift apart.
constexpr long kMorphTravelX = 45000;
// The Mac's virtual key code of the left Option key.
constexpr int kOptionKey = 58;

// The adjustment's window: it only says that it was run.
class CountingAdjustView : public machine::AutoAdjustMovePointView {
public:
    void changed() override {}
    // Returns at once instead of looping, so the test does not block; runs shows that the
    // adjustment was reached.
    int runModal() override {
        ++runs;
        return 2;
    }
    void endModal(int) override {}
    void orderOut() override {}
    int runs = 0;
};

// Gives each test a simulated stage, a live picture of its own and an unchanged program. The
// dialog is driven through HandleItemHit, without mouse events, so items that look inactive can be
// pressed too.
class MorphingOnStage : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        model::resetProgramState();
        // The program's idea of the position is global and has to be reset for each new stage.
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(kMorphTravelX));
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 500);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{kMorphTravelX, 0});
        savedWorld = gWorld;
        // The live picture is swapped for the test's world and put back in TearDown.
        gWorld = live.w;
        // Cleared so that a later 1 can only come from the test's own steps.
        upeddata = 0;
    }
    void TearDown() override {
        // A test may end with its dialog open; deleting null does nothing after OK or Cancel. The
        // dialog and the overlay go before the world is put back.
        delete gMorphingEdit;
        clearBlendPicture();
        gWorld = savedWorld;
        // Keeps a held Option key from leaking into the next test when one stops halfway.
        input::inputState().allReleased();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }

    // The reference is valid only until press() deletes the dialog, so it must not be used after
    // an OK or Cancel that closes.
    static MorphingEdit& opened() {
        doMorphingEdit();
        EXPECT_NE(gMorphingEdit, nullptr);
        return *gMorphingEdit;
    }
    // A control's hilite of 0 means active.
    static bool active(short item) {
        return getItemControlHandle(gMorphingEdit->dialog(), item)->hilite == 0;
    }
    static bool ticked(short item) { return getHiliteCheckBox(gMorphingEdit->dialog(), item) != 0; }
    // Presses an item as a click would: a dialog that asks to close goes.
    static void press(short item) {
        // Takes the place of the dialog's event loop: HandleItemHit only says that it wants to
        // close, and the deletion happens here.
        MorphingEdit* d = gMorphingEdit;
        if (d->HandleItemHit(item)) delete d;
    }
    // Memorise at one stage position, set the corner at another.
    void corner(short item, LongPoint was, LongPoint now) {
        // A failed ASSERT leaves only this helper, not the test calling it.
        ASSERT_TRUE(Aptp(was.h, was.v));
        press(kMorphMemorise);
        ASSERT_TRUE(Aptp(now.h, now.v));
        press(item);
    }
    static OBJ** placed(long x, long y) {
        // The rectangle is the same for each object; the tests differ only in the move point,
        // where -1, -1 stands for none.
        OBJ** o = newObj();
        (**o).rect = Rect{100, 100, 140, 160};
        (**o).moveX = SInt32(x);
        (**o).moveY = SInt32(y);
        return o;
    }
    static LongPoint movePoint(OBJ** o) { return {(**o).moveX, (**o).moveY}; }

    std::unique_ptr<sim::SimStage> stage;
    PixelWorld live{Rect{0, 0, 240, 320}};
    GWorldPtr savedWorld = nullptr;
    // Restores the adjustment hooks, since one test points them at a local object.
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped savedAdjust;
};

TEST_F(MorphingOnStage, CornersNeedAFreshReferenceAndOKWaitsForAllFour) {
    ASSERT_TRUE(Aptp(1200, 900));
    MorphingEdit& d = opened();
    EXPECT_EQ(d.reference().h, 1200);
    EXPECT_EQ(d.reference().v, 900);
    // A second request while the dialog is open must leave the same object in place.
    doMorphingEdit();
    EXPECT_EQ(gMorphingEdit, &d) << "one dialog at a time";
    for (short item : {kMorphTopLeft, kMorphTopRight, kMorphBottomRight, kMorphBottomLeft})
        EXPECT_FALSE(active(item)) << item;
    EXPECT_FALSE(active(kMorphOK));
    // A corner pressed without a reference takes nothing.
    press(kMorphTopLeft);
    EXPECT_FALSE(ticked(kMorphTopLeft));

    ASSERT_TRUE(Aptp(1000, 1000));
    press(kMorphMemorise);
    EXPECT_TRUE(d.referenceSet());
    EXPECT_NE(getSynthesizeStat(), 0) << "the objects lie over the live picture";
    EXPECT_TRUE(active(kMorphTopLeft));
    ASSERT_TRUE(Aptp(1100, 1050));
    press(kMorphTopLeft);
    EXPECT_TRUE(ticked(kMorphTopLeft));
    // Setting the corner uses up the reference: the overlay goes and the next corner button is
    // inactive again.
    EXPECT_EQ(getSynthesizeStat(), 0);
    EXPECT_FALSE(active(kMorphTopRight)) << "the next corner needs its own reference";
    EXPECT_EQ(d.before()[kMorphTL].h, 1000);
    EXPECT_EQ(d.after()[kMorphTL].h, 1100);
    EXPECT_EQ(d.after()[kMorphTL].v, 1050);

    corner(kMorphTopRight, {5000, 1000}, {5100, 1050});
    corner(kMorphBottomRight, {5000, 4000}, {5100, 4050});
    EXPECT_FALSE(active(kMorphOK));
    OBJ** o = placed(3000, 2000);
    // The button is inactive but pressed all the same, so the dialog itself has to refuse; d stays
    // valid because nothing was deleted.
    press(kMorphOK);
    ASSERT_EQ(gMorphingEdit, &d) << "OK with three corners does nothing";
    EXPECT_EQ((**o).moveX, 3000);
    corner(kMorphBottomLeft, {1000, 4000}, {1100, 4050});
    EXPECT_TRUE(active(kMorphOK));
    // A corner set again keeps the last pair.
    corner(kMorphBottomLeft, {1000, 4000}, {1120, 4060});
    // The second pair replaces the first, 1120 instead of 1100, and the corner counts once.
    EXPECT_EQ(d.after()[kMorphBL].h, 1120);
    EXPECT_EQ(d.after()[kMorphBL].v, 4060);
    // The corners go to the remapping in grid order, bottom right last.
    EXPECT_EQ(d.before()[kMorphBR].h, 5000);
    EXPECT_EQ(d.before()[kMorphBR].v, 4000);
}

TEST_F(MorphingOnStage, OKCarriesTheMovePointsInsideTheCornersOver) {
    struct Placed {
        const char* what;
        LongPoint at;
        bool moves;
    };
    // The right edge lies at 5000: the point 8 beyond it still moves and the one 30 beyond does
    // not, so the cases hold the growth between these two.
    const Placed cases[] = {
        {"inside", {3000, 2500}, true},
        {"on a corner", {5000, 1000}, true},
        {"just outside the right edge, within the growth", {5008, 2000}, true},
        {"beyond the growth", {5030, 2000}, false},
        {"far outside", {9000, 9000}, false},
        {"without a move point", {-1, -1}, false},
    };
    // Runs parallel to cases, so index i names both the object and its expectation.
    std::vector<OBJ**> objects;
    for (const Placed& c : cases) objects.push_back(placed(c.at.h, c.at.v));

    opened();
    // The new board lies 300 further right and 200 further down.
    corner(kMorphTopLeft, {1000, 1000}, {1300, 1200});
    corner(kMorphTopRight, {5000, 1000}, {5300, 1200});
    corner(kMorphBottomRight, {5000, 4000}, {5300, 4200});
    corner(kMorphBottomLeft, {1000, 4000}, {1300, 4200});
    press(kMorphOK);
    EXPECT_EQ(gMorphingEdit, nullptr) << "OK closes";
    EXPECT_EQ(getSynthesizeStat(), 0);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const LongPoint now = movePoint(objects[i]);
        if (cases[i].moves) {
            // Allows one unit for rounding: 3000, 2500 should arrive at 3300, 2700, give or take
            // 1. Objects that stay are compared exactly.
            EXPECT_LE(std::labs(long(now.h) - (cases[i].at.h + 300)), 1) << now.h;
            EXPECT_LE(std::labs(long(now.v) - (cases[i].at.v + 200)), 1) << now.v;
        } else {
            EXPECT_EQ(now.h, cases[i].at.h);
            EXPECT_EQ(now.v, cases[i].at.v);
        }
    }
    EXPECT_EQ(upeddata, 1) << "the program counts as changed";
}

// With a corner at 0, 0 the marker -1, -1 lies just outside the quadrilateral, well within the
// growth. Judged by place alone it would end near 299, 199, so it has to be recognised as no move
// point; the object really at 0, 0 still moves to 300, 200.
TEST_F(MorphingOnStage, AnObjectWithoutAFieldGetsNoneFromCornersAboutTheOrigin) {
    OBJ** unplaced = placed(-1, -1);
    OBJ** near = placed(0, 0);
    opened();
    corner(kMorphTopLeft, {0, 0}, {300, 200});
    corner(kMorphTopRight, {4000, 0}, {4300, 200});
    corner(kMorphBottomRight, {4000, 3000}, {4300, 3200});
    corner(kMorphBottomLeft, {0, 3000}, {300, 3200});
    press(kMorphOK);
    EXPECT_EQ((**unplaced).moveX, -1);
    EXPECT_EQ((**unplaced).moveY, -1);
    EXPECT_LE(std::labs(long((**near).moveX) - 300), 1);
    EXPECT_LE(std::labs(long((**near).moveY) - 200), 1);
}

TEST_F(MorphingOnStage, CancelLeavesTheProgram) {
    OBJ** o = placed(3000, 2500);
    opened();
    // One finished corner and a second reference still pending, so Cancel meets a half-done edit
    // with the overlay showing.
    corner(kMorphTopLeft, {1000, 1000}, {1300, 1200});
    ASSERT_TRUE(Aptp(2000, 2000));
    press(kMorphMemorise);
    EXPECT_NE(getSynthesizeStat(), 0);
    // The instructions open once, and go with the dialog.
    press(kMorphInstructions);
    ui::CInstructions* instructions = ui::openedInstruction;
    ASSERT_NE(instructions, nullptr);
    press(kMorphInstructions);
    // The same pointer shows that the second press opened no further window.
    EXPECT_EQ(ui::openedInstruction, instructions);
    press(kMorphCancel);
    EXPECT_EQ(gMorphingEdit, nullptr);
    EXPECT_EQ(ui::openedInstruction, nullptr);
    EXPECT_EQ(getSynthesizeStat(), 0);
    EXPECT_EQ((**o).moveX, 3000);
    EXPECT_EQ(upeddata, 0);
}

TEST_F(MorphingOnStage, OptionOpensTheAutomaticAdjustmentInstead) {
    CountingAdjustView view;
    // The hook hands out a local object, which is good only while this test runs.
    machine::autoAdjustHooks().window = [&view]() -> machine::AutoAdjustMovePointView* { return &view; };
    input::inputState().keyPressed(kOptionKey);
    doMorphingEdit();
    EXPECT_EQ(view.runs, 1);
    EXPECT_EQ(gMorphingEdit, nullptr);
    input::inputState().keyReleased(kOptionKey);
    doMorphingEdit();
    // Still 1 after the key is released: the second call took the other branch and opened the
    // dialog.
    EXPECT_EQ(view.runs, 1);
    EXPECT_NE(gMorphingEdit, nullptr);
}

} // namespace
} // namespace q7n::test
