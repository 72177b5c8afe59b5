// The position aid measured on a drawn board: the camera paints the picture of a board whose two
// round markers lie shifted and turned against their nominal places, as the stage shows them where
// the system's own move (through the aid) has put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/painted_camera.h"
#include "checks/matching/boardview_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

namespace hooks = q7n::hooks;
namespace inspection = q7n::inspection;
namespace markers = q7n::markers;
namespace prefs = q7n::prefs;
namespace test = q7n::test;

constexpr double kPxPerUnit = 0.5; // resolution 500 pixels per cm, 1,000 stage units
constexpr Rect kView{0, 0, 480, 640};
constexpr double kTurn = 0.25 * M_PI / 180;
constexpr double kShiftX = 37, kShiftY = -22; // 0.37 mm, -0.22 mm
const LongPoint kMaster{12000, 9000}, kSecond{32000, 9000};

// Where a nominal board point truly lies: turned about the master, then shifted.
void truePlace(LongPoint nominal, double& x, double& y) {
    const double u = nominal.h - kMaster.h, v = nominal.v - kMaster.v;
    x = kMaster.h + u * std::cos(kTurn) - v * std::sin(kTurn) + kShiftX;
    y = kMaster.v + u * std::sin(kTurn) + v * std::cos(kTurn) + kShiftY;
}

class DrawnBoardAid : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefResolution, 500);
        zoomScope.set(kView);
        // The live view is the camera's frame: the board world the run judges is the frame world.
        tvRect2 = kView;
        rig = std::make_unique<test::PaintedCameraMachine>();
        rig->camera->beforeGrab = [this] { placeDiscs(getRealPos()); };
        rig->camera->picture = [this](int x, int y) { return pictureAt(x, y); };
        savedSide = gSide;
        gSide = 0;
        mainAid[0] = subAid[0] = AidParam{};
        master = markerObject(-1, kMaster);
        second = markerObject(-2, kSecond);
        setHeadObjSide(head, 0);
    }
    void TearDown() override {
        for (OBJ** o : {master, second}) disposeBlockMarkerHandle(o);
        setHeadObjSide(nullptr, 0);
        clearObj(head);
        rig.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        gSide = savedSide;
        mainAid[0] = subAid[0] = AidParam{};
        ovSubx = ovSuby = 0;
    }

    OBJ** markerObject(short kind, LongPoint at) {
        OBJ** o = newObj(&head);
        (**o).kind = kind;
        Handle h = NewHandleClear(long(sizeof(BlockMarker)));
        auto* bm = reinterpret_cast<BlockMarker*>(*h);
        MarkerRec& m = bm->marker;
        iniMarker(&m);
        markers::setField<SInt16>(m, kMarkerType, 1);
        markers::setField<SInt32>(m, kMarkerX, at.h);
        markers::setField<SInt32>(m, kMarkerY, at.v);
        markers::setField(m, kMarkerSearchRect, Rect{150, 230, 330, 410});
        markers::setField(m, kMarkerNominalSize, Point{25, 25});
        markers::setField<SInt16>(m, kMarkerBWType, 4);
        (**o).blockMarker = q7n::HandleToId(h);
        return o;
    }

    // The camera's picture with the stage at `at`: each marker a bright disc of radius 12 pixels.
    void placeDiscs(LongPoint at) {
        discs.clear();
        for (LongPoint p : {kMaster, kSecond, thirdAt}) {
            double x, y;
            truePlace(p, x, y);
            discs.emplace_back(320 - (x - at.h) * kPxPerUnit, 240 - (y - at.v) * kPxPerUnit);
        }
    }
    std::uint16_t pictureAt(int h, int v) const {
        for (auto [ph, pv] : discs)
            if (std::hypot(h - ph, v - pv) <= 12) return 0x7FFF;
        return 0x1084;
    }

    // The stage's moves to a board point: the machine's history of move targets.
    long movesTo(LongPoint p) const {
        long n = 0;
        const long kept = std::min(movePointBufferCount(), 24L);
        for (int i = 0; i < kept; ++i) {
            const LongPoint m = movePointBufferEntry(i);
            n += m.h == p.h && m.v == p.v;
        }
        return n;
    }

    q7n::test::ScopedLiveView zoomScope;
    hooks::Hooks<q7n::camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    hooks::Hooks<q7n::machine::RunPort>::Scoped runScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<q7n::matching::BoardViewPort>::Scoped matchingViewScope;
    OBJ** head = nullptr;
    OBJ** master = nullptr;
    OBJ** second = nullptr;
    std::unique_ptr<test::PaintedCameraMachine> rig;
    std::vector<std::pair<double, double>> discs; // the markers' places in the frame being grabbed
    LongPoint thirdAt{-100000, -100000};          // a third marker's place, far off unless set
    long savedSide = 0;
};

TEST_F(DrawnBoardAid, MeasuresShiftAndTurn) {
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 1));
    const AidParam a = mainAid[0];
    EXPECT_EQ(a.word0, 2);
    const double angle = a.doubles18[2];
    EXPECT_NEAR(angle * 180 / M_PI, 0.25, 0.03);
    EXPECT_NEAR(double(a.longs2[0]), kShiftX, 7);
    EXPECT_NEAR(double(a.longs2[1]), kShiftY, 7);
    EXPECT_TRUE((**master).inspected);
    EXPECT_TRUE((**second).inspected);
    EXPECT_EQ(movesTo(kSecond), 1);
    // Later moves go to where the board's points truly lie.
    for (LongPoint p : {kSecond, LongPoint{22000, 19000}}) {
        LongPoint m = p;
        aidPosoition(&m);
        double x, y;
        truePlace(p, x, y);
        EXPECT_NEAR(m.h, x, 10) << p.h << "," << p.v;
        EXPECT_NEAR(m.v, y, 10) << p.h << "," << p.v;
    }
    // Measured once per board.
    EXPECT_TRUE(makePosAid(nullptr, gWorld, master, 1));
    EXPECT_EQ(movesTo(kMaster), 1);
}

TEST_F(DrawnBoardAid, SecondMarkerBeyondTheLimitIsMeasuredTwiceAtMost) {
    // The turn puts the second marker some 40 pixels off its place: beyond a limit of 10.
    prefs::write<SInt32>(1126, 10);
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 0));
    EXPECT_EQ(movesTo(kSecond), 2);
    EXPECT_EQ(movesTo(kMaster), 2);
    EXPECT_EQ(mainAid[0].word0, 2);
}

TEST_F(DrawnBoardAid, BlockSubAidAndAngles) {
    // A block whose master carries a turning aid: its objects take the block's angle.
    (**master).blockNo = 3;
    (**second).blockNo = 3;
    AidParam block{};
    block.word0 = 2;
    block.doubles18[2] = M_PI / 180;
    reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(master))->aid = block;
    mainAid[0].doubles18[2] = M_PI / 360;
    EXPECT_NEAR(getFiducialAngleOf(second), 0.5, 1e-6); // no sub aid loaded yet
    updateSubAid(second);
    EXPECT_EQ(myBlockNo, 3);
    EXPECT_NEAR(getFiducialAngleOf(second), 1.0, 1e-6);
    EXPECT_EQ(nowPosAiding(master), 2); // the side itself is not aided
    resetSubAid();
    EXPECT_EQ(registSubAid(3), 1);
    EXPECT_EQ(subAid[0].word0, 2);
    EXPECT_EQ(registSubAid(4), 0);
    resetSubAid();
}

TEST_F(DrawnBoardAid, ThirdMarkerIsMeasuredWithItsOwnOffset) {
    OBJ** third = markerObject(-3, LongPoint{12000, 29000});
    thirdAt = LongPoint{12000, 29000};
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 0));
    EXPECT_EQ(movesTo(LongPoint{12000, 29000}), 1);
    EXPECT_TRUE((**third).inspected);
    const AidParam own = reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(third))->aid;
    EXPECT_EQ(own.word0, 1);
    // The board's aid still turns: the map that would use the third marker is not built.
    EXPECT_EQ(mainAid[0].word0, 2);
    disposeBlockMarkerHandle(third);
}

TEST_F(DrawnBoardAid, MapRequestOfMarkersTooCloseIsDropped) {
    for (OBJ** o : {master, second}) {
        (**o).moveX = markers::field<SInt32>(
            reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(o))->marker, kMarkerX);
        (**o).moveY = markers::field<SInt32>(
            reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(o))->marker, kMarkerY);
    }
    MarkerRec& m2 = reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(second))->marker;
    markers::setField<UInt32>(m2, kMarkerFlags, markers::field<UInt32>(m2, kMarkerFlags) | 0x80);
    // 20 mm apart in x, level in y: too close for a map of two markers.
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 0));
    EXPECT_EQ(markers::field<UInt32>(m2, kMarkerFlags) & 0x80, 0u);
    EXPECT_EQ(mainAid[0].word0, 2);
}

TEST_F(DrawnBoardAid, RepositioningMovesEveryObjectOntoTheMeasuredBoard) {
    for (OBJ** o : {master, second}) {
        const MarkerRec& m = reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(o))->marker;
        (**o).moveX = markers::field<SInt32>(m, kMarkerX);
        (**o).moveY = markers::field<SInt32>(m, kMarkerY);
    }
    OBJ** part = newObj(&head);
    (**part).kind = 1;
    (**part).moveX = 22000;
    (**part).moveY = 19000;
    (**part).rect = Rect{100, 100, 110, 110};
    const Rect masterFrame = (**master).rect, secondFrame = (**second).rect;
    ASSERT_EQ(autoRePositionObj(nullptr), 1);
    // Every marker object stands where it was measured; its record moved with it.
    for (OBJ** o : {master, second}) {
        const MarkerRec& m = reinterpret_cast<BlockMarker*>(*q7n::obj::blockMarker(o))->marker;
        EXPECT_EQ(markers::field<SInt32>(m, kMarkerX), SInt32((**o).moveX));
        EXPECT_EQ(markers::field<SInt32>(m, kMarkerY), SInt32((**o).moveY));
    }
    double x, y;
    truePlace(kSecond, x, y);
    EXPECT_NEAR((**second).moveX, x, 10);
    EXPECT_NEAR((**second).moveY, y, 10);
    // The part keeps its move point; its frame moved by the pixels of its displacement.
    const SInt32 partX = (**part).moveX;
    EXPECT_EQ(partX, 22000);
    truePlace(LongPoint{22000, 19000}, x, y);
    EXPECT_NEAR(double((**part).rect.left - 100), (22000 - x) / 2, 5);
    EXPECT_NEAR(double((**part).rect.top - 100), (19000 - y) / 2, 5);
    EXPECT_EQ((**part).rect.right - (**part).rect.left, 10);
    EXPECT_TRUE(EqualRect(&(**master).rect, &masterFrame) && EqualRect(&(**second).rect, &secondFrame))
        << "the markers' frames stay";
    // The aid is cleared afterwards.
    EXPECT_EQ(mainAid[0].word0, 0);
}

} // namespace
