// Turning single points in their integer, float and truncating forms, and the CGRect turns.
#include <gtest/gtest.h>

#include <cmath>

#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

// The point starts 10 to the right of the centre (37, -12). With y growing downwards, a clockwise
// quarter turn puts it 10 below, at (37, -2), and -90 must agree with 270.
TEST(PointTurns, IntegerQuarterTurnsAreExactAndClockwise) {
    const long cx = 37, cy = -12;
    struct Case {
        double degrees;
        long x, y; // turned (cx + 10, cy)
    };
    const Case cases[] = {
        {90, cx, cy + 10}, {180, cx - 10, cy}, {270, cx, cy - 10}, {-90, cx, cy - 10}, {0, cx + 10, cy}};
    for (const Case& c : cases) {
        long x = cx + 10, y = cy;
        rollPoint2(cx, cy, c.degrees, &x, &y);
        EXPECT_EQ(x, c.x) << c.degrees;
        EXPECT_EQ(y, c.y) << c.degrees;
        long x3 = cx + 10, y3 = cy;
        // rollPoint3 takes the turn in radians, so the degrees of the table are converted first.
        rollPoint3(cx, cy, c.degrees * 3.141592653589793 / 180.0, &x3, &y3);
        EXPECT_EQ(x3, c.x) << c.degrees;
        EXPECT_EQ(y3, c.y) << c.degrees;
    }
    long x = cx + 7, y = cy + 3;
    // Each call turns the result of the one before, so a slip of one pixel would still show after
    // the full circle.
    for (int i = 0; i < 4; ++i) rollPoint2(cx, cy, 90, &x, &y);
    EXPECT_EQ(x, cx + 7);
    EXPECT_EQ(y, cy + 3);
    Point p{short(cy + 3), short(cx + 7)};
    for (int i = 0; i < 4; ++i) rollPoint(double(cx) + 0.9, double(cy) + 0.9, 90.0, &p);
    EXPECT_EQ(p.h, cx + 7);
    EXPECT_EQ(p.v, cy + 3);
}

TEST(PointTurns, TruncatingFormTruncatesWhereTheRoundingFormRounds) {
    // (10, 0) turned by 60 about the origin lands at (5, 8.66): the truncating form gives 8 where
    // the rounding form gives 9.
    long x = 10, y = 0;
    rollPoint4(0.0, 0.0, 60.0, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 8);
    long x3 = 10, y3 = 0;
    rollPoint3(0, 0, 60.0 * 3.141592653589793 / 180.0, &x3, &y3);
    EXPECT_EQ(x3, 5);
    EXPECT_EQ(y3, 9);
    long x0 = 10, y0 = 0;
    // The offsets from this centre are 9.5 and -0.5, yet truncation must hand back (10, 0)
    // unchanged.
    rollPoint4(0.5, 0.5, 0.0, &x0, &y0);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(y0, 0);
}

TEST(PointTurns, FloatFormsDoNotRound) {
    FloatPoint p{10.0f, 0.0f};
    fRollPoint(0.0f, 0.0f, 30.0f, &p);
    EXPECT_NEAR(p.x, 8.660254f, 1e-5f);
    EXPECT_NEAR(p.y, 5.0f, 1e-5f);
    float x = 10.0f, y = 0.0f;
    // This overload takes the sine and then the cosine: 10 * 0.866 gives x and 10 * 0.5 gives y.
    rollPoint(0.0f, 0.0f, 0.5f, 0.8660254f, &x, &y);
    EXPECT_NEAR(x, 8.660254f, 1e-5f);
    EXPECT_NEAR(y, 5.0f, 1e-5f);
}

TEST(PointTurns, CGRectTurnsThroughTwoCornersAndMapsBetweenFrames) {
    const CGRect r = CGRectMake(10, 20, 30, 10);
    // The 30 by 10 rectangle is centred on (25, 25), so a quarter turn about that point swaps its
    // sides and keeps its centre.
    const CGRect q = rollCRRect(25.0, 25.0, 90, r);
    EXPECT_NEAR(q.size.width, 10.0f, 1e-4f);
    EXPECT_NEAR(q.size.height, 30.0f, 1e-4f);
    EXPECT_NEAR(q.origin.x + q.size.width / 2, 25.0f, 1e-4f);
    const CGRect same = rollCRRect(25.0, 25.0, 360, r);
    EXPECT_EQ(same.origin.x, r.origin.x);
    EXPECT_EQ(same.size.width, r.size.width);
    // The offset (5, 10) in the source frame scales by 50/100 across and 50/200 down, so both come
    // to 2.5.
    const CGRect m =
        CGMapRect(CGRectMake(15, 30, 10, 20), CGRectMake(10, 20, 100, 200), CGRectMake(0, 0, 50, 50));
    EXPECT_FLOAT_EQ(m.origin.x, 2.5f);
    EXPECT_FLOAT_EQ(m.origin.y, 2.5f);
    EXPECT_FLOAT_EQ(m.size.width, 5.0f);
    EXPECT_FLOAT_EQ(m.size.height, 5.0f);
}

} // namespace

namespace {

TEST(PointTurns, ClipInTvRectKeepsWhatTouchesTheInsetFrameFromInside) {
    q7n::test::ScopedValue<Rect> restore{::tvRect, ::tvRect};
    ::tvRect = Rect{0, 0, 480, 640};
    struct Case {
        Rect r;
        bool inside;
        Rect after;
    };
    // The frame is tvRect drawn in by one pixel, (1, 1, 479, 639). Filling it exactly counts as
    // inside; bottom 500 and right 700 are cut to 479 and 639, and the result is false.
    const Case cases[] = {
        {{1, 1, 479, 639}, true, {1, 1, 479, 639}},
        {{0, 10, 20, 30}, false, {1, 10, 20, 30}},
        {{400, 600, 500, 700}, false, {400, 600, 479, 639}},
    };
    for (const Case& c : cases) {
        Rect r = c.r;
        EXPECT_EQ(bool(clipInTvRect(&r)), c.inside);
        EXPECT_TRUE(EqualRect(&r, &c.after)) << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }
}

} // namespace
