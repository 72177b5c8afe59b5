// The move area of a side: the bounding rectangle of the move points of its visible objects.
#include <vector>

#include "model/objects/move_area.h"
#include "model/objects/tests/store_fixture.h"

namespace {

using q7n::test::StoreTest;

struct MovePoint {
    SInt32 x, y;
    UInt32 flags;
};

class MoveArea : public StoreTest {
protected:
    static void place(const std::vector<MovePoint>& points) {
        for (const MovePoint& p : points) {
            OBJ** o = newObj();
            (**o).moveX = p.x;
            (**o).moveY = p.y;
            (**o).flags = p.flags;
        }
    }
};

TEST_F(MoveArea, BoundsTheVisibleMovePointsOfTheSide) {
    struct Case {
        const char* name;
        std::vector<MovePoint> points;
        bool found;
        LongRect area; // left, top, right, bottom
    };
    // kObjFlagHidden does the hiding in this combination: a later row sets kObjFlagHiddenForMoment
    // without it, and that object still counts.
    constexpr UInt32 kModeHidden = kObjFlagHidden | kObjFlagHiddenForMoment;
    // With no visible object the rectangle is still written, left and top as the largest 32-bit
    // value and right and bottom as -1. The last row shows that -1 cannot serve as the starting
    // maximum: its right edge is -10, and a running maximum from -1 would stay at -1.
    const Case cases[] = {
        {"no objects", {}, false, {0x7FFFFFFF, 0x7FFFFFFF, -1, -1}},
        {"one object", {{300, 40, 0}}, true, {300, 40, 300, 40}},
        {"spread", {{300, 40, 0}, {100, 900, 0}, {250, 10, 0}}, true, {100, 10, 300, 900}},
        {"hidden left out",
         {{300, 40, 0}, {5, 5, kObjFlagHidden}, {9000, 9000, kModeHidden}},
         true,
         {300, 40, 300, 40}},
        {"only hidden", {{5, 5, kObjFlagHidden}}, false, {0x7FFFFFFF, 0x7FFFFFFF, -1, -1}},
        {"other bits do not hide", {{7, 8, kObjFlagNG | kObjFlagHiddenForMoment}}, true, {7, 8, 7, 8}},
        {"left of the origin", {{-50, -20, 0}, {-10, -1, 0}}, true, {-50, -20, -10, -1}},
    };
    for (const Case& c : cases) {
        // Each case needs an empty list, or points of the case before would widen the rectangle.
        q7n::model::resetProgramState();
        gSide = kSideA;
        place(c.points);
        // Four values that no case expects, so a rectangle left unwritten would be noticed.
        LongRect r{1, 2, 3, 4};
        EXPECT_EQ(getMoveAreaRect(&r), c.found) << c.name;
        EXPECT_EQ(r.left, c.area.left) << c.name;
        EXPECT_EQ(r.top, c.area.top) << c.name;
        EXPECT_EQ(r.right, c.area.right) << c.name;
        EXPECT_EQ(r.bottom, c.area.bottom) << c.name;
    }
}

TEST_F(MoveArea, AskedForASideItReadsThatSideAndKeepsTheCurrentOne) {
    gSide = kSideA;
    place({{10, 10, 0}});
    gSide = kSideB;
    place({{70, 80, 0}, {20, 90, 0}});
    gSide = kSideA;
    LongRect r{};
    // Side A's point (10, 10) would pull left and top down to 10, so 20 and 80 prove that side B
    // alone was read.
    ASSERT_TRUE(getMoveAreaRect(kSideB, &r));
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right, 70);
    EXPECT_EQ(r.bottom, 90);
    EXPECT_EQ(gSide, kSideA);
}

} // namespace
