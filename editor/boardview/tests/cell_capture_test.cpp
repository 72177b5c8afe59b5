// Camera cells on generated programs, the move point of a new object, and the lighting-world switch
// on a fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "camera/cell_optimize.h"
#include "camera/doal_window.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_position.h"
#include "inspection/markers/position_aid.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/lighting_state.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Resolution 500: one pixel of the unzoomed picture is 2 board units.
constexpr LongPoint kCellPoint{10000, 10000};

class CellTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        gWorld = nullptr;
        gVDWorld = nullptr;
    }
    // An object of the current side with a frame, a move point and flags; numbered by its stamp.
    OBJ** object(Rect frame, LongPoint move, UInt32 flags = kObjFlagActiveCell) {
        OBJ** o = newObj();
        (**o).rect = frame;
        (**o).moveX = move.h;
        (**o).moveY = move.v;
        (**o).flags = flags;
        (**o).stampNo = SInt16(++made);
        return o;
    }
    // The object of the side with a stamp number (undo exchanges records with their copies).
    static OBJ** byNumber(SInt16 n) {
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if ((**o).stampNo == n) return o;
        return nullptr;
    }
    static bool sameRect(const Rect& a, const Rect& b) {
        return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
    }

    int made = 0;
    hooks::Hooks<CellCaptureHooks>::Scoped cellScope;
    ScopedValue<GWorldPtr> world{gWorld, nullptr};
    ScopedValue<GWorldPtr> vdWorld{gVDWorld, nullptr};
};

TEST_F(CellTest, ObjectsAlreadySharingAMovePointStayAsTheyAre) {
    OBJ** a = object({100, 100, 150, 150}, kCellPoint);
    OBJ** b = object({300, 400, 350, 450}, kCellPoint);
    EXPECT_EQ(ArrangeCell(true), 0);
    EXPECT_TRUE(sameRect((**a).rect, {100, 100, 150, 150}));
    EXPECT_TRUE(sameRect((**b).rect, {300, 400, 350, 450}));
}

// The second object's move point lies 100 pixels right and down of the cell's (200 units each
// way): shifted into the cell its frame moves 100 pixels up and left, and it joins the cell only
// when the shifted frame lies inside the TV frame (0, 0, 480, 640) inset as its settings say.
TEST_F(CellTest, AnObjectJoinsTheCellOnlyInsideTheInsetField) {
    struct Case {
        const char* what;
        UInt16 marginWord;
        SInt32 percentW, percentH; // 0: the percentage switch off
        Rect frame;
        bool joins;
    };
    const Case cases[] = {
        {"word 0 insets 8: on the border", 0, 0, 0, {108, 108, 158, 158}, true},
        {"word 0: one pixel above the border", 0, 0, 0, {107, 108, 157, 158}, false},
        {"word 0: one pixel left of the border", 0, 0, 0, {108, 107, 158, 157}, false},
        {"word 0: right edge on the border", 0, 0, 0, {300, 582, 330, 732}, true},
        {"word 0: right edge one pixel beyond", 0, 0, 0, {300, 583, 330, 733}, false},
        {"word 0x0005 insets 5 across and 0 down", 5, 0, 0, {100, 105, 150, 155}, true},
        {"word 0x0005: one pixel left of the border", 5, 0, 0, {100, 104, 150, 154}, false},
        {"word 0x0005: one pixel above the frame", 5, 0, 0, {99, 105, 149, 155}, false},
        // 90 % of 640 leaves 64, 80 % of 480 leaves 96; an unzoomed object takes half of each.
        {"percentages: on the border", 0, 90, 80, {148, 132, 198, 182}, true},
        {"percentages: one pixel left of it", 0, 90, 80, {148, 131, 198, 181}, false},
        {"percentages add the margins", 0x0402, 90, 80, {150, 133, 200, 183}, true},
        {"percentages add the margins: beyond", 0x0402, 90, 80, {149, 133, 199, 183}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        made = 0;
        prefs::write<SInt32>(kPrefCellsByPercent, c.percentW != 0);
        prefs::write<SInt32>(kPrefUsableTvWidth, c.percentW);
        prefs::write<SInt32>(kPrefUsableTvHeight, c.percentH);
        // The cell's own object would not fit the second object's field.
        object({400, 100, 450, 150}, kCellPoint);
        OBJ** b = object(c.frame, {kCellPoint.h + 200, kCellPoint.v + 200});
        (**b).searchMargins = c.marginWord;
        EXPECT_EQ(ArrangeCell(false), c.joins ? 1 : 0);
        Rect expected = c.frame;
        if (c.joins) OffsetRect(&expected, -100, -100);
        EXPECT_TRUE(sameRect((**b).rect, expected));
        EXPECT_EQ(long((**b).moveX), c.joins ? kCellPoint.h : kCellPoint.h + 200);
        EXPECT_EQ(long((**b).moveY), c.joins ? kCellPoint.v : kCellPoint.v + 200);
    }
}

TEST_F(CellTest, AGroupThatFitsMovesWholeWithMembersOutsideTheActiveCell) {
    object({100, 100, 150, 150}, kCellPoint);
    const LongPoint other{kCellPoint.h + 200, kCellPoint.v + 200};
    OBJ** b1 = object({200, 200, 230, 230}, other);
    OBJ** b2 = object({240, 250, 260, 290}, other, 0); // not in the active cell
    for (OBJ** m : {b1, b2}) (**m).groupNo = 3;
    EXPECT_EQ(ArrangeCell(false), 2);
    EXPECT_TRUE(sameRect((**b1).rect, {100, 100, 130, 130}));
    EXPECT_TRUE(sameRect((**b2).rect, {140, 150, 160, 190}));
    for (OBJ** m : {b1, b2}) {
        EXPECT_EQ(long((**m).moveX), kCellPoint.h);
        EXPECT_EQ(long((**m).moveY), kCellPoint.v);
    }
}

TEST_F(CellTest, AGroupThatDoesNotFitStaysWhole) {
    object({100, 100, 150, 150}, kCellPoint);
    const LongPoint other{kCellPoint.h + 200, kCellPoint.v + 200};
    OBJ** b1 = object({200, 200, 230, 230}, other);
    OBJ** b2 = object({200, 750, 230, 760}, other, 0); // drags the group's rectangle out
    for (OBJ** m : {b1, b2}) (**m).groupNo = 3;
    EXPECT_EQ(ArrangeCell(false), 0);
    EXPECT_TRUE(sameRect((**b1).rect, {200, 200, 230, 230}));
    EXPECT_EQ(long((**b2).moveX), other.h);
}

TEST_F(CellTest, AFailedUndoCopyGivesMinusOneAndEveryObjectBack) {
    ScopedValue<UInt8> undoOn{undoswitch, 1};
    long calls = 0;
    const std::int64_t plenty = std::int64_t(1) << 40;
    object({100, 100, 150, 150}, kCellPoint);
    const LongPoint other{kCellPoint.h + 200, kCellPoint.v + 200};
    object({200, 200, 230, 230}, other);
    object({300, 300, 330, 330}, other);
    // The first undo copy gets its memory, the second is refused.
    q7n::memory::setMemorySource([&] {
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        const std::int64_t f = ++calls == 2 ? 0 : plenty;
        return std::optional<q7n::memory::ProcessMemory>(
            q7n::memory::ProcessMemory{std::uint64_t(kBudget - f), std::uint64_t(kBudget - f)});
    });
    EXPECT_EQ(ArrangeCell(true), -1);
    EXPECT_GT(calls, 1) << "a second copy was asked for";
    setFreeMemory(plenty);
    const Rect frames[] = {{100, 100, 150, 150}, {200, 200, 230, 230}, {300, 300, 330, 330}};
    const LongPoint moves[] = {kCellPoint, other, other};
    for (SInt16 n = 1; n <= 3; ++n) {
        OBJ** o = byNumber(n);
        ASSERT_NE(o, nullptr) << n;
        EXPECT_TRUE(sameRect((**o).rect, frames[n - 1])) << n;
        EXPECT_EQ(long((**o).moveX), moves[n - 1].h) << n;
        EXPECT_EQ(long((**o).moveY), moves[n - 1].v) << n;
    }
    EXPECT_EQ(countObj(kSideA), 3);
}

// The optimiser as the application wires it: the board view's conversions and moves, the
// inspection run's board positions. The active cell's objects, taught in fields of their own, end
// in one field and keep their board positions; the object outside the cell and the marker stay;
// one undo gives everything back.
TEST_F(CellTest, TheOptimiserGathersTheActiveCellWithUndo) {
    ScopedValue<UInt8> undoOn{undoswitch, 1};
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    hooks::Hooks<model::GroupHooks>::Scoped groupScope;
    hooks::Hooks<camera::CellOptimizeHooks>::Scoped optimiseScope;
    hooks::Hooks<numeric::ImageDebugHooks>::Scoped debugScope;
    ScopedLiveView zoomScope{tv};
    auto& dup = model::dupHooks();
    dup.setMovePoint = [](OBJ** o, long x, long y) { SetMovePoint(o, x, y); };
    model::groupHooks().offsetObj = [](OBJ** o, long dh, long dv) { OffsetObj(o, dh, dv); };
    numeric::imageDebugHooks().getObjRealLongPoint = [](OBJ** o) { return ::getObjRealLongPoint(o); };
    auto& cells = camera::cellOptimizeHooks();
    cells.getRealLongPoint = [](LongPoint cell, const Rect* r, unsigned char zoomed) {
        return ::getRealLongPoint(cell, r, zoomed);
    };

    const LongPoint other{kCellPoint.h + 200, kCellPoint.v};
    OBJ** in = object({220, 300, 240, 320}, kCellPoint);
    OBJ** in2 = object({230, 230, 250, 250}, other);
    OBJ** out = object({100, 100, 150, 150}, kCellPoint, 0);
    OBJ** marker = object({100, 100, 150, 150}, kCellPoint);
    (**marker).kind = -1;
    const LongPoint at = ::getObjRealLongPoint(in), at2 = ::getObjRealLongPoint(in2);

    EXPECT_EQ(ArrangeCell2(true), 2);
    EXPECT_EQ(long((**in).moveX), long((**in2).moveX));
    EXPECT_EQ(long((**in).moveY), long((**in2).moveY));
    for (auto [o, p] : {std::pair{in, at}, std::pair{in2, at2}}) {
        const LongPoint now = ::getObjRealLongPoint(o);
        EXPECT_EQ(now.h, p.h);
        EXPECT_EQ(now.v, p.v);
        EXPECT_FALSE((**o).flags & kObjFlagNG);
    }
    EXPECT_TRUE(sameRect((**out).rect, {100, 100, 150, 150}));
    EXPECT_EQ(long((**marker).moveX), kCellPoint.h);
    EXPECT_EQ(long((**out).moveX), kCellPoint.h);

    doUnDo();
    EXPECT_EQ(long(byNumber(1)[0]->moveX), kCellPoint.h);
    EXPECT_TRUE(sameRect(byNumber(1)[0]->rect, {220, 300, 240, 320}));
    EXPECT_EQ(long(byNumber(2)[0]->moveX), other.h);
}

TEST_F(CellTest, ANewObjectSnapsToANeighbouringFieldWithinFortyNineUnits) {
    const LongPoint stage{5000, 7000};
    setRealPos(stage);
    struct Case {
        long dx, dy;
        bool snaps;
    };
    const Case cases[] = {{49, 49, true}, {-49, -49, true}, {50, 0, false}, {0, -50, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        model::resetProgramState();
        // The first object of the field at the stage has no move point: the stage position counts.
        object({0, 0, 10, 10}, {-1, -1}, kObjFlagOnStageField);
        object({0, 0, 10, 10}, {SInt32(stage.h + c.dx + 1), SInt32(stage.v + c.dy)}, 0);
        const LongPoint near{SInt32(stage.h + c.dx), SInt32(stage.v + c.dy)};
        object({0, 0, 10, 10}, near, kObjFlagNeighbourField);
        const LongPoint p = GetNearMovePoint();
        EXPECT_EQ(p.h, c.snaps ? near.h : stage.h);
        EXPECT_EQ(p.v, c.snaps ? near.v : stage.v);
    }
}

TEST_F(CellTest, TheFirstObjectOfTheFieldGivesItsMovePoint) {
    setRealPos({5000, 7000});
    object({0, 0, 10, 10}, {1234, 5678}, kObjFlagOnStageField);
    object({0, 0, 10, 10}, {999, 999}, kObjFlagOnStageField);
    const LongPoint p = GetNearMovePoint();
    EXPECT_EQ(p.h, 1234);
    EXPECT_EQ(p.v, 5678);
}

TEST_F(CellTest, FitAidPosoitionTakesTheFirstExactCandidateOrNone) {
    setRealPos({100, 100});
    // The measured master marker moves every point of the side by (+2, -1).
    AidParam offset{};
    offset.word0 = 1;
    offset.longs2[0] = 2;
    offset.longs2[1] = -1;
    ScopedValue<AidParam> aid{mainAid[markers::aidSide()], offset};
    LongPoint p{97, 102};
    FitAidPosoition(&p, 3);
    EXPECT_EQ(p.h, 98);
    EXPECT_EQ(p.v, 101);
    LongPoint far{90, 101};
    FitAidPosoition(&far, 3);
    EXPECT_EQ(far.h, 90);
    EXPECT_EQ(far.v, 101);
}

// ---- the lighting world on a fake clock ---------------------------------------------------

class LightingTest : public CellTest {
protected:
    FakeClock clock;
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<UInt8> wants{gWantsWorld, 0};
    ScopedValue<SInt32> doalFlipFlop{gDOAL_FF_Stat, 0};
    ScopedValue<SInt32> doalLamp{gDOAL_Stat, 0};
    ScopedValue<SInt32> whiteLamp{gWLED_Stat, 0};
};

TEST_F(LightingTest, TheLightingWorldSwitchIsThrottledAndFollowsTheObject) {
    OBJ** lit = object({0, 0, 10, 10}, kCellPoint, 0);
    (**lit).worldNo = 3;
    OBJ** donut = object({0, 0, 10, 10}, kCellPoint, 0);
    (**donut).kind = kKindDONUT;
    (**donut).worldNo = 5;
    const Point where{0, 0};
    clock.advanceMicros(1'000'000);
    EXPECT_EQ(SwitchWorld(lit, where), 1);
    EXPECT_EQ(gWantsWorld, 3);
    EXPECT_EQ(gDOAL_FF_Stat, 1) << "the DOAL lights are on";
    clock.advanceMicros(30 * 16'667); // 30 ticks: not yet
    EXPECT_EQ(SwitchWorld(nullptr, where), 0);
    EXPECT_EQ(gWantsWorld, 3) << "throttled: the lights stay";
    clock.advanceMicros(16'667);
    EXPECT_EQ(SwitchWorld(lit, where), 3) << "the wanted world is kept";
    EXPECT_EQ(gDOAL_FF_Stat, 1);
    clock.advanceMicros(1'000'000);
    EXPECT_EQ(SwitchWorld(donut, where), 1) << "a doughnut counts as world 0";
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(gDOAL_FF_Stat, 0) << "back to white light";
    // No object under the mouse puts a wanted DOAL world out.
    gWantsWorld = 4;
    gDOAL_FF_Stat = 1;
    clock.advanceMicros(1'000'000);
    EXPECT_EQ(SwitchWorld(nullptr, where), 0);
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(gDOAL_FF_Stat, 0);
    // States that hold the lighting.
    gWantsWorld = 0;
    // The DOAL window (without its pane here) holds the lighting while it is open.
    camera::newDOALWin(1);
    ASSERT_NE(camera::isOpendDOALWin(), nullptr);
    clock.advanceMicros(1'000'000);
    EXPECT_EQ(SwitchWorld(lit, where), 0);
    EXPECT_EQ(gWantsWorld, 0);
    camera::DOAL_windowClosed();
    EXPECT_EQ(camera::isOpendDOALWin(), nullptr);
    cellHooks().isTempCalibEdit = [] { return true; };
    clock.advanceMicros(1'000'000);
    EXPECT_EQ(SwitchWorld(lit, where), 0);
    gHasDOAL = 0;
    EXPECT_EQ(SwitchWorld(lit, where), 0);
    EXPECT_EQ(gWantsWorld, 0) << "no hold switched";
    EXPECT_EQ(gDOAL_FF_Stat, 0);
}

TEST_F(CellTest, HasNoFinishObjFindsTheFirstObjectStillToInspect) {
    OBJ** hidden = object({0, 0, 10, 10}, kCellPoint, kObjFlagHidden);
    OBJ** skippedBlock = object({0, 0, 10, 10}, kCellPoint, 0);
    (**skippedBlock).blockFlags = 0x4;
    OBJ** done = object({0, 0, 10, 10}, kCellPoint, 0);
    (**done).inspected = 1;
    OBJ** again = object({0, 0, 10, 10}, kCellPoint, kObjFlagInspectAgain);
    (**again).inspected = 1;
    EXPECT_EQ(HasNoFinishObj(), again);
    (**again).flags = 0;
    OBJ** fresh = object({0, 0, 10, 10}, kCellPoint, 0);
    EXPECT_EQ(HasNoFinishObj(), fresh);
    (**fresh).inspected = 1;
    EXPECT_EQ(HasNoFinishObj(), nullptr);
    (void)hidden;
}

} // namespace
} // namespace q7n::test
