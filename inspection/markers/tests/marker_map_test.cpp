// Marker layout checks and the four-corner marker map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace {

namespace hooks = q7n::hooks;
namespace inspection = q7n::inspection;
namespace markers = q7n::markers;

// Places two visible objects of side A at the corners of the area, so that they span the side's
// move area; the side's objects are emptied first.
void spanMoveArea(const LongRect& area) {
    q7n::model::resetProgramState();
    gSide = 0;
    for (LongPoint corner : {LongPoint{area.left, area.top}, LongPoint{area.right, area.bottom}}) {
        OBJ** o = newObj();
        (**o).moveX = corner.h;
        (**o).moveY = corner.v;
    }
}

// Side A without objects: no move area.
void noMoveArea() {
    q7n::model::resetProgramState();
    gSide = 0;
}

// The move area 0..600 x 0..400 (or none) and the alerts shown.
class MarkerLayout : public ::testing::Test {
protected:
    void SetUp() override {
        spanMoveArea(area);
        hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                   q7n::ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
    }
    void TearDown() override { q7n::model::resetProgramState(); }
    LongRect area{0, 0, 600, 400};
    std::vector<std::string> alerts;
    q7n::test::ScopedValue<long> side{gSide, 0};
    hooks::Hooks<q7n::markers::EditorPort>::Scoped editScope;
    hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
};

// The limits are half-open and the cases sit on the edges. Region 2 runs from -2 up to but not
// including 102 in x and 68 in y: (101, 67) is its last point, while x 102 falls in no region and
// gives -1.
TEST_F(MarkerLayout, CornerRegionsAreGrownByTwo) {
    // Divisor 6: w 100, h 66; region 0 spans x 498..602 and y 332..402 (right and bottom outside).
    struct Case {
        long x, y;
        int region;
    } cases[] = {{498, 332, 0}, {601, 401, 0}, {602, 350, -1}, {550, 402, -1}, {497, 350, -1},
                 {-2, 332, 1},  {101, 401, 1}, {-2, -2, 2},    {101, 67, 2},   {102, 30, -1},
                 {498, -2, 3},  {601, 67, 3},  {300, 200, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(markers::cornerRegion(area, 6, c.x, c.y), c.region) << c.x << "," << c.y;
}

TEST_F(MarkerLayout, LayoutsAndTheirErrors) {
    // Each point lies inside the corner region of the same number: 0 bottom right, 1 bottom left,
    // 2 top left, 3 top right. The centre (300, 200) lies in none.
    const LongPoint r0{550, 370}, r1{50, 370}, r2{50, 30}, r3{550, 30}, none{300, 200};
    struct Case {
        LongPoint first, second, third;
        short good;
        // 8 plus one bit for each marker outside the regions: 1 first, 2 second, 4 third, so 12 is
        // the third alone. 200 means that the first two are not at diagonal corners, as r2 and r1
        // share the left side; 300 that the third stands in a corner already taken, here the
        // first's.
        long flags;
    } cases[] = {
        // A third at (0, 0) is no third marker.
        {r2, r0, r1, 1, 0},    {r2, r0, r3, 1, 0},        {r2, r0, {0, 0}, 1, 0}, {r0, r2, {0, 0}, 1, 0},
        {r2, r0, r2, 0, 300},  {r2, r1, r3, 0, 200},      {none, r0, r1, 0, 9},   {r2, none, r1, 0, 10},
        {r2, r0, none, 0, 12}, {none, none, none, 0, 15},
    };
    for (const Case& c : cases) {
        long flags = -1;
        EXPECT_EQ(
            checkMarkersPoints(c.first.h, c.first.v, c.second.h, c.second.v, c.third.h, c.third.v, 6, &flags),
            c.good)
            << c.flags;
        EXPECT_EQ(flags, c.flags);
    }
    long flags = -1;
    // No divisor: no region, no answer, and no division by it.
    EXPECT_EQ(checkMarkersPoints(50, 30, 550, 370, 50, 370, 0, &flags), 0);
    noMoveArea();
    EXPECT_EQ(checkMarkersPoints(50, 30, 550, 370, 50, 370, 6, &flags), 0);
    // An answer of 0 with flags 0 means there was no area to judge by, so a caller must not read
    // flags 0 alone as a good layout.
    EXPECT_EQ(flags, 0);
}

TEST_F(MarkerLayout, MessagesAndTheNCArea) {
    EXPECT_EQ(markerLayoutErrorText(0), "");
    EXPECT_EQ(markerLayoutErrorText(300), "marker position error 3");
    EXPECT_EQ(markerLayoutErrorText(200), "marker position error 2");
    // 13 is 8 + 4 + 1: the 8 selects message 1 and the low bits name the markers, here the first
    // and the third; the second's bit, 2, is clear.
    EXPECT_EQ(markerLayoutErrorText(13), "marker position error 1\r- 1st marker\r- 3rd marker");
    checkMarkersPointsErrorMessage(0);
    EXPECT_TRUE(alerts.empty());

    // The NC area replaces the move area (none here); the editor hides while the message is up.
    noMoveArea();
    // Both hooks write to one list, which makes their order checkable. They hold a reference to
    // this local, so no alert may be raised through them once the test body ends.
    std::vector<std::string> order;
    q7n::markers::editorPort().ShowHide_NCPosEdit_Win = [&](short hide) {
        order.push_back(hide ? "hide" : "show");
    };
    hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [&](const q7n::ui::AlertPanel& panel,
                                                            q7n::ui::ModalSession&) {
        order.push_back(panel.message);
        return 1;
    };
    // The area is 6000 by 4000, so a sixth is 1000 by 666: (1500, 1300) falls top left, (6500,
    // 4700) bottom right and (1500, 4700) bottom left, a good layout.
    const LongRect nc{1000, 1000, 7000, 5000};
    EXPECT_EQ(checkMarkersPoints_forNCData(1500, 1300, 6500, 4700, 1500, 4700, -6, nc), 1);
    EXPECT_TRUE(order.empty());
    // The first two now share the left side, which is error 2; the third at (0, 0) counts as
    // absent.
    EXPECT_EQ(checkMarkersPoints_forNCData(1500, 1300, 1500, 4700, 0, 0, -6, nc), 0);
    const std::vector<std::string> want{"hide", "marker position error 2", "show"};
    EXPECT_EQ(order, want);
}

TEST(MarkerMapGeometry, CrossingsCornersAndScan) {
    LongPoint out{7, 7};
    EXPECT_EQ(CrossPoint({0, 0}, {10, 10}, {0, 10}, {10, 0}, &out), 1);
    EXPECT_EQ(out.h, 5);
    EXPECT_EQ(out.v, 5);
    // Parallel lines have no crossing: the answer is 0 and the point is set to (0, 0), so the
    // earlier (5, 5) does not survive and callers must test the answer.
    EXPECT_EQ(CrossPoint({0, 0}, {10, 0}, {0, 5}, {10, 5}, &out), 0);
    EXPECT_EQ(out.h, 0);
    EXPECT_EQ(out.v, 0);
    // A vertical edge crossed by the short horizontal auxiliary line far from it.
    EXPECT_EQ(CrossPoint({5000, 100}, {5010, 9000}, {0, 3000}, {12, 3000}, &out), 1);
    // The pairs define whole lines, not segments, as the second ends at x 12. At y 3000 the edge
    // has x 5000 + 10 * 2900 / 8900 = 5003.26, which gives 5003.
    EXPECT_EQ(out.h, 5003);

    struct Layout {
        LongPoint p, s;
        int corner;
    } layouts[] = {{{30, 20}, {10, 5}, 0},
                   {{10, 5}, {30, 20}, 2},
                   {{30, 5}, {10, 20}, 3},
                   {{10, 20}, {30, 5}, 1},
                   {{10, 20}, {10, 5}, 1}};
    // The master's corner follows from its place against the second marker: greater x is right,
    // greater y is bottom. In the last layout x is equal and the master counts as left, so (10,
    // 20) against (10, 5) gives 1.
    for (const Layout& l : layouts) EXPECT_EQ(markers::masterCornerOf(l.p, l.s), l.corner);

    // The corners as a map with the master at (10, 20) lists them, from the corner after it.
    const LongPoint in[4] = {{10, 5}, {10, 20}, {30, 20}, {30, 5}};
    LongPoint scanned[4];
    markers::topCornerScan(in, scanned);
    // The scan begins at the bottom right corner and ends at the bottom left, which in the input's
    // cyclic order is the corner just before it.
    EXPECT_EQ(scanned[0].h, 30);
    EXPECT_EQ(scanned[0].v, 20);
    EXPECT_EQ(scanned[3].h, 10);
    EXPECT_EQ(scanned[3].v, 20);
}

TEST(MarkerMapGeometry, MarkersCloserThan25mmOnAnAxisGiveNoTwoMarkerMap) {
    OBJ** head = nullptr;
    OBJ** a = newObj(&head);
    OBJ** b = newObj(&head);
    struct Case {
        SInt32 dx, dy;
        short answer;
    } cases[] = {{2499, 4000, -1}, {4000, 2499, -1}, {2500, 2500, 0}, {-2500, -4000, 0}};
    // Each axis is checked by itself at 100 units a millimetre, so 2499 on either is refused even
    // when the other is 4000. 2500 is accepted, and the sign of the distance does not matter.
    for (const Case& c : cases) {
        (**a).moveX = 10000;
        (**a).moveY = 10000;
        (**b).moveX = 10000 + c.dx;
        (**b).moveY = 10000 + c.dy;
        EXPECT_EQ(checkMarkersPoints_forSub(a, b), c.answer) << c.dx << "," << c.dy;
    }
    clearObj(head);
}

// Marker objects with block markers on side A, the master's aid turning (state 2).
class MarkerMapBuild : public ::testing::Test {
protected:
    // Must stand before SetUp, which writes the resolution into the preference record.
    q7n::test::ClearedPreferenceRecord preferences;
    void SetUp() override {
        savedSide = gSide;
        noMoveArea();
        q7n::prefs::write<SInt32>(kPrefResolution, 200); // five board units a pixel
        mainAid[0] = AidParam{};
        // The map applies in state 2; aidDistortion_MapMode refuses state 1. The offset (30, -20)
        // set below is the master's measured shift and enters every measured corner.
        mainAid[0].word0 = 2;
        mainAid[0].longs2[0] = 30;
        mainAid[0].longs2[1] = -20;
        mainAid[0].doubles18[1] = 1;
    }
    void TearDown() override {
        // The block marker handles are reached through the objects, so they go before the list is
        // cleared.
        for (OBJ** o = head; o; o = q7n::obj::next(o)) disposeBlockMarkerHandle(o);
        clearObj(head);
        markerMap[0] = MarkerMap{};
        mainAid[0] = AidParam{};
        q7n::model::resetProgramState();
        gSide = savedSide;
    }
    // Stores the place twice, in the object's move point and in its marker record, so the two
    // agree. ownOffset goes into the marker's own aid, the source of a third marker's deviation.
    OBJ** marker(short kind, LongPoint at, LongPoint ownOffset = {0, 0}) {
        OBJ** o = newObj(&head);
        (**o).kind = kind;
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        Handle h = NewHandleClear(long(sizeof(BlockMarker)));
        BlockMarker* bm = reinterpret_cast<BlockMarker*>(*h);
        iniMarker(&bm->marker);
        markers::setField<SInt32>(bm->marker, kMarkerX, at.h);
        markers::setField<SInt32>(bm->marker, kMarkerY, at.v);
        bm->aid.longs2[0] = ownOffset.h;
        bm->aid.longs2[1] = ownOffset.v;
        (**o).blockMarker = q7n::HandleToId(h);
        return o;
    }
    // Both directions use one function: the first limits are the side the point comes from, the
    // second the side it goes to. The answer is dropped, so a refused call shows up only as an
    // unmoved point.
    static LongPoint mapped(LongPoint p, bool inverse) {
        const MarkerMap& m = markerMap[0];
        if (inverse)
            aidDistortion_MapMode(&p, m.measuredLimits, m.nominalLimits);
        else
            aidDistortion_MapMode(&p, m.nominalLimits, m.measuredLimits);
        return p;
    }

    OBJ** head = nullptr;
    long savedSide = 0;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
};

TEST_F(MarkerMapBuild, ThreeMarkersMapTheBoardsQuadrilateral) {
    OBJ** m = marker(-1, {30000, 20000});
    OBJ** s = marker(-2, {10000, 5000});
    OBJ** t = marker(-3, {10000, 20000}, {50, 60});
    ASSERT_EQ(buildMarkerMap(m, s, t, Point{2, 4}), 1); // the second 4 pixels right, 2 down: (20, 10)
    const MarkerMap& map = markerMap[0];
    EXPECT_EQ(map.masterCorner, 0);
    EXPECT_EQ(map.thirdCorner, 1);
    // The order is master, third, second, computed corner. The second is (10000, 5000) + (30, -20)
    // + (20, 10) = (10050, 4990), the third (10000, 20000) + (30, -20) + (50, 60) = (10080,
    // 20040). The fourth closes the parallelogram as master + second - third: 30030 + 10050 -
    // 10080 = 30000 and 19980 + 4990 - 20040 = 4930.
    const LongPoint want[4] = {{30030, 19980}, {10080, 20040}, {10050, 4990}, {30000, 4930}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(map.measuredCorners[i].h, want[i].h) << i;
        EXPECT_EQ(map.measuredCorners[i].v, want[i].v) << i;
        const LongPoint p = mapped(map.nominalCorners[i], false);
        EXPECT_EQ(p.h, want[i].h) << i;
        EXPECT_EQ(p.v, want[i].v) << i;
    }
    // Points inside come back within one unit.
    for (LongPoint p :
         {LongPoint{20000, 12000}, LongPoint{11000, 19000}, LongPoint{29000, 6000}, LongPoint{15555, 7777}}) {
        const LongPoint there = mapped(p, false);
        const LongPoint back = mapped(there, true);
        EXPECT_LE(std::abs(back.h - p.h), 1) << p.h << "," << p.v;
        EXPECT_LE(std::abs(back.v - p.v), 1) << p.h << "," << p.v;
    }
    // Far beyond one corner a point moves by that corner's displacement, both ways.
    const LongPoint far{40000, 30000};
    const LongPoint there = mapped(far, false);
    EXPECT_EQ(there.h, 40030);
    EXPECT_EQ(there.v, 29980);
    const LongPoint back = mapped(there, true);
    EXPECT_EQ(back.h, 40000);
    EXPECT_EQ(back.v, 30000);
    // Beyond one side only: the point keeps its place along that side.
    const LongPoint side = mapped({35000, 12000}, false);
    // The right edge is at x 30000, so the point at 35000 lies 5000 outside it, and this excess is
    // carried over unscaled.
    const LongPoint onEdge = mapped({30000, 12000}, false);
    EXPECT_EQ(side.h - onEdge.h, 5000);
    EXPECT_EQ(side.v, onEdge.v);

    // The map works only while the aid turns, and only when built.
    mainAid[0].word0 = 1;
    LongPoint p{20000, 12000};
    EXPECT_EQ(aidDistortion_MapMode(&p, map.nominalLimits, map.measuredLimits), 0);
    EXPECT_EQ(p.h, 20000);
    mainAid[0].word0 = 2;
    clearPosAid();
    EXPECT_EQ(markerMap[0].mapEnabled, 0);
    // map refers to markerMap[0] itself, not to a copy, so this call reads the limits as
    // clearPosAid left them.
    EXPECT_EQ(aidDistortion_MapMode(&p, map.nominalLimits, map.measuredLimits), 0);
}

TEST_F(MarkerMapBuild, TwoMarkersWithoutDeviationShiftEveryLayoutByTheMastersOffset) {
    // The four layouts put the master at corners 0, 2, 3 and 1 in turn. With no deviation and no
    // third marker all four corners move by the same (30, -20), so the shift must hold inside as
    // well as at the markers.
    const std::pair<LongPoint, LongPoint> layouts[] = {{{30000, 20000}, {10000, 5000}},
                                                       {{10000, 5000}, {30000, 20000}},
                                                       {{30000, 5000}, {10000, 20000}},
                                                       {{10000, 20000}, {30000, 5000}}};
    for (const auto& [p, s] : layouts) {
        OBJ** m = marker(-1, p);
        OBJ** sec = marker(-2, s);
        ASSERT_EQ(buildMarkerMap(m, sec, nullptr, Point{0, 0}), 1);
        for (LongPoint q : {p, s, LongPoint{20000, 12000}, LongPoint{12000, 18000}}) {
            const LongPoint r = mapped(q, false);
            EXPECT_EQ(r.h, q.h + 30) << p.h << "," << p.v << " at " << q.h << "," << q.v;
            EXPECT_EQ(r.v, q.v - 20) << p.h << "," << p.v << " at " << q.h << "," << q.v;
        }
    }
}

TEST_F(MarkerMapBuild, TwoMarkerMapReachesBeyondTheMoveArea) {
    const LongRect area{2000, 1000, 36000, 26000};
    spanMoveArea(area);
    OBJ** m = marker(-1, {30000, 20000});
    OBJ** s = marker(-2, {10000, 5000});
    ASSERT_EQ(buildMarkerMap(m, s, nullptr, Point{0, 0}), 1);
    const MarkerMap& map = markerMap[0];
    SInt32 left = map.nominalCorners[0].h, right = left, top = map.nominalCorners[0].v, bottom = top;
    for (const LongPoint& c : map.nominalCorners) {
        left = std::min(left, c.h);
        right = std::max(right, c.h);
        top = std::min(top, c.v);
        bottom = std::max(bottom, c.v);
    }
    // The markers span only 10000..30000 by 5000..20000, yet the corners must reach 1000 units, or
    // 10 mm, past the move area: at least x 1000..37000 and y 0..27000.
    EXPECT_LE(left, area.left - 1000);
    EXPECT_GE(right, area.right + 1000);
    EXPECT_LE(top, area.top - 1000);
    EXPECT_GE(bottom, area.bottom + 1000);
    // Widened, the map still shifts by the master's offset.
    for (LongPoint q : {LongPoint{30000, 20000}, LongPoint{2000, 26000}, LongPoint{36000, 1000}}) {
        const LongPoint r = mapped(q, false);
        // The last two points are opposite corners of the move area, outside the rectangle of the
        // markers; one unit is left for rounding.
        EXPECT_NEAR(r.h, q.h + 30, 1);
        EXPECT_NEAR(r.v, q.v - 20, 1);
    }
}

} // namespace
