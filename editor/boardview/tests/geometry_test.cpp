// Object geometry: the markers' records following a move, group shifts, the board position of a
// frame centre, resizing with the size-dependent parameters, and memory sizes.
#include <cstring>
#include <vector>

#include "checks/chip/ic_check.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "files/file_hooks.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "model/imaging_access.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/platform_access.h"
#include "model/objects/universal_handle.h"
#include "model/turns/turn_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/cell_list.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::get;
using q7n::obj::set;

// Builds objects with every part that a change of frame has to carry along, then moves or resizes
// them and checks that frame, mask, polygon, margins, size parameter and image cache still agree.
// The imaging and platform access is installed before a test makes its objects. Calls about a
// marker's new position are collected in markerUpdates, from the editor port and from the model's
// hook alike.
class GeometryTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        model::installImagingAccess();
        model::installPlatformAccess();
        // The open marker editor hears of a marker's new frame.
        markers::editorPort().MarkerEditResizeMarker = [this](OBJ** o) { markerUpdates.push_back(o); };
        model::dupHooks().updateMarkerPosition = [this](OBJ** o) { markerUpdates.push_back(o); };
    }

    // An object with a frame, a mask region, a rectangular polygon, find-area margins, a size
    // parameter and a cached board position.
    OBJ** shaped(SInt16 kind, Rect frame) {
        // Mask and polygon are built from the same frame, so after a resize their boxes can be
        // compared with the new frame. The margin words pack two bytes each: 0x0A14 is 10 and 20,
        // 0x0102 is 1 and 2.
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = frame;
        RgnHandle mask = NewRgn();
        RectRgn(mask, &frame);
        (**o).maskRgn = q7n::obj::toId(mask);
        (**o).poly = q7n::obj::toId(rectanglePolygon(frame));
        set<UInt16>(o, kObjFindMargins, 0x0A14);
        set<UInt16>(o, kObjFindMargins2, 0x0102);
        set<SInt16>(o, kObjSizeParam, 100);
        set<SInt32>(o, kObjRealCentreX, 77);
        set<SInt32>(o, kObjRealCentreY, 88);
        // Without a cache to lose, the checks that a resize drops it would pass for nothing.
        GetCacheWorld(o, nullptr); // an empty image cache, which an edit of the frame forgets
        return o;
    }
    static Rect maskBox(OBJ** o) { return (**q7n::obj::maskRgn(o)).rgnBBox; }
    static Rect polyBox(OBJ** o) { return (**q7n::obj::poly(o)).polyBBox; }

    static bool cached(OBJ** o) { return cache::cacheOf(o) != nullptr; }

    std::vector<OBJ**> markerUpdates;
    hooks::Hooks<markers::EditorPort>::Scoped savedMarkerEditor;
    hooks::Hooks<ui::CellListHooks>::Scoped savedCellList;
};

// The markers' records follow the model's moves once the markers are registered, as at start-up.
TEST_F(GeometryTest, MarkerRecordFollowsOnlyWhenTheMarkerHasOne) {
    // Registering the markers installs hooks for the whole process, so the earlier ones are kept
    // here and come back at the end of the test.
    hooks::Hooks<model::TurnHooks>::Scoped savedTurns;
    hooks::Hooks<model::DupHooks>::Scoped savedDuplicates;
    hooks::Hooks<files::InspectionFileHooks>::Scoped savedFiles;
    markers::registerMarkerObjects();
    OBJ** bare = shaped(-1, Rect{0, 0, 10, 10});
    OBJ** held = shaped(-2, Rect{0, 0, 10, 10});
    // Only this object gets a block marker record; the other has a marker's kind but nothing
    // behind it.
    ASSERT_NE(newBlockMarker(held), nullptr);
    OffsetObj(bare, 4, 4);
    EXPECT_EQ((**bare).rect.left, 4);
    OffsetObj(held, 4, 4);
    // Exactly one entry: the move of the bare object reported nothing, and the held one was
    // reported once.
    EXPECT_EQ(markerUpdates, (std::vector<OBJ**>{held}));
    // The record has its own copy of the frame as its search rectangle, which would stay at {0, 0,
    // 10, 10} if the move did not reach it.
    const Rect search = markers::field<Rect>(markers::blockMarkerOf(held)->marker, kMarkerSearchRect);
    const Rect moved{4, 4, 14, 14};
    EXPECT_TRUE(EqualRect(&search, &moved));
}

TEST_F(GeometryTest, GroupMovesOnceAsAWhole) {
    std::vector<OBJ**> g;
    for (int i = 0; i < 3; ++i) {
        OBJ** o = shaped(kKindRECT, Rect{0, 0, 10, 10});
        (**o).groupNo = 4;
        (**o).groupSubNo = 1;
        g.push_back(o);
    }
    // Shares group number 4 with the three but has another sub-number, so it must neither follow
    // their move nor pull them along.
    OBJ** alone = shaped(kKindRECT, Rect{0, 0, 10, 10});
    (**alone).groupNo = 4;
    (**alone).groupSubNo = 2;
    (**alone).groupFlags = 0x1; // moves on its own
    // Any member can start the move: shifting g[1] carries g[0] and g[2] along. If the next call
    // moved the group again, the left edges would be 6 and not 3.
    OffsetObjects(g[1], 3, 0);
    OffsetObjects(g[0], 3, 0); // already moved with its group
    OffsetObjects(alone, 2, 0);
    for (OBJ** o : g) EXPECT_EQ((**o).rect.left, 3);
    EXPECT_EQ((**alone).rect.left, 2);
}

TEST_F(GeometryTest, TheBoardPositionOfTheFrameCentre) {
    OBJ** o = shaped(kKindRECT, Rect{100, 100, 120, 140}); // centre (120, 110); TV centre (320, 240)
    camera(1); // the object's own flag decides, not the view's level
    // The distance from the frame's centre to the TV centre is (200, 130) pixels. At 2 units a
    // pixel that adds (400, 260) to the given position.
    LongPoint p = GetAbsMovePoint(o, LongPoint{1000, 2000});
    EXPECT_EQ(p.h, 1400);
    EXPECT_EQ(p.v, 2260);
    (**o).flags |= kObjFlagZoomed;
    p = GetAbsMovePoint(o, LongPoint{1000, 2000});
    EXPECT_EQ(p.h, 1200);
    EXPECT_EQ(p.v, 2130);
}

TEST_F(GeometryTest, ResizeCases) {
    struct Case {
        const char* name;
        SInt16 kind, stamp;
        Rect to;
        Boolean scale;
        UInt16 margins, margins2;
        SInt16 size;
        UInt8 filterState;
    } cases[] = {
        // From a frame of 100 x 50 at (0, 0).
        {"pure shift keeps everything", kKindRECT, 3, {10, 20, 60, 120}, true, 0x0A14, 0x0102, 100, 0},
        {"no scaling keeps the parameters", kKindRECT, 0, {0, 0, 100, 200}, false, 0x0A14, 0x0102, 100, 0},
        {"double size", kKindRECT, 0, {0, 0, 100, 200}, true, 0x1428, 0x0204, 200, 0},
        {"a stamped object marks its filter state",
         kKindRECT,
         3,
         {0, 0, 100, 200},
         true,
         0x1428,
         0x0204,
         200,
         9},
        {"a chip keeps its second pair and size",
         kKindCHIP,
         0,
         {0, 0, 100, 200},
         true,
         0x1428,
         0x0102,
         100,
         0},
        {"an IC gap keeps its size", kKindICGAP, 0, {0, 0, 100, 200}, true, 0x1428, 0x0204, 100, 0},
        {"small margins stay at least 1", kKindOVAL, 0, {0, 0, 15, 30}, true, 0x0306, 0x0101, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect from{0, 0, 50, 100};
        OBJ** o = shaped(c.kind, from);
        (**o).stampNo = c.stamp;
        // Read before the resize, which changes the polygon, and then mapped the way the frame is,
        // from the old rectangle to the new.
        Rect polyExpect = polyBox(o);
        MapRect(&polyExpect, &from, &c.to);
        EXPECT_TRUE(ResizeObjParam(o, c.to, c.scale));
        EXPECT_TRUE(EqualRect(&(**o).rect, &c.to));
        Rect m = maskBox(o), p = polyBox(o);
        EXPECT_TRUE(EqualRect(&m, &c.to));
        EXPECT_TRUE(EqualRect(&p, &polyExpect));
        EXPECT_EQ(get<UInt16>(o, kObjFindMargins), c.margins);
        EXPECT_EQ(get<UInt16>(o, kObjFindMargins2), c.margins2);
        EXPECT_EQ(get<SInt16>(o, kObjSizeParam), c.size);
        EXPECT_EQ(get<UInt8>(o, kObjFilterState), c.filterState);
        // Holds for the pure shift as well: the image was taken at the old place, so any new frame
        // drops it.
        EXPECT_FALSE(cached(o));
    }
    // Carries a stamp number on purpose: had the call been treated as a change, the filter state
    // would no longer be 0.
    OBJ** same = shaped(kKindRECT, Rect{0, 0, 50, 100});
    (**same).stampNo = 2;
    EXPECT_TRUE(ReSizeObj(same, Rect{0, 0, 50, 100}));
    EXPECT_TRUE(cached(same)) << "the same frame changes nothing";
    EXPECT_EQ(get<UInt8>(same, kObjFilterState), 0);
}

// After the operator resized an IC object its stamp's body traps no longer fit: Cancel puts the
// old frame back, OK keeps the new one; other kinds are not asked.
TEST_F(GeometryTest, ResizedICObjectAsksAboutItsTrapsAndCancelPutsTheFrameBack) {
    // Declared ahead of the hook scope, so the lambda that refers to them is taken out before they
    // go.
    int answer = 0, asked = 0;
    hooks::Hooks<ui::AlertHooks>::Scoped keepAlerts;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        ++asked;
        // The answer is an index into the panel's buttons, 0 for OK and 1 for Cancel; at() throws
        // if the panel has fewer buttons.
        return panel.buttons.at(std::size_t(answer)).code;
    };
    chip::makeICController();
    const Rect old{10, 10, 60, 110};
    for (int button : {1, 0}) { // Cancel, then OK
        answer = button;
        OBJ** o = shaped(kKindICType, old);
        ASSERT_TRUE(ResizeObjParam(o, Rect{10, 10, 80, 150}, false));
        // The return value tells whether the new frame stands: true after OK, false once Cancel
        // has put the old one back.
        EXPECT_EQ(ICFrameResized(o, old), button == 0);
        EXPECT_EQ((**o).rect.right, button == 0 ? 150 : 110);
        EXPECT_EQ(maskBox(o).right, button == 0 ? 150 : 110) << "the whole geometry goes back";
    }
    OBJ** rect = shaped(kKindRECT, old);
    ResizeObjParam(rect, Rect{10, 10, 80, 150}, false);
    // A rectangle gets true without a question, so the count below stays at the two IC objects.
    EXPECT_TRUE(ICFrameResized(rect, old));
    EXPECT_EQ((**rect).rect.right, 150);
    EXPECT_EQ(asked, 2);
}

TEST_F(GeometryTest, SizeParameterAndMarginScalingBounds) {
    struct Case {
        SInt16 size;
        Rect to; // from 100 x 100
        // 10 x 0.2 = 2 is raised to 4, and 800 x 2 = 1600 is cut to 999. In the last row the width
        // grows by 1.5 and the height shrinks to 0.5; their mean is 1, so 100 stays, where their
        // product would give 75.
        SInt16 expect;
    } cases[] = {{10, {0, 0, 20, 20}, 4}, {800, {0, 0, 200, 200}, 999}, {100, {0, 0, 50, 150}, 100}};
    for (const Case& c : cases) {
        OBJ** o = shaped(kKindRECT, Rect{0, 0, 100, 100});
        set<SInt16>(o, kObjSizeParam, c.size);
        ResizeObjParam(o, c.to, true);
        EXPECT_EQ(get<SInt16>(o, kObjSizeParam), c.expect) << c.size;
    }
    struct Margin {
        UInt16 in;
        float rh, rv;
        UInt16 out;
    } margins[] = {
        {0x0101, 0.3f, 0.3f, 0x0101},                               // 1 x 0.3 stays 1
        {0x000A, 2.0f, 2.0f, 0x0014},                               // a 0 byte stays 0
        {0x0A00, 0.5f, 0.5f, 0x0500}, {0x0203, 0.5f, 3.0f, 0x0601}, // vertical from rv, horizontal from rh
        {0x00C8, 2.0f, 1.0f, 0x00FF},                               // a byte holds no more than 255
    };
    for (const Margin& m : margins) EXPECT_EQ(scaleMarginWord(m.in, m.rh, m.rv), m.out) << m.in;
}

TEST_F(GeometryTest, RotatedRectangleIsRebuiltAndTurned) {
    // rect2 is the rectangle before turning, here 40 wide and 20 high, and the polygon is made
    // from it by the angle. A resize therefore has to scale rect2 and turn it again; stretching
    // the turned outline would lose the match between the two.
    OBJ** o = shaped(kKindPOLY, Rect{0, 0, 40, 40});
    (**o).rollRectFlag = 1;
    (**o).rect2 = Rect{10, 0, 30, 40};
    (**o).rollAngle = 450; // 90 degrees
    EXPECT_TRUE(ResizeObjParam(o, Rect{0, 0, 80, 80}, false));
    // The 80 x 40 rectangle about (40, 40), turned by 90 degrees, stands 40 wide and 80 high.
    const Rect r2{20, 0, 60, 80};
    EXPECT_TRUE(EqualRect(&(**o).rect2, &r2));
    // The frame ends up as the box of the turned shape and not as the 80 x 80 asked for. The
    // tolerance of 2 leaves room for the rounding of turned corners.
    const Rect frame = (**o).rect;
    EXPECT_NEAR(frame.right - frame.left, 40, 2);
    EXPECT_NEAR(frame.bottom - frame.top, 80, 2);
}

TEST_F(GeometryTest, MemorySizesOfAnObjectAndASide) {
    OBJ** a = shaped(kKindRECT, Rect{0, 0, 10, 10});
    OBJ** b = newObj();
    // The sum is the object's own block, its mask region and its polygon; the image cache that
    // shaped attaches is not part of it. Object b has neither mask nor polygon, so its block is
    // all that counts.
    const long expectA = GetHandleSize(q7n::obj::asHandle(a)) +
                         GetHandleSize(reinterpret_cast<Handle>(q7n::obj::maskRgn(a))) +
                         GetHandleSize(reinterpret_cast<Handle>(q7n::obj::poly(a)));
    EXPECT_EQ(GetObjSize(a), expectA);
    EXPECT_EQ(GetObjSize(b), GetHandleSize(q7n::obj::asHandle(b)));
    // Gives only side A a global view, so the 1000 must turn up in that side's total and not in
    // side B's.
    boardview::viewHooks().getGlobalViewSize = [](long side) { return side == kSideA ? 1000L : 0L; };
    // The other side is selected on purpose: counting side A must find its objects all the same
    // and leave side B selected afterwards.
    gSide = kSideB;
    EXPECT_EQ(GetSideObjSize(kSideA), std::int64_t(expectA) + GetObjSize(b) + 1000);
    EXPECT_EQ(gSide, kSideB);
    EXPECT_EQ(GetSideObjSize(kSideB), 0);
    gSide = kSideA;
}

} // namespace
} // namespace q7n::test
