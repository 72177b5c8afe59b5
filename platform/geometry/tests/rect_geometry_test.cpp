#include <gtest/gtest.h>

#include "platform/geometry/rect_geometry.h"
#include "platform/system/display.h"

namespace {

// Rect is (top, left, bottom, right); the tests write rectangles the same way.
void expectRect(const Rect& r, short top, short left, short bottom, short right) {
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.bottom, bottom);
    EXPECT_EQ(r.right, right);
}

TEST(RectGeometry, CentresTruncateTowardZeroUnlessFloating) {
    Rect r{-3, -3, 0, 0};
    Point c = Rect2Center(&r);
    EXPECT_EQ(c.h, -1); // -3 / 2 truncates toward zero
    EXPECT_EQ(c.v, -1);
    DoublePoint f = fRect2Center(&r);
    EXPECT_DOUBLE_EQ(f.h, -1.5);
    EXPECT_DOUBLE_EQ(f.v, -1.5);
    FloatRect fr{0.5f, 1.0f, 2.5f, 4.0f};
    DoublePoint g = FloatRect2Center(&fr);
    EXPECT_DOUBLE_EQ(g.h, 1.5);
    EXPECT_DOUBLE_EQ(g.v, 2.5);
}

TEST(RectGeometry, InsideAndOutside) {
    Rect outer{0, 0, 10, 10};
    Rect touching{0, 0, 10, 10}, sticking{0, 0, 11, 10};
    EXPECT_TRUE(RectInRect(&touching, &outer));
    EXPECT_FALSE(RectInRect(&sticking, &outer));
    // The corners are tested as points, the exclusive right edge included: a rectangle ending
    // where b begins has its right corners on b's left edge, inside b.
    Rect before{0, -10, 10, -1}, adjoining{0, -10, 10, 0}, overlapping{5, 5, 15, 15}, around{-5, -5, 15, 15};
    EXPECT_TRUE(RectOutRect(&before, &outer));
    EXPECT_FALSE(RectOutRect(&adjoining, &outer));
    EXPECT_FALSE(RectOutRect(&overlapping, &outer));
    EXPECT_TRUE(RectOutRect(&around, &outer)); // corners only are tested
}

struct RectPutInCase {
    Rect inner;
    Rect expected;
    bool wasInside;
};

TEST(RectGeometry, PutInRectInRect) {
    const Rect outer{0, 0, 100, 100};
    const RectPutInCase cases[] = {
        {{10, 10, 20, 20}, {10, 10, 20, 20}, true},
        {{90, 95, 110, 105}, {80, 90, 100, 100}, false}, // overlapping bottom right: pushed back
        {{-5, -50, 5, 150}, {0, -50, 10, 150}, false},   // wider than outer: both corrections cancel
        {{10, 200, 20, 220}, {10, 80, 20, 100}, false},  // wholly right of it
        {{-40, -30, -20, -10}, {0, 0, 20, 20}, false},   // wholly above and left
        {{150, 20, 160, 30}, {90, 20, 100, 30}, false},  // wholly below, horizontally fitting
    };
    for (const auto& c : cases) {
        Rect r = c.inner;
        EXPECT_EQ(bool(putInRectInRect(&outer, &r)), c.wasInside);
        expectRect(r, c.expected.top, c.expected.left, c.expected.bottom, c.expected.right);
    }
}

TEST(RectGeometry, ScalingAboutTheCentre) {
    Rect r{0, 0, 20, 10};
    InsetRect12(&r);
    expectRect(r, 5, 3, 15, 8);
    r = Rect{0, 0, 20, 10};
    InsetRect21(&r);
    expectRect(r, -10, -5, 30, 15);
    r = Rect{0, 0, 20, 10};
    InsetRectPercent(&r, 100);
    expectRect(r, 0, 0, 20, 10);
    InsetRectPercent(&r, 50); // W = 5.5, H = 10.5: moved by (trunc(5 - 2.75), trunc(10 - 5.25))
    expectRect(r, 4, 2, 14, 7);
}

TEST(RectGeometry, RecenterScreenUsesTheMainDisplay) {
    Rect r{5, 5, 105, 205};
    recenterScreen(&r); // headless display 1920 x 1080
    expectRect(r, 490, 860, 590, 1060);
}

TEST(RectGeometry, CentringAndMoving) {
    Rect a{0, 0, 100, 100}, b{0, 0, 10, 20};
    centerRectRect(&a, &b);
    expectRect(b, 45, 40, 55, 60);
    b = Rect{0, 0, 10, 20};
    centerRectRect_H(&a, &b);
    expectRect(b, 0, 40, 10, 60);
    b = Rect{0, 0, 10, 20};
    centerRectRect_V(&a, &b);
    expectRect(b, 45, 0, 55, 20);

    Rect odd{0, 0, 3, 3}, small{0, 0, 2, 2};
    FloatRect f = fCenterRectRect(&odd, &small);
    EXPECT_FLOAT_EQ(f.left, 0.5f);
    EXPECT_FLOAT_EQ(f.bottom, 2.5f);
    expectRect(small, 0, 0, 2, 2);

    Rect m{0, 0, 10, 10};
    MoveRect(&m, 100, 50);
    expectRect(m, 45, 95, 55, 105);

    Rect out;
    Point c = arrangeRect(&small, &a, &out);
    EXPECT_EQ(c.h, 50);
    expectRect(out, 49, 49, 51, 51);
}

struct RoundingCase {
    double value;
    short expected;
};

TEST(RectGeometry, FractionalMovesRound) {
    // fMoveRect rounds ties to even.
    const RoundingCase moves[] = {{5.5, 6}, {6.5, 6}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}};
    for (auto c : moves) {
        Rect r{0, -5, 0, 5}; // centre h 0
        fMoveRect(&r, c.value, 0);
        EXPECT_EQ(r.left, short(-5 + c.expected)) << c.value;
        EXPECT_EQ(r.right - r.left, 10);
    }
    // fOffsetRect rounds half away from zero, by the sign of the old edge.
    Rect r{0, 10, 0, 20};
    fOffsetRect(&r, 0.5, 0);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.right, 21);
    r = Rect{0, -10, 0, 0};
    fOffsetRect(&r, -0.5, 0);
    EXPECT_EQ(r.left, -11);
    EXPECT_EQ(r.right, -1);
    r = Rect{3, 3, 7, 7};
    fOffsetRect(&r, 0, 0);
    expectRect(r, 3, 3, 7, 7);
}

TEST(RectGeometry, ShutUpShrinksAndCentres) {
    Rect frame{0, 0, 100, 200};
    Rect r{0, 0, 400, 100}; // twice too tall: halved
    shutUpRect(&frame, &r);
    expectRect(r, 0, 88, 100, 113); // 25 x 100 about the frame's centre
    Rect small{7, 7, 17, 27};       // fits: only centred
    shutUpRect(&frame, &small);
    expectRect(small, 45, 90, 55, 110);
}

TEST(RectGeometry, AspectRatioFitting) {
    Rect frame{0, 0, 100, 200}; // 200 x 100
    Rect r{0, 0, 50, 50};
    double s = adjustRectRatio(&frame, &r);
    EXPECT_DOUBLE_EQ(s, 2.0);
    // Width trunc(200 / 2) = 100 about the old centre (-25 .. 75), then pushed back into the frame.
    expectRect(r, 0, 0, 50, 100);
    Rect tall{0, 0, 100, 20};
    justRectRect(&frame, &tall);
    expectRect(tall, 0, 90, 100, 110);
    Rect wide{0, 0, 10, 100};
    justRectRect(&frame, &wide);
    expectRect(wide, 40, 0, 60, 200);
}

TEST(RectGeometry, FitRectReportsExchanges) {
    Rect r{10, 20, 0, 0};
    EXPECT_TRUE(FitRect(&r));
    expectRect(r, 0, 0, 10, 20);
    EXPECT_FALSE(FitRect(&r));
}

TEST(RectGeometry, RoundPointSnapsToRowOrColumn) {
    Point anchor{10, 10};
    Point row = roundPoint(anchor, Point{12, 30}); // further away horizontally
    EXPECT_EQ(row.v, 10);
    EXPECT_EQ(row.h, 30);
    Point column = roundPoint(anchor, Point{30, 12});
    EXPECT_EQ(column.v, 30);
    EXPECT_EQ(column.h, 10);
    Point tie = roundPoint(anchor, Point{15, 15}); // equal distances give the column
    EXPECT_EQ(tie.v, 15);
    EXPECT_EQ(tie.h, 10);
}

TEST(RectGeometry, EnoughRectHoldsAnyRotation) {
    Rect r{0, 0, 40, 30}; // diagonal 50
    EnoughRect(&r, 2);
    expectRect(r, -6, -11, 46, 41);
}

} // namespace
