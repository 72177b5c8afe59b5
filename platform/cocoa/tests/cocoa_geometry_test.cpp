/*
 * Checks rect and point arithmetic, the conversions between top-down Rect and bottom-up NSRect,
 * and the building and transforming of paths. Inputs and expected results are plain numbers, many
 * of them in tables that one loop runs through. Rects are compared with a small tolerance because
 * rotation, scaling and curves work in floating point. Some functions return a new value, while
 * NSRollArray and the path transforms change what they are given, so successive checks on one path
 * build on each other.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/cocoa_geometry.h"

namespace {

// The four checks are non-fatal, so a wrong rect reports all its wrong components at once. Callers
// checking curves pass a wider tolerance.
void expectRect(const NSRect& r, float x, float y, float w, float h, float tol = 1e-4f) {
    EXPECT_NEAR(r.origin.x, x, tol);
    EXPECT_NEAR(r.origin.y, y, tol);
    EXPECT_NEAR(r.size.width, w, tol);
    EXPECT_NEAR(r.size.height, h, tol);
}

struct PartCase {
    NSPoint p;
    int part;
};

TEST(CocoaGeometry, GetRectPart) {
    const NSRect r = NSMakeRect(0, 0, 100, 100); // inner area 2 .. 98, its centre 50
    // Corners are 2, 4, 6 and 8, the middles of the sides 3, 5, 7 and 9, the rest of the band 1,
    // and anything inside or outside it 0. The band runs from -2 up to but not including 2, and
    // from 98 up to but not including 102. A middle handle still holds at 53, three units from the
    // centre, but no longer at 53.5.
    const PartCase cases[] =
        {
            {{50, 101}, 3},  {{80, 101}, 1},  {{50, 50}, 0},  {{-1, 101}, 2},    {{200, 200}, 0},
            {{101, 101}, 4}, {{101, 50}, 5},  {{101, -1}, 6}, {{50, -1}, 7},     {{-1, -1}, 8},
            {{-1, 50}, 9},   {{101, 60}, 1},  {{53, 101}, 3}, {{53.5f, 101}, 1}, {{-2, 50}, 9},
            {{102, 50}, 0},  {{50, 102}, 0}, // the band is half-open like the rect
            {{98, 50}, 5},   {{1.9f, 50}, 9}, {{2, 50}, 0},
        };
    for (const auto& c : cases) EXPECT_EQ(NSGetRectPart(r, c.p), c.part) << c.p.x << "," << c.p.y;
}

struct StretchCase {
    int part;
    NSRect expected;
};

TEST(CocoaGeometry, StretchRect) {
    const NSRect r = NSMakeRect(0, 0, 10, 10);
    // Part 1 moves the whole rect. Parts 2, 8 and 9 drag the minimum-x side, 4, 5 and 6 the
    // maximum-x side, 2, 3 and 4 the maximum-y side, and 6, 7 and 8 the minimum-y side. Dragging a
    // minimum side by 2 also takes 2 off the width, as in 9: x 2, width 8. Numbers outside 1 to 9
    // change nothing.
    const StretchCase cases[] = {
        {1, NSMakeRect(2, 3, 10, 10)},
        {2, NSMakeRect(2, 0, 8, 13)},
        {3, NSMakeRect(0, 0, 10, 13)},
        {4, NSMakeRect(0, 0, 12, 13)},
        {5, NSMakeRect(0, 0, 12, 10)},
        {6, NSMakeRect(0, 3, 12, 7)},
        {7, NSMakeRect(0, 3, 10, 7)},
        {8, NSMakeRect(2, 3, 8, 7)},
        {9, NSMakeRect(2, 0, 8, 10)},
        {0, r},
        {10, r},
    };
    for (const auto& c : cases) {
        // NSStretchRect takes the part by pointer, so it gets a copy of the constant table entry.
        int part = c.part;
        NSRect out = NSStretchRect(r, NSMakeSize(2, 3), &part);
        expectRect(out, c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
                   c.expected.size.height);
        EXPECT_EQ(part, c.part);
    }
    // Dragging the minimum-x side across the maximum-x side turns the rect over, not inside out.
    int part = 9;
    // The side at 0 moves to 15, past the one at 10, so the rect now spans 10 to 15.
    expectRect(NSStretchRect(r, NSMakeSize(15, 0), &part), 10, 0, 5, 10);
    EXPECT_EQ(part, 9);
}

TEST(CocoaGeometry, ProportionalRectAndMapping) {
    NSRect frame = NSMakeRect(0, 0, 100, 50), r = NSMakeRect(0, 0, 10, 10);
    // Without the flag the rect grows to fit: the smaller of 100 / 10 and 50 / 10 gives a scale of
    // 5, and the 50 x 50 result is centred at x 25. With it the rect keeps its size when it fits
    // and is only shrunk when too big, as 400 x 100 is by 1/4.
    expectRect(NSProportionalRect(frame, r, false), 25, 0, 50, 50);
    expectRect(NSProportionalRect(frame, r, true), 45, 20, 10, 10);
    expectRect(NSProportionalRect(frame, NSMakeRect(0, 0, 400, 100), true), 0, 12.5f, 100, 25);

    NSRect src = NSMakeRect(0, 0, 10, 10), dst = NSMakeRect(100, 200, 20, 40);
    // The scales are 2 across and 4 up, so x is 100 + 5 * 2 and y is 200 + 5 * 4. A source without
    // width has no scale, and the rect comes back unchanged.
    expectRect(NSMapRect(NSMakeRect(5, 5, 1, 1), src, dst), 110, 220, 2, 4);
    expectRect(NSMapRect(NSMakeRect(5, 5, 1, 1), NSMakeRect(0, 0, 0, 10), dst), 5, 5, 1, 1);
    NSPoint p = NSMapPt(NSPoint{10, 0}, src, dst);
    EXPECT_FLOAT_EQ(p.x, 120);
    EXPECT_FLOAT_EQ(p.y, 200);
    // Scaling keeps the centre (5, 10) in place, so the origin moves out by half the growth.
    expectRect(CGRectScale(NSMakeRect(0, 0, 10, 20), 2), -5, -10, 20, 40);
}

TEST(CocoaGeometry, QuickDrawBridges) {
    Rect a = NSRect2Rect(NSMakeRect(20, 5, -10, 7.5f)); // 7.5 rounds to 8 (ties to even)
    EXPECT_EQ(a.left, 10);
    EXPECT_EQ(a.right, 20);
    EXPECT_EQ(a.top, 5);
    // The height is rounded before it is added: 5 + 8 = 13. Rounding the far edge 12.5 instead
    // would give 12.
    EXPECT_EQ(a.bottom, 13);
    Rect flipped = NSRect2Rect(NSMakeRect(10, 70, 20, 20), 100); // y 70 .. 90 from the bottom
    EXPECT_EQ(flipped.top, 10);
    EXPECT_EQ(flipped.bottom, 30);
    Rect q{10, 20, 30, 60}; // top, left, bottom, right
    expectRect(NSRectFromRect(q), 20, 10, 40, 20);
    expectRect(Rect2NSRect(q, 100), 20, 70, 40, 20);
    Rect back = NSRect2Rect(Rect2NSRect(q, 100), 100);
    EXPECT_EQ(back.top, q.top);
    EXPECT_EQ(back.left, q.left);
    EXPECT_EQ(back.bottom, q.bottom);
    EXPECT_EQ(back.right, q.right);
    // Components are rounded, not truncated, before they are compared: 2.6 becomes 3 and matches,
    // while 0.6 becomes 1 and differs from 0.
    EXPECT_TRUE(NSEqualRectsInt(NSMakeRect(0.4f, 1, 2, 3), NSMakeRect(0, 1.2f, 2.3f, 2.6f)));
    EXPECT_FALSE(NSEqualRectsInt(NSMakeRect(0.6f, 1, 2, 3), NSMakeRect(0, 1, 2, 3)));
}

struct PutInCase {
    NSRect r;
    NSRect expected;
};

TEST(CocoaGeometry, PutInRectInRect) {
    const NSRect bounds = NSMakeRect(0, 0, 100, 100);
    // The size is kept and only the origin moves. For the rect at (90, 95) the far sides are 110
    // and 115, so it shifts back by 10 and 15 to (80, 80).
    const PutInCase cases[] = {
        {NSMakeRect(10, 10, 20, 20), NSMakeRect(10, 10, 20, 20)},
        {NSMakeRect(-50, 30, 20, 20), NSMakeRect(0, 30, 20, 20)},     // wholly left, y within range
        {NSMakeRect(150, 30, 20, 20), NSMakeRect(80, 30, 20, 20)},    // wholly right
        {NSMakeRect(30, 150, 20, 20), NSMakeRect(30, 80, 20, 20)},    // wholly above
        {NSMakeRect(30, -50, 20, 20), NSMakeRect(30, 0, 20, 20)},     // wholly below
        {NSMakeRect(90, 95, 20, 20), NSMakeRect(80, 80, 20, 20)},     // sticking out at max x and max y
        {NSMakeRect(-10, 10, 120, 20), NSMakeRect(-10, 10, 120, 20)}, // wider: both corrections cancel
    };
    for (const auto& c : cases) {
        NSRect out = NSPutInRectInRect(bounds, c.r);
        expectRect(out, c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
                   c.expected.size.height);
    }
}

TEST(CocoaGeometry, RotationOfPointsRectsAndArrays) {
    NSPoint p = NSRollPoint(NSPoint{10, 0}, 0, 0, 90); // counter-clockwise with y up
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 10, 1e-5);
    NSRect turned = NSRollRect(NSMakeRect(0, 0, 40, 10), NSMakeRect(0, 0, 40, 10), 90);
    // The turn is about the centre (20, 5) and swaps the sides, so the origin is (20 - 5, 5 - 20).
    expectRect(turned, 15, -15, 10, 40, 1e-4f);

    // Kind 1 reads four numbers as x, y, width and height, whereas kind 3 below reads one
    // coordinate pair per item.
    std::vector<NSArrayItem> rect{0.0, 0.0, 40.0, 10.0};
    NSRollArray(rect, NSMakeRect(0, 0, 40, 10), 90, 1);
    EXPECT_NEAR(std::get<double>(rect[0]), 15, 1e-4);
    EXPECT_NEAR(std::get<double>(rect[3]), 40, 1e-4);
    std::vector<NSArrayItem> points{NSNumberList{30.0, 5.0}, NSNumberList{20.0, 5.0}};
    NSRollArray(points, NSMakeRect(0, 0, 40, 10), 180, 3);
    EXPECT_NEAR(std::get<NSNumberList>(points[0])[0], 10, 1e-4);
    EXPECT_NEAR(std::get<NSNumberList>(points[1])[0], 20, 1e-4);
    std::vector<NSArrayItem> untouched{1.0, 2.0};
    NSRollArray(untouched, NSMakeRect(0, 0, 4, 4), 90, 1); // too short for a rectangle
    // Kind 7 is not one that rolls anything. The same array went through both calls, so the check
    // below covers both.
    NSRollArray(untouched, NSMakeRect(0, 0, 4, 4), 90, 7);
    EXPECT_EQ(std::get<double>(untouched[0]), 1.0);
}

TEST(CocoaGeometry, CornerHandles) {
    NSRect h[8];
    // The 4 x 4 handles are centred on the grown outline, so a corner at -1 starts at -3 and the
    // middle at x 5 starts at 3.
    GetCornerHandleNSRect(NSMakeRect(0, 0, 10, 20), h); // grown: -1 .. 11, -1 .. 21
    expectRect(h[0], -3, 19, 4, 4);                     // (min x, max y)
    expectRect(h[1], 9, 19, 4, 4);                      // (max x, max y)
    expectRect(h[2], 9, -3, 4, 4);                      // (max x, min y)
    expectRect(h[3], -3, -3, 4, 4);                     // (min x, min y)
    expectRect(h[4], 3, 19, 4, 4);                      // middle of max y
    expectRect(h[5], 9, 8, 4, 4);                       // middle of max x
    expectRect(h[6], 3, -3, 4, 4);                      // middle of min y
    expectRect(h[7], -3, 8, 4, 4);                      // middle of min x
}

TEST(BezierPath, RoundedRectAndBounds) {
    NSBezierPath empty = NSBezierPath::bezierPathWithRoundedRect(NSMakeRect(0, 0, 0, 10), 3);
    EXPECT_TRUE(empty.isEmpty());
    NSBezierPath plain = NSBezierPath::bezierPathWithRoundedRect(NSMakeRect(0, 0, 10, 10), 0);
    EXPECT_EQ(plain.segments().size(), 5u); // a plain rectangle
    NSBezierPath round = NSBezierPath::bezierPathWithRoundedRect(NSMakeRect(0, 0, 20, 10), 50);
    // The radius is cut to half the smaller side: the arcs meet the sides' middles.
    expectRect(round.bounds(), 0, 0, 20, 10, 1e-3f);
    ASSERT_FALSE(round.segments().empty());
    // A radius of 5 uses up the whole height, and the path starts at x 10, the middle of the
    // maximum-y side.
    EXPECT_FLOAT_EQ(round.segments()[0].points[0].x, 10);
    EXPECT_FLOAT_EQ(round.segments()[0].points[0].y, 10);
    NSBezierPath oval = NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(10, 20, 30, 40));
    expectRect(oval.bounds(), 10, 20, 30, 40, 1e-3f);
}

TEST(BezierPath, Transforms) {
    NSBezierPath empty;
    // The transforms return the path they were given, and an empty path passes through unchanged.
    EXPECT_EQ(NSOffsetPath(&empty, 5, 5), &empty);
    EXPECT_TRUE(NSScalePath(&empty, NSRect{}, 2)->isEmpty());

    NSBezierPath p = NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 10, 20));
    NSOffsetPath(&p, 5, 5);
    expectRect(p.bounds(), 5, 5, 10, 20);
    // An empty rect here stands for the path's own centre. NSRollPath below differs: it takes the
    // centre of the empty rect literally, which is the origin.
    NSScalePath(&p, NSRect{}, 2); // about its own centre (10, 15)
    expectRect(p.bounds(), 0, -5, 20, 40);
    NSScalePathXY(&p, NSRect{}, 0.5f, 1);
    expectRect(p.bounds(), 5, -5, 10, 40);

    NSBezierPath bar = NSBezierPath::bezierPathWithRect(NSMakeRect(10, 0, 20, 4));
    NSRollPath(&bar, NSMakeRect(0, 0, 0, 0), 90); // about the origin: centre (20, 2) goes to (-2, 20)
    expectRect(bar.bounds(), -4, 10, 4, 20, 1e-4f);

    NSBezierPath line;
    line.moveToPoint({0, 5});
    line.lineToPoint({10, 5}); // no height: counted as 1 high
    NSMapPath(&line, NSMakeRect(0, 0, 10, 10), NSMakeRect(0, 0, 20, 20));
    NSRect b = line.bounds();
    // Dividing by the line's zero height would give an infinite or undefined scale, which would
    // show up in the bounds.
    EXPECT_TRUE(std::isfinite(b.size.width));
    EXPECT_NEAR(b.size.width, 20, 1e-4);
    EXPECT_NEAR(NSMidX(b), 10, 1e-4);
    EXPECT_NEAR(NSMidY(b), 11, 1e-4); // the centre of the mapped 10 x 1 bounds (5 .. 6)
}

} // namespace
