// The arithmetic of stamp snapping.
#include "model/stamps/stamp_snapping.h"

#include <gtest/gtest.h>

namespace q7n::snapping {
namespace {

// From a threshold of 60, a side of 14 takes nothing off, 15 takes 1, and 300 and 1000 both take
// 20, so the reduction has a ceiling. The floor is separate: 35 less 20 would be 15, but the bar
// stops at 30.
TEST(StampSnapping, ScoreToBeatFallsWithTheBoxButNotBelowThirty) {
    struct Case {
        long threshold;
        Rect box;
        long bar;
    };
    for (const Case& c : {Case{60, Rect{0, 0, 300, 300}, 40}, Case{60, Rect{0, 0, 14, 14}, 60},
                          Case{60, Rect{0, 0, 15, 15}, 59}, Case{60, Rect{0, 0, 1000, 1000}, 40},
                          Case{35, Rect{0, 0, 300, 300}, 30}, Case{100, Rect{0, 0, 0, 0}, 100}}) {
        EXPECT_EQ(scoreToBeat(c.threshold, c.box), c.bar) << c.threshold << " " << c.box.right;
    }
}

// Only a score above the bar snaps: margins of 0 and -41 give level 0, 1 gives 1, 12 gives 2, and
// 30 and 60 both give 3.
TEST(StampSnapping, SnapLevelGrowsWithTheMargin) {
    struct Case {
        long score, bar;
        short level;
    };
    for (const Case& c : {Case{70, 40, 3}, Case{40, 40, 0}, Case{41, 40, 1}, Case{52, 40, 2},
                          Case{100, 40, 3}, Case{-1, 40, 0}}) {
        EXPECT_EQ(snapLevel(c.score, c.bar), c.level) << c.score << " over " << c.bar;
    }
}

TEST(StampSnapping, ReductionGrowsWithTheStampsShareOfTheView) {
    const Rect view{0, 0, 480, 640};
    EXPECT_EQ(reductionLevel(Rect{0, 0, 10, 10}, view), 2);
    EXPECT_EQ(reductionLevel(Rect{0, 0, 240, 320}, view), 4); // a quarter of the view
    EXPECT_EQ(reductionLevel(view, view), 10);
    // A view without area has no share to work out, so the lowest level, 2, is returned.
    EXPECT_EQ(reductionLevel(Rect{0, 0, 10, 10}, Rect{0, 0, 0, 0}), 2);
}

// The limit itself is large enough: 12 by 12 passes with a limit of 12.
TEST(StampSnapping, SmallestSizeAppliesToEitherSide) {
    EXPECT_TRUE(tooSmallToSnap(Rect{0, 0, 10, 40}, 12));
    EXPECT_TRUE(tooSmallToSnap(Rect{0, 0, 40, 10}, 12));
    EXPECT_FALSE(tooSmallToSnap(Rect{0, 0, 12, 12}, 12));
}

} // namespace
} // namespace q7n::snapping
