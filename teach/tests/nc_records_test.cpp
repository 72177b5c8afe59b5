// NC record operations on record handles, the join step's turns of the NC objects, and the stage
// walk of the live view on the simulated controller board.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/move_areas.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/view_navigation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/editor_port.h"
#include "inspection/marking/bad_marking.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/stage_sim.h"
#include "teach/nc_data.h"
#include "teach/nc_hooks.h"
#include "teach/nc_pos_edit.h"
#include "teach/nc_records.h"
#include "teach/teach_hooks.h"
#include "teach/teach_registration.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// The record operations tested here look at coordinates and the selection state, so that is all a
// case gives. State 1 means selected; 2 and 3 mark other kinds of points.
struct Rec {
    SInt32 x, y;
    UInt8 selState = 0;
};

// The caller owns the returned handle and disposes it. An empty list gives a handle of size 0,
// which is a different case from a null handle, and both are tested.
Handle recordsOf(const std::vector<Rec>& recs) {
    Handle h = NewHandleClear(Size(recs.size() * kNCFormatSize));
    for (std::size_t i = 0; i < recs.size(); ++i) {
        NCFormat& r = *ncRecord(h, long(i));
        r.x = recs[i].x;
        r.y = recs[i].y;
        r.selState = recs[i].selState;
    }
    return h;
}

// The limits form the rectangle before any record has been taken in: left and top at the largest
// value, right and bottom at the smallest. It comes back unchanged when no record counts, so
// callers can recognise it by left being greater than right.
constexpr SInt32 kMax = std::numeric_limits<SInt32>::max();
constexpr SInt32 kMin = std::numeric_limits<SInt32>::min();

TEST(NCRecordOperations, TheRectangleOfTheNonEmptyRecords) {
    struct Case {
        const char* what;
        std::vector<Rec> recs;
        bool negate;
        LongRect want;
    };
    // Negating swaps the sign of both axes, so (-1200, 3400) becomes (1200, -3400). The smallest
    // 32-bit value has no positive counterpart, and its negation must come out as the largest
    // value instead of overflowing.
    const std::vector<Case> cases = {
        {"negated", {{-1200, 3400}}, true, {1200, -3400, 1200, -3400}},
        {"as stored", {{-1200, 3400}}, false, {-1200, 3400, -1200, 3400}},
        {"empty records do not count",
         {{-1200, 3400}, {0, 0}, {-200, 5000}},
         false,
         {-1200, 3400, -200, 5000}},
        {"only empty records", {{0, 0}, {0, 0}}, false, {kMax, kMax, kMin, kMin}},
        {"no records", {}, true, {kMax, kMax, kMin, kMin}},
        {"the most negative coordinate negated stays in range", {{kMin, 5}}, true, {kMax, -5, kMax, -5}},
    };
    for (const Case& c : cases) {
        Handle h = recordsOf(c.recs);
        // Filled with other values beforehand, so a rectangle that was not written would fail the
        // comparison.
        LongRect r{1, 2, 3, 4};
        getNCRect(h, &r, c.negate);
        EXPECT_EQ(r.left, c.want.left) << c.what;
        EXPECT_EQ(r.top, c.want.top) << c.what;
        EXPECT_EQ(r.right, c.want.right) << c.what;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
        DisposeHandle(h);
    }
    LongRect r{};
    getNCRect(nullptr, &r, false);
    EXPECT_EQ(r.left, kMax);
}

TEST(NCRecordOperations, OnlyState1IsSelected) {
    struct Case {
        std::vector<UInt8> states;
        long want;
    };
    // The answer is the index of the first selected record, here 2 although record 3 is selected
    // too, and -1 when there is none.
    const std::vector<Case> cases = {
        {{0, 2, 3}, -1}, // origin and centre-correction points are not selected
        {{2, 3, 1, 1}, 2},
        {{}, -1},
    };
    for (const Case& c : cases) {
        std::vector<Rec> recs;
        for (UInt8 s : c.states) recs.push_back({1, 1, s});
        Handle h = recordsOf(recs);
        EXPECT_EQ(getSelectNCdata(h), c.want);
        DisposeHandle(h);
    }
    // A handle holding less than one record holds none.
    Handle part = NewHandleClear(Size(kNCFormatSize) - 1);
    (*part)[0] = 1;
    EXPECT_EQ(getSelectNCdata(part), -1);
    DisposeHandle(part);
    EXPECT_EQ(getSelectNCdata(nullptr), -1);
}

TEST(NCRecordOperations, TheSelectedRecordLandsOnTheStageAndEmptyRecordsStay) {
    // The stage position is a global shared with other tests, so it is kept here and put back at
    // the end.
    const LongPoint saved = getRealPos();
    setRealPos({3000, 4000});
    Handle h = recordsOf({{-1500, 2500}, {-1000, 2000, 1}, {0, 0}});
    // The shift is the stage position less the selected record: 3000 + 1000 = 4000 in X and 4000 -
    // 2000 = 2000 in Y. The first record thus goes from (-1500, 2500) to (2500, 4500). The empty
    // record must stay (0, 0), or it would turn into a part.
    offsetSelectNCdata(h);
    EXPECT_EQ(ncRecord(h, 0)->x, 2500);
    EXPECT_EQ(ncRecord(h, 0)->y, 4500);
    EXPECT_EQ(ncRecord(h, 1)->x, 3000);
    EXPECT_EQ(ncRecord(h, 1)->y, 4000);
    EXPECT_EQ(ncRecord(h, 2)->x, 0);
    EXPECT_EQ(ncRecord(h, 2)->y, 0);
    DisposeHandle(h);

    // State 2 is not a selection, so there is no reference record to work out a shift from.
    Handle none = recordsOf({{-1500, 2500, 2}});
    offsetSelectNCdata(none);
    EXPECT_EQ(ncRecord(none, 0)->x, -1500) << "nothing without a selected record";
    DisposeHandle(none);
    setRealPos(saved);
}

TEST(NCRecordOperations, TheGerberReadersEditGoesThroughThePositionWindow) {
    hooks::Hooks<TeachHooks>::Scoped saved;
    Handle h = recordsOf({{-1, 1}});
    // The form is passed both ways: the window sees the value given here, and the window's answer
    // replaces it. An answer of 0 makes the edit return false.
    short form = 2;
    EXPECT_FALSE(doEditNCdata(nullptr, h, &form, 0));
    EXPECT_EQ(form, 0) << "no window: cancelled";

    Handle seen = nullptr;
    short seenForm = -1;
    teachHooks().open_NCPosEdit_Win = [&](Handle records) {
        seen = records;
        // Read inside the hook, because the global has to be set before the window opens.
        seenForm = gNCPosEdit_Win_form;
        return short(3);
    };
    form = 2;
    EXPECT_TRUE(doEditNCdata(nullptr, h, &form, 0));
    EXPECT_EQ(seen, h);
    EXPECT_EQ(seenForm, 2);
    EXPECT_EQ(form, 3);
    DisposeHandle(h);
}

using NCJoinTurns = StoreTest;

TEST_F(NCJoinTurns, NCObjectsAtAQuarterTurnTurnTheOtherWay) {
    struct Case {
        SInt16 angle;
        bool ncObject;
        SInt16 want;
    };
    // An NC object at a quarter turn ends at 360 less its angle, brought into 0..359: 90 gives
    // 270, and -270, which is the same turn as 90, gives 270 too. Turns of 0 and 180 are their own
    // opposites, and the last case shows an ordinary object left alone.
    const std::vector<Case> cases = {
        {90, true, 270}, {-270, true, 270}, {270, true, 90}, {-90, true, 90},
        {0, true, 0},    {180, true, 180},  {90, false, 90},
    };
    std::vector<OBJ**> objs;
    for (const Case& c : cases) {
        OBJ** o = newObj();
        ASSERT_NE(o, nullptr);
        (**o).rollAngle = c.angle;
        if (c.ncObject) (**o).flags |= kObjFlagPlacementPoint;
        objs.push_back(o);
    }
    // The turns are made even though the join itself answers 0, so the angles are checked after a
    // join that did not take place.
    EXPECT_EQ(doJointShape(1), 0) << "the join step's own answer (no join without the board view's)";
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ((**objs[i]).rollAngle, cases[i].want) << "case " << i;
}

TEST(NCEditWalkSteps, TheWalkFollowsTheButtonAndReportsEachMove) {
    NCEditWalk walk;
    // The first argument is the answer of the edge walking. A value other than 0 means the press
    // is used up, so the walk ends at once and passes that value on.
    walk.begin(134, true, Point{10, 10});
    EXPECT_EQ(walk.phase(), NCEditWalk::Phase::finished) << "walker took the press";
    EXPECT_EQ(walk.answer(), 134);
    walk.begin(0, false, Point{10, 10});
    EXPECT_EQ(walk.phase(), NCEditWalk::Phase::finished) << "a click already over";

    walk.begin(0, true, Point{10, 10});
    ASSERT_EQ(walk.phase(), NCEditWalk::Phase::walking);
    Point d = walk.step(true, Point{10, 10});
    EXPECT_EQ(d.h, 0);
    EXPECT_EQ(d.v, 0);
    // Point runs v, h, and a step reports the distance from the previous position: 13 - 10 = 3
    // down and 4 - 10 = -6 across.
    d = walk.step(true, Point{13, 4});
    EXPECT_EQ(d.v, 3);
    EXPECT_EQ(d.h, -6);
    d = walk.step(false, Point{50, 50});
    EXPECT_EQ(d.v, 0) << "the release moves nothing";
    EXPECT_EQ(walk.phase(), NCEditWalk::Phase::finished);
    EXPECT_EQ(walk.answer(), 0);
}

// The live view of 640 x 480 at 500 pixels per 10 mm (2 stage units a pixel) on the simulated
// stage; the press lies inside the picture, where the edge walking has nothing to do.
class NCWalkOnSimTest : public BoardSafetyTest {
protected:
    // The view rectangle and the resolution have to be in place before the move areas are worked
    // out. An ASSERT that fails here keeps the test body from running on a stage that did not
    // reach its start.
    void SetUp() override {
        BoardSafetyTest::SetUp();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        // 500 pixels for 10 mm, with 100 stage units to the millimetre, gives 1000 / 500 = 2 units
        // a pixel.
        prefs::write<SInt32>(kPrefResolution, 500);
        prefs::write<SInt32>(kPrefUsableTvWidth, 50);
        prefs::write<SInt32>(kPrefUsableTvHeight, 50);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});
        ::tvRect = Rect{0, 0, 480, 640};
        boardview::calcMoveButtonArea();
        boardview::gDeltaCusMem = 0;
        boardview::gPitchMoved = false;
        gPreviewRect = Rect{};
        // Starts well inside the travel of 45000 by 40000, so the moves of the tests, at most 640
        // units, do not run into its ends.
        ASSERT_TRUE(Aptp(10000, 10000));
    }
    void TearDown() override {
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }

    std::unique_ptr<sim::SimStage> stage;
    ScopedValue<SInt16> redraw{invalTv, 0};
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedTv;
    // Assigns the rectangle to itself; the purpose is to remember it. Members are built before
    // SetUp() runs, so the value kept is the one from before SetUp() overwrites it.
    q7n::test::ScopedValue<Rect> savedTvTv{::tvRect, ::tvRect};
    hooks::Hooks<boardview::MoveAreaHooks>::Scoped savedAreas;
    hooks::Hooks<boardview::NavigationHooks>::Scoped savedNavigation;
};

TEST_F(NCWalkOnSimTest, TheStageFollowsTheMouseWhileTheButtonIsHeld) {
    ScriptedInput input;
    const Point start{240, 320};
    const LongPoint before = getRealPos();
    // The button must be down before the walk is called, since a walk that finds it up ends
    // straight away.
    input::inputState().mouseMoved(start);
    input::inputState().buttonPressed(start);
    // The mouse goes forward and then partly back in v, from 240 to 250 to 245. The stage has to
    // follow the sum of the steps, 25 pixels across and 5 down, or 50 and 10 units.
    input.at(3, [](input::InputFeed& f) { f.mouseMoved(Point{250, 340}); });
    input.at(60, [](input::InputFeed& f) { f.mouseMoved(Point{245, 345}); });
    input.at(200, [](input::InputFeed& f) { f.buttonReleased(Point{245, 345}); });
    // Any cursor other than the arrow will do here, so that the last check shows the walk setting
    // it back.
    setCursor(156);
    EXPECT_EQ(walkRoundForNCEdit(nullptr, start), 0);
    EXPECT_FALSE(input::inputState().button());
    EXPECT_EQ(getRealPos().h - before.h, boardview::pixelToRealZoom(25L));
    EXPECT_EQ(getRealPos().v - before.v, boardview::pixelToRealZoom(5L));
    EXPECT_EQ(boardview::pixelToRealZoom(25L), 50) << "2 stage units a pixel";
    EXPECT_EQ(getCursorType(), 0) << "the arrow after the walk";
}

TEST_F(NCWalkOnSimTest, APressTheEdgeWalkingTakesMovesOnlyByItsPitch) {
    ScriptedInput input;
    // Lies above and to the left of the picture, where the edge walking takes the press.
    const Point topLeft{-5, -5};
    const LongPoint before = getRealPos();
    input::inputState().mouseMoved(topLeft);
    input::inputState().buttonPressed(topLeft);
    // If the walk went on to follow the mouse, this move would add a drag to the distance. No
    // release is scripted, so the call has to come back with the button still down.
    input.at(3, [](input::InputFeed& f) { f.mouseMoved(Point{100, 100}); });
    EXPECT_EQ(walkRoundForNCEdit(nullptr, topLeft), 134);
    // At 2 units a pixel, 640 and 480 units are 320 and 240 pixels, half the picture's width and
    // height.
    EXPECT_EQ(getRealPos().h - before.h, 640) << "one pitch of the edge walking, no drag";
    EXPECT_EQ(getRealPos().v - before.v, 480);
}

TEST(NCTeachRegistration, TheLowerLayersReachTheWalkAndThePositionEdit) {
    // These scopes have to stand before registerTeach(), so that what they keep is the state from
    // before the registration.
    hooks::Hooks<marking::MarkingHooks>::Scoped savedMarking;
    hooks::Hooks<boardview::NCTeachServices>::Scoped savedServices;
    // The registration fills these too; kept from the tests that run after this one.
    hooks::Hooks<boardview::BoardViewHooks>::Scoped savedView;
    hooks::Hooks<markers::EditorPort>::Scoped savedMarkers;
    hooks::Hooks<NCDataHooks>::Scoped savedData;
    registerTeach();
    // Checks that the hooks are filled without calling them, so no window or stage is needed.
    EXPECT_TRUE(marking::markingHooks().walkRoundForNCEdit.isSet());
    EXPECT_TRUE(boardview::ncTeachServices().doEditNCdata.isSet());
}

} // namespace
} // namespace q7n::test
