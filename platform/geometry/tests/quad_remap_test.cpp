#include <gtest/gtest.h>

#include "platform/geometry/quad_remap.h"

namespace {

bool sameRemapped(LongPoint a, LongPoint b) {
    return a.h == b.h && a.v == b.v;
}

TEST(CalcTriangle, AffineMapOfTheTriangle) {
    struct Case {
        const char* what;
        double X1, Y1, X2, Y2, X3, Y3;
        LongPoint in, out;
    };
    const Case cases[] = {
        {"onto itself", 0, 0, 1000, 0, 0, 1000, {300, 400}, {300, 400}},
        {"doubled", 0, 0, 2000, 0, 0, 2000, {300, 400}, {600, 800}},
        {"shifted", 10, -20, 1010, -20, 10, 980, {300, 400}, {310, 380}},
        {"truncated toward zero", 0, 0, 1000, 0, 0, -1001, {1, 1}, {1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongPoint p = c.in;
        EXPECT_TRUE(calcTriangle(0, 0, 1000, 0, 0, 1000, c.X1, c.Y1, c.X2, c.Y2, c.X3, c.Y3, &p, true));
        EXPECT_TRUE(sameRemapped(p, c.out)) << p.h << "," << p.v;
    }
}

TEST(CalcTriangle, OutsideOrFlatTrianglesLeaveThePoint) {
    LongPoint p{800, 800};
    EXPECT_FALSE(calcTriangle(0, 0, 1000, 0, 0, 1000, 0, 0, 2000, 0, 0, 2000, &p, true));
    EXPECT_TRUE(sameRemapped(p, {800, 800}));
    // Without the test the same point is mapped all the same.
    EXPECT_TRUE(calcTriangle(0, 0, 1000, 0, 0, 1000, 0, 0, 2000, 0, 0, 2000, &p, false));
    EXPECT_TRUE(sameRemapped(p, {1600, 1600}));
    // Three points on one line: no map at all.
    LongPoint q{5, 5};
    EXPECT_FALSE(calcTriangle(0, 0, 10, 10, 20, 20, 0, 0, 10, 10, 20, 20, &q, false));
    EXPECT_TRUE(sameRemapped(q, {5, 5}));
}

TEST(LongPointReMapping4, MapsByTheTriangleThatHoldsThePoint) {
    const LongPoint square[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // The right corner pushed out by 100: only the triangles next to it change.
    const LongPoint moved[4] = {{0, 0}, {1100, 0}, {1000, 1000}, {0, 1000}};
    struct Case {
        const char* what;
        const LongPoint* after;
        LongPoint in;
        bool ok;
        LongPoint out;
    };
    const Case cases[] = {
        {"identity inside", square, {250, 700}, true, {250, 700}},
        {"identity on an edge", square, {1000, 300}, true, {1000, 300}},
        {"identity at a corner", square, {0, 0}, true, {0, 0}},
        {"outside", square, {1001, 500}, false, {1001, 500}},
        {"left triangle follows the moved crossing", moved, {100, 600}, true, {104, 604}},
        {"top edge stretched", moved, {500, 0}, true, {550, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongPoint p = c.in;
        EXPECT_EQ(bool(LongPointReMapping4(&p, square, c.after)), c.ok);
        EXPECT_TRUE(sameRemapped(p, c.out)) << p.h << "," << p.v;
    }
}

TEST(LongPointReMapping4, FlatQuadrilateralMapsNothing) {
    const LongPoint flat[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    LongPoint p{10, 0};
    EXPECT_FALSE(LongPointReMapping4(&p, flat, flat));
    EXPECT_TRUE(sameRemapped(p, {10, 0}));
}

} // namespace
