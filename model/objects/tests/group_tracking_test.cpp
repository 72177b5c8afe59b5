// Stretching an instance and setting its find area through scripted mouse events.
#include <vector>

#include "model/objects/group_tracking.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"

namespace {

using q7n::test::StoreTest;

// One group of two members, each 10 wide, gives a group rectangle 40 wide and 20 high, so results
// can be checked by hand. Points are written v first, then h, and rectangles as top, left, bottom,
// right: Point{22, 42} is 22 down and 42 across.
class GroupTracking : public StoreTest {
protected:
    // Two members of one instance on side A: (0, 0, 20, 10) and (0, 30, 20, 40), handles stored.
    void SetUp() override {
        StoreTest::SetUp();
        for (Rect r : {Rect{0, 0, 20, 10}, Rect{0, 30, 20, 40}}) {
            OBJ** o = newObj();
            (**o).rect = r;
            (**o).groupNo = 5;
            members.push_back(o);
        }
        // This record is a template. Its handle rectangles go in before it is duplicated, or the
        // members' copies would lack them, and it is disposed once each member has a duplicate.
        UniObj** g = NewGroupObjHandle(members.front(), 5);
        const auto handles = groupHandleRects(Rect{0, 0, 20, 40});
        std::memcpy(q7n::uni::bytes(g) + q7n::group::kHandles, handles.data(), sizeof handles);
        for (OBJ** o : members) addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
    }
    std::vector<OBJ**> members;
    const Rect visible{-100, -100, 200, 200};
};

TEST_F(GroupTracking, HandlesSitOutsideTheCorners) {
    // Index 0 is the top left handle, 2 the bottom right and 3 the bottom left. The first spans 6
    // to 2 above the top edge, 10 - 6 = 4 to 10 - 2 = 8; the bottom right one starts 2 beyond its
    // corner, at 30 + 2 and 50 + 2.
    const auto h = groupHandleRects(Rect{10, 20, 30, 50});
    EXPECT_EQ(h[0].top, 4);
    EXPECT_EQ(h[0].left, 14);
    EXPECT_EQ(h[0].bottom, 8);
    EXPECT_EQ(h[2].top, 32);
    EXPECT_EQ(h[2].left, 52);
    EXPECT_EQ(h[3].left, 14);
    EXPECT_EQ(h[3].top, 32);
}

TEST_F(GroupTracking, StretchFactorsAndShift) {
    // A factor is the new size over the old, measured from the corner opposite the handle. Handle
    // 2 at (21, 80) gives 80 / 40 = 2 across and 21 / 20 = 1.05 down; with shift the larger factor
    // is kept and the other becomes 1. Handle 0 at (-20, -40) measures from (20, 40), so both
    // factors are 2.
    const Rect g{0, 0, 20, 40};
    struct Case {
        int handle;
        Point corner;
        bool shift;
        double sx, sy;
    } cases[] =
        {
            {2, Point{21, 80}, true, 2, 1},   {2, Point{21, 80}, false, 2, 1.05},
            {2, Point{40, 42}, true, 1, 2},   {0, Point{-20, -40}, false, 2, 2},
            {2, Point{30, 60}, true, 1, 1.5}, // a tie keeps the vertical factor
        };
    for (const Case& c : cases) {
        const StretchFactors f = groupStretchFactors(g, c.handle, c.corner, c.shift);
        EXPECT_DOUBLE_EQ(f.sx, c.sx) << c.handle << " " << c.corner.h << "," << c.corner.v;
        EXPECT_DOUBLE_EQ(f.sy, c.sy) << c.handle << " " << c.corner.h << "," << c.corner.v;
    }
    // Each edge is scaled by itself about the given point: right is 7 * 1.5 = 10.5, rounded to 11,
    // and bottom is 5 * 0.5 = 2.5, rounded to 3.
    const Rect r = stretchRectFrom(Rect{1, 3, 5, 7}, Point{0, 0}, StretchFactors{1.5, 0.5});
    EXPECT_EQ(r.left, 5); // 4.5 rounds away from zero
    EXPECT_EQ(r.top, 1);  // 0.5 rounds away from zero
    EXPECT_EQ(r.right, 11);
    EXPECT_EQ(r.bottom, 3);
}

TEST_F(GroupTracking, ShiftDragOfTheBottomRightHandleDoublesEveryWidth) {
    SideScope side(kSideA);
    GroupStretchTracker t;
    EXPECT_FALSE(t.press(members[0], Point{10, 10})); // inside the group, on no handle
    ASSERT_TRUE(t.press(members[0], Point{22, 42}));  // the bottom-right handle
    // This position leaves no trace in the result, because the next move is measured from the
    // press again.
    t.move(Point{30, 60}, false);
    // The pointer is now 1 down and 40 across from the press, which puts the corner at (21, 80).
    // Factor 2 wins over 1.05, so 30 to 40 becomes 60 to 80 while the bottom stays at 20.
    t.move(Point{23, 82}, true); // twice the width, the height nearly unchanged
    EXPECT_EQ(t.release(visible), 0);
    EXPECT_EQ((**members[0]).rect.right, 20);
    EXPECT_EQ((**members[1]).rect.left, 60);
    EXPECT_EQ((**members[1]).rect.right, 80);
    for (OBJ** m : members) {
        EXPECT_EQ((**m).rect.bottom, 20);
        EXPECT_TRUE((**m).groupFlags & kGroupStretched);
    }
    EXPECT_EQ(countObj(kSideUndo), 2);
}

TEST_F(GroupTracking, ReleasingOutsideTheViewOrCollapsingChangesNothing) {
    SideScope side(kSideA);
    // The first target would carry the right edge to 40 + 258 = 298, past the visible 200. The
    // second moves it by -47 to -7, beyond the fixed left edge at 0.
    for (Point to : {Point{22, 300}, Point{22, -5}}) {
        GroupStretchTracker t;
        ASSERT_TRUE(t.press(members[0], Point{22, 42}));
        t.move(to, true);
        EXPECT_EQ(t.release(visible), 1);
        EXPECT_EQ((**members[1]).rect.right, 40);
        EXPECT_EQ((**members[1]).groupFlags & kGroupStretched, 0);
    }
    EXPECT_EQ(countObj(kSideUndo), 0);
}

TEST_F(GroupTracking, FindAreaExtentsByDragAngleAndZoom) {
    // At 90, -90 and 270 degrees the two distances change places, with their signs kept. Without
    // live, zoom 1 and an unzoomed member halve 6 and 4 to 3 and 2, zoom 0 and a zoomed member
    // double them, and matching states leave them alone.
    struct Case {
        long dh, dv, angle;
        bool live;
        short zoom;
        bool memberZoomed;
        SInt16 v, h;
    } cases[] = {
        {5, 3, 90, true, 0, false, 5, 3},    {5, 3, 0, true, 0, false, 3, 5},
        {5, 3, -90, true, 1, false, 5, 3},   {6, 4, 0, false, 1, false, 2, 3},
        {6, 4, 0, false, 0, true, 8, 12},    {6, 4, 0, false, 1, true, 4, 6},
        {-5, 3, 270, true, 0, false, -5, 3},
    };
    for (const Case& c : cases) {
        const FindExtent e = groupFindExtent(c.dh, c.dv, c.angle, c.live, c.zoom, c.memberZoomed);
        EXPECT_EQ(e.v, c.v) << c.dh << "," << c.dv << " at " << c.angle;
        EXPECT_EQ(e.h, c.h) << c.dh << "," << c.dv << " at " << c.angle;
    }
}

TEST_F(GroupTracking, AFindAreaDraggedOutAndBackIn) {
    SideScope side(kSideA);
    // The quarter turn is why the horizontal drag of 5 ends up in the vertical extent below.
    for (OBJ** m : members) q7n::uni::put32(getGroupRecord(m), q7n::group::kAngle, 90);
    GroupFindAreaTracker t;
    ASSERT_TRUE(t.press(members[1], Point{5, 5}, false));
    t.move(Point{8, 10}); // 5 right, 3 down
    // The frame grows to the left by the horizontal distance, 0 - 5 = -5, and downwards to 20 + 3
    // = 23.
    EXPECT_EQ(t.frame().left, -5);
    EXPECT_EQ(t.frame().bottom, 23);
    EXPECT_EQ(t.release(visible), 0);
    for (OBJ** m : members) {
        UniObj** g = getGroupRecord(m);
        EXPECT_EQ(SInt16(q7n::uni::get16(g, q7n::group::kFindExtentV)), 5);
        EXPECT_EQ(SInt16(q7n::uni::get16(g, q7n::group::kFindExtentH)), 3);
        EXPECT_TRUE((**m).groupFlags & kGroupFindArea);
        EXPECT_TRUE((**m).changeBits & kObjChangeFindAreas);
    }
    // Dragged up-left: the area goes.
    ASSERT_TRUE(t.press(members[0], Point{5, 5}, false));
    // This is 4 left and 3 up. Negative distances are stored as zero extents and clear the flag,
    // yet the release still returns 0.
    t.move(Point{2, 1});
    EXPECT_EQ(t.release(visible), 0);
    for (OBJ** m : members) {
        UniObj** g = getGroupRecord(m);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentV), 0);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentH), 0);
        EXPECT_EQ((**m).groupFlags & kGroupFindArea, 0);
    }
    // A frame beyond the visible area changes nothing.
    ASSERT_TRUE(t.press(members[0], Point{5, 5}, true));
    t.move(Point{5, 500});
    EXPECT_EQ(t.release(visible), 1);
    EXPECT_EQ((**members[0]).groupFlags & (kGroupFindArea | kGroupFindTicks), 0);
    // The new object was given no group, so the press is refused.
    EXPECT_FALSE(t.press(newObj(), Point{0, 0}, false));
}

} // namespace
