// Field by field repositioning on the simulated stage: the stage really moves to each field's
// move point, and a grab double hands the repositioning the picture of the field at which the
// simulated stage stands, in which the board has shifted by a field's own amount.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "editor/boardview/refind.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/pictures.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

constexpr Rect kStageWorld{0, 0, 240, 320};
constexpr long kTravelX = 45000;

class RefindOnStage : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(kTravelX));
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 500);
        // The machine's X runs against the board's: board X 0 stands at the stage's far end.
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{kTravelX, 0});
        ::tvRect = kStageWorld;
        // The machine's live frame has a world of its own.
        savedLiveWorld = gVDWorld;
        gVDWorld = ownLiveWorld.w;
        // The grab double: the picture of the field under the simulated stage.
        machine::autoAdjustHooks().GetTargetWorld = [this](short, long) -> GWorldPtr {
            const sim::StagePoint at = stage->position();
            const std::pair<long, long> board{long(kTravelX - at.x), long(at.y)};
            grabbedAt.push_back(board);
            auto it = fields.find(board);
            return it == fields.end() ? nullptr : it->second->w;
        };
    }
    void TearDown() override {
        gVDWorld = savedLiveWorld;
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }
    // A field whose picture shows the board moved by (dh, dv).
    void field(long x, long y, int dh, int dv) {
        fields[{x, y}] = std::make_unique<PixelWorld>(
            kStageWorld, [=](int h, int v) { return smoothPattern(h - dh, v - dv, unsigned(x + y)); });
    }
    // An object of a field, its picture taken from the unshifted board.
    OBJ** object(long x, long y, Rect frame) {
        PixelWorld board(kStageWorld, [=](int h, int v) { return smoothPattern(h, v, unsigned(x + y)); });
        OBJ** o = newObj();
        (**o).rect = frame;
        (**o).moveX = SInt32(x);
        (**o).moveY = SInt32(y);
        SetHandleSize(Handle(o), objSizeForPictures(1));
        obj::setPicSlot(o, 0, GWorld2PicHandle(board.w, &frame));
        (**o).picNum = 1;
        return o;
    }

    std::unique_ptr<sim::SimStage> stage;
    PixelWorld ownLiveWorld{kStageWorld};
    GWorldPtr savedLiveWorld = nullptr;
    std::map<std::pair<long, long>, std::unique_ptr<PixelWorld>> fields;
    std::vector<std::pair<long, long>> grabbedAt;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedTv;
    q7n::test::ScopedValue<Rect> savedTvTv{::tvRect, ::tvRect};
    hooks::Hooks<BoardViewHooks>::Scoped savedView;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped savedAdjust;
};

Rect stageShifted(Rect r, int dh, int dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

TEST_F(RefindOnStage, EveryFieldIsVisitedAndItsObjectsMovedOntoTheirParts) {
    field(2000, 1500, 7, -4);
    field(2600, 1500, -5, 6);
    const Rect a{60, 80, 110, 150}, b{140, 170, 190, 230}, c{90, 120, 150, 180};
    OBJ** first = object(2000, 1500, a);
    OBJ** unplaced = object(0, 0, b);
    OBJ** second = object(2600, 1500, c);
    OBJ** alsoFirst = object(2000, 1500, b);

    ASSERT_TRUE(RepositionObjsFullAuto());
    EXPECT_EQ((**first).rect, stageShifted(a, 7, -4));
    EXPECT_EQ((**alsoFirst).rect, stageShifted(b, 7, -4));
    EXPECT_EQ((**second).rect, stageShifted(c, -5, 6));
    EXPECT_EQ((**unplaced).rect, b) << "an object without a move point is never searched";
    EXPECT_EQ(grabbedAt, (std::vector<std::pair<long, long>>{{2000, 1500}, {2000, 1500}, {2600, 1500}}));
    EXPECT_EQ(stage->position().x, kTravelX - 2600);
    for (OBJ** o : {first, unplaced, second, alsoFirst}) EXPECT_FALSE((**o).flags & kObjFlagSelected);
}

TEST_F(RefindOnStage, AFieldThatCannotBeSearchedEndsTheRun) {
    field(2000, 1500, 7, -4);
    const Rect a{60, 80, 110, 150};
    OBJ** first = object(2000, 1500, a);
    OBJ** noPicture = object(3000, 1500, a); // no world is grabbed there
    OBJ** later = object(3500, 1500, a);
    field(3500, 1500, 3, 3);

    EXPECT_FALSE(RepositionObjsFullAuto());
    EXPECT_EQ((**first).rect, stageShifted(a, 7, -4));
    EXPECT_EQ((**noPicture).rect, a);
    EXPECT_EQ((**later).rect, a) << "nothing after the failed field";
    EXPECT_EQ(stage->position().x, kTravelX - 3000);
}

} // namespace
} // namespace q7n::test
