// The drawing view's geometry: the corner-switch table of a stretch, the hit test's order (corner
// handles, then the smallest area), the band's OR grouping, the size texts and the picture's place.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "checks/learndiff/hist_view_geometry.h"

namespace hist = q7n::hist;

namespace hist_view_geometry_test {
namespace {

void expectRect(NSRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

TEST(HistViewGeometry, StretchChangesTheDraggedCornerAndSwitchesWhenTheRectangleTurnsInsideOut) {
    // The rectangle (10, 10, 20, 20), y up; each corner dragged normally and past the opposite
    // sides: only across the width, only across the height, across both.
    const struct Case {
        int corner;
        float dx, dy;
        NSRect want;
        int wantCorner;
    } cases[] = {
        {1, 5, 3, {{15, 10}, {15, 23}}, 1},  {1, 30, 0, {{30, 10}, {10, 20}}, 2},
        {1, 0, -30, {{10, 0}, {20, 10}}, 4}, {1, 30, -30, {{30, 0}, {10, 10}}, 3},
        {2, 5, 5, {{10, 10}, {25, 25}}, 2},  {2, -30, 0, {{0, 10}, {10, 20}}, 1},
        {2, 0, -30, {{10, 0}, {20, 10}}, 3}, {2, -30, -30, {{0, 0}, {10, 10}}, 4},
        {3, 5, 5, {{10, 15}, {25, 15}}, 3},  {3, -30, 0, {{0, 10}, {10, 20}}, 4},
        {3, 0, 30, {{10, 30}, {20, 10}}, 2}, {3, -30, 30, {{0, 30}, {10, 10}}, 1},
        {4, 5, 5, {{15, 15}, {15, 15}}, 4},  {4, 30, 0, {{30, 10}, {10, 20}}, 3},
        {4, 0, 30, {{10, 30}, {20, 10}}, 1}, {4, 30, 30, {{30, 30}, {10, 10}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner << " by " << c.dx << ", " << c.dy);
        const hist::StretchStep s = hist::stretchRect(NSMakeRect(10, 10, 20, 20), c.corner, c.dx, c.dy);
        expectRect(s.rect, c.want.origin.x, c.want.origin.y, c.want.size.width, c.want.size.height);
        EXPECT_EQ(s.corner, c.wantCorner);
    }
}

TEST(HistViewGeometry, AStretchContinuedPastTheSwitchKeepsFollowingThePointer) {
    // Corner 1 dragged right by 25 and then by 5 more: after the switch the drag holds the right
    // edge, which goes on moving right.
    hist::StretchStep s = hist::stretchRect(NSMakeRect(10, 10, 20, 20), 1, 25, 0);
    expectRect(s.rect, 30, 10, 5, 20);
    ASSERT_EQ(s.corner, 2);
    s = hist::stretchRect(s.rect, s.corner, 5, 0);
    expectRect(s.rect, 30, 10, 10, 20);
    EXPECT_EQ(s.corner, 2);
}

TEST(HistViewGeometry, PathsAreFilledByTheNonZeroRule) {
    NSBezierPath ell; // an L: the notch at the top right is outside
    ell.moveToPoint({0, 0});
    ell.lineToPoint({20, 0});
    ell.lineToPoint({20, 10});
    ell.lineToPoint({10, 10});
    ell.lineToPoint({10, 20});
    ell.lineToPoint({0, 20}); // left open: filling closes it
    NSBezierPath twice = NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 10, 10));
    twice.appendBezierPath(NSBezierPath::bezierPathWithRect(NSMakeRect(2, 2, 6, 6)));
    const NSBezierPath oval = NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(0, 0, 40, 20));
    const struct Case {
        const NSBezierPath* path;
        NSPoint p;
        bool inside;
    } cases[] = {
        {&ell, {5, 5}, true},   {&ell, {15, 5}, true},    {&ell, {5, 15}, true},  {&ell, {15, 15}, false},
        {&ell, {-1, 5}, false}, {&twice, {5, 5}, true},   {&twice, {1, 1}, true}, {&oval, {20, 10}, true},
        {&oval, {1, 1}, false}, {&oval, {39, 19}, false}, {&oval, {2, 10}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hist::pathContainsPoint(*c.path, c.p), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(HistViewGeometry, TheHitTestTakesTheSmallestFrameAndAHandleHitLeavesNoFrame) {
    const auto rect = [](float x, float y, float w, float h) {
        return std::optional<NSBezierPath>(NSBezierPath::bezierPathWithRect(NSMakeRect(x, y, w, h)));
    };
    const std::optional<NSBezierPath> big = rect(0, 0, 100, 100), small = rect(40, 40, 20, 20),
                                      huge = rect(0, 0, 1100, 1000), none;
    const struct Case {
        std::vector<std::optional<NSBezierPath>> paths;
        NSPoint p;
        int under;
    } cases[] = {
        {{big, small}, {50, 50}, 1}, // the smaller one inside the larger, either order
        {{small, big}, {50, 50}, 0},
        {{big, small}, {10, 10}, 0},        // only the larger one
        {{none, big}, {10, 10}, 1},         // a frame without outline is skipped
        {{big, small}, {200, 200}, -1},     // nothing
        {{big}, {100.5f, 100.5f}, -1},      // the top-right corner handle: no frame
        {{big, small}, {60.5f, 60.5f}, -1}, // the small frame's handle wins by its area
        {{huge}, {10, 10}, -1},             // never above the starting area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_EQ(hist::hitTestFrames(c.paths, c.p).under, c.under);
    }
}

TEST(HistViewGeometry, CornerHandlesAreNumberedFromTheTopLeftClockwise) {
    const NSRect r = NSMakeRect(10, 10, 20, 20); // grown by 1: 9..31
    const struct {
        NSPoint p;
        int corner;
    } cases[] = {{{9, 31}, 1},  {{31, 31}, 2}, {{31, 9}, 3},      {{9, 9}, 4},
                 {{20, 20}, 0}, {{12, 28}, 0}, {{7.5f, 32.5f}, 1}};
    for (const auto& c : cases) EXPECT_EQ(hist::cornerHandleAt(r, c.p), c.corner) << c.p.x << ", " << c.p.y;
}

TEST(HistViewGeometry, ABandGroupsTheFramesItMeetsUnderTheLowestFreeNumber) {
    const std::vector<NSRect> bounds = {NSMakeRect(0, 0, 10, 10), NSMakeRect(20, 0, 10, 10),
                                        NSMakeRect(40, 0, 10, 10), NSRect{}};
    std::vector<long> allUsed(31);
    for (long n = 1; n <= 31; ++n) allUsed[std::size_t(n - 1)] = n;
    const struct Case {
        const char* what;
        std::vector<NSRect> bounds;
        std::vector<long> numbers;
        NSRect band;
        std::optional<std::vector<long>> want;
    } cases[] = {
        {"two frames take the lowest free number",
         bounds,
         {1, 0, 3, 0},
         NSMakeRect(5, 5, 20, 2),
         std::vector<long>{2, 2, 3, 0}},
        {"three frames", bounds, {0, 0, 0, 0}, NSMakeRect(5, 5, 40, 2), std::vector<long>{1, 1, 1, 0}},
        {"one frame changes nothing", bounds, {1, 2, 3, 0}, NSMakeRect(21, 1, 2, 2), std::nullopt},
        {"no frame clears every number",
         bounds,
         {1, 2, 3, 4},
         NSMakeRect(0, 50, 60, 10),
         std::vector<long>{0, 0, 0, 0}},
        {"touching edges do not meet",
         bounds,
         {1, 2, 3, 0},
         NSMakeRect(10, 0, 10, 10),
         std::vector<long>{0, 0, 0, 0}},
        {"a frame without outline meets nothing",
         bounds,
         {0, 0, 0, 5},
         NSMakeRect(-5, -5, 100, 100),
         std::vector<long>{1, 1, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hist::bandOrNumbers(c.bounds, c.numbers, c.band), c.want);
    }
    // Every number in use: the group gets 0.
    std::vector<NSRect> many(31, NSMakeRect(0, 0, 10, 10));
    const auto grouped = hist::bandOrNumbers(many, allUsed, NSMakeRect(1, 1, 2, 2));
    ASSERT_TRUE(grouped);
    EXPECT_EQ(*grouped, std::vector<long>(31, 0));
}

TEST(HistViewGeometry, SizeTextsRoundToWholePixelsAndCountThePixelsInsideTheWindow) {
    const struct Case {
        NSRect r;
        bool count;
        long percentage;
        const char* want;
    } cases[] = {
        {{{0, 0}, {40, 30}}, false, 50, "40, 30"},
        {{{0, 0}, {40, 30}}, true, 50, "40, 30 ( 600)"},
        {{{3, 4}, {39.6f, 30.2f}}, false, 0, "40, 30"},
        {{{0, 0}, {7, 3}}, true, 33, "7, 3 ( 6)"}, // 33 x 21 / 100, integer arithmetic
        {{{0, 0}, {40, 30}}, true, 0, "40, 30 ( 0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(hist::frameSizeLabel(c.r, c.count, c.percentage), c.want);
}

TEST(HistViewGeometry, ThePictureIsFittedAndCentredInsideTheInsetBounds) {
    const NSRect bounds = NSMakeRect(0, 0, 216, 166);
    const struct Case {
        float w, h;
        NSRect want;
    } cases[] = {
        {200, 150, {{8, 8}, {200, 150}}}, // exactly the inset bounds
        {400, 300, {{8, 8}, {200, 150}}}, // reduced
        {100, 75, {{8, 8}, {200, 150}}},  // enlarged
        {400, 100, {{8, 58}, {200, 50}}}, // wide: centred vertically
        {0, 100, {{0, 0}, {0, 0}}},       // no picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const NSRect a = hist::viewImageArea(bounds, c.w, c.h);
        expectRect(a, c.want.origin.x, c.want.origin.y, c.want.size.width, c.want.size.height);
    }
}

TEST(HistViewGeometry, DragPointsFollowShiftAndStayInsideTheView) {
    const NSRect limits = NSMakeRect(2, 2, 96, 96);
    const NSPoint press{50, 50};
    const struct Case {
        NSPoint p;
        bool shift;
        NSPoint want;
    } cases[] = {
        {{60, 53}, true, {60, 50}}, // mostly horizontal: the press's y
        {{52, 70}, true, {50, 70}}, // mostly vertical: the press's x
        {{60, 53}, false, {60, 53}}, {{-10, 120}, false, {2, 98}}, {{150, 55}, true, {98, 50}},
    };
    for (const Case& c : cases) {
        const NSPoint q = hist::constrainDragPoint(c.p, press, c.shift, limits);
        EXPECT_FLOAT_EQ(q.x, c.want.x);
        EXPECT_FLOAT_EQ(q.y, c.want.y);
    }
}

TEST(HistViewGeometry, MovesAndTrialShiftsMapBetweenTheViewAndTheStoredBounds) {
    // Drawn in an area twice the present one: five view points right are ten stored units.
    const NSPoint o = hist::movedOrigin({40, 20}, NSMakeRect(0, 0, 400, 300), NSMakeRect(8, 8, 200, 150),
                                        {50, 50}, {55, 47});
    EXPECT_FLOAT_EQ(o.x, 50);
    EXPECT_FLOAT_EQ(o.y, 14);
    // Offsets count y down, the view y up.
    const NSPoint s = hist::trialShift(3, -2, 0.5f);
    EXPECT_FLOAT_EQ(s.x, 1.5f);
    EXPECT_FLOAT_EQ(s.y, 1.0f);
    const NSPoint v = hist::viewPointOf(10, 30, 100);
    EXPECT_FLOAT_EQ(v.x, 10);
    EXPECT_FLOAT_EQ(v.y, 70);
    // The search area grows by the steps in image pixels.
    const NSRect a = hist::searchAreaRect(NSMakeRect(10, 10, 20, 20), 3, 0.5f);
    expectRect(a, 8.5f, 8.5f, 23, 23);
}

} // namespace
} // namespace hist_view_geometry_test
