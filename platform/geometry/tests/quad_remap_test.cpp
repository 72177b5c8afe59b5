/*
 * Checks point mapping from the smallest piece upwards: one triangle, the crossing of two
 * diagonals, a quadrilateral split into four triangles at that crossing, and a grid of such cells.
 * InsetLongPoly, which moves corners relative to the same crossing, comes last. Two rules recur: a
 * true result comes with the mapped point, and a false one leaves the caller's values untouched.
 * Corner order differs between routines: a single quadrilateral lists its corners going round,
 * while grids and InsetLongPoly go row by row.
 */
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
    // The source triangle is (0, 0), (1000, 0), (0, 1000) throughout. In the last case v becomes 1
    // * -1001 / 1000 = -1.001, which must give -1 and not -2.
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
    // 800 + 800 exceeds 1000, so the point lies beyond the slanted side of the source triangle.
    LongPoint p{800, 800};
    EXPECT_FALSE(calcTriangle(0, 0, 1000, 0, 0, 1000, 0, 0, 2000, 0, 0, 2000, &p, true));
    EXPECT_TRUE(sameRemapped(p, {800, 800}));
    // Without the test the same point is mapped all the same.
    EXPECT_TRUE(calcTriangle(0, 0, 1000, 0, 0, 1000, 0, 0, 2000, 0, 0, 2000, &p, false));
    EXPECT_TRUE(sameRemapped(p, {1600, 1600}));
    // Three points on one line: no map at all.
    LongPoint q{5, 5};
    // The containment test is switched off here, so the refusal comes from the missing area alone.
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
    // Moving one corner also moves the crossing of the diagonals, from (500, 500) to about (523.8,
    // 523.8), so the left triangle changes although its two outer corners stay. The point (100,
    // 600) is 0.2 of the crossing plus 0.5 of the corner (0, 1000), which gives (104.76, 604.76)
    // and is truncated to (104, 604).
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
    // The point coincides with a corner, yet no triangle has an area that could hold it.
    LongPoint p{10, 0};
    EXPECT_FALSE(LongPointReMapping4(&p, flat, flat));
    EXPECT_TRUE(sameRemapped(p, {10, 0}));
}

TEST(CalcVertex, CrossingOfTwoLines) {
    double x = -1, y = -1;
    // The diagonals of a square meet in its middle.
    EXPECT_TRUE(calcVertex(0, 0, 100, 0, 100, 100, 0, 100, &x, &y));
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 50);
    EXPECT_TRUE(calcVertex(0, 0, 0, 20, 40, 20, 40, 0, &x, &y));
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, 10);
    // Parallel lines: nothing written.
    x = y = -7;
    EXPECT_FALSE(calcVertex(0, 0, 0, 10, 10, 0, 10, 10, &x, &y));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
}

// A 2 x 3 grid (two cells side by side), stage units, grid order row by row.
constexpr LongPoint kGrid[6] = {{0, 0}, {1000, 0}, {2000, 0}, {0, 1000}, {1000, 1000}, {2000, 1000}};

TEST(LongPointReMapping, SameGridKeepsEveryPointOfIt) {
    // Besides inner points this covers the outer edges, the edge shared by both cells and the
    // corners. The last point lies 4 units below the grid and is still accepted and kept as it is;
    // the next test refuses points 6 units out.
    const LongPoint points[] = {{1, 1},    {250, 700},  {999, 999},   {1500, 20},  {500, 0},
                                {0, 500},  {1000, 500}, {2000, 500},  {700, 1000}, {0, 0},
                                {2000, 0}, {0, 1000},   {2000, 1000}, {1994, 1004}};
    for (const LongPoint& in : points) {
        SCOPED_TRACE(testing::Message() << in.h << "," << in.v);
        LongPoint p = in;
        EXPECT_TRUE(LongPointReMapping(&p, kGrid, kGrid, 3, 2));
        EXPECT_TRUE(sameRemapped(p, in)) << p.h << "," << p.v;
    }
}

TEST(LongPointReMapping, MovesByTheCellAndTriangleThatHoldIt) {
    // The whole grid shifted by (30, -40) and its right column pushed out by 1000 more.
    LongPoint after[6];
    for (int i = 0; i < 6; ++i) after[i] = {kGrid[i].h + 30, kGrid[i].v - 40};
    // With three points to a row, indices 2 and 5 form the right column, so only the second cell
    // is stretched.
    after[2].h += 1000;
    after[5].h += 1000;
    struct Case {
        const char* what;
        LongPoint in;
        bool ok;
        LongPoint out;
    };
    // The second cell now runs from 1030 to 3030, so its middle (1500, 500) goes to h 2030, and v
    // only takes the shift to 460. Refused points must come back without even that shift.
    const Case cases[] = {
        {"first cell only shifts", {400, 300}, true, {430, 260}},
        {"a point on the right edge of the grid", {2000, 500}, true, {3030, 460}},
        {"a point on the bottom edge of the grid", {500, 1000}, true, {530, 960}},
        {"the lowest rightmost corner", {2000, 1000}, true, {3030, 960}},
        {"second cell stretched", {1500, 500}, true, {2030, 460}},
        {"right of the grid", {2006, 500}, false, {2006, 500}},
        {"below the grid", {500, 1006}, false, {500, 1006}},
        {"left of the grid", {-16, 500}, false, {-16, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongPoint p = c.in;
        EXPECT_EQ(bool(LongPointReMapping(&p, kGrid, after, 3, 2)), c.ok);
        EXPECT_TRUE(sameRemapped(p, c.out)) << p.h << "," << p.v;
    }
}

TEST(LongPointReMapping, DegenerateGridsLeaveThePoint) {
    const LongPoint flat[4] = {{0, 0}, {1000, 0}, {0, 0}, {1000, 0}};
    const LongPoint square[4] = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
    struct Case {
        const char* what;
        const LongPoint* before;
        const LongPoint* after;
        // Passed on as the number of points in a row and the number of rows; a cell needs at least
        // two of each.
        SInt32 a, n;
    };
    const Case cases[] = {
        {"one row", square, square, 4, 1},
        {"one column", square, square, 1, 4},
        {"a cell without area", flat, flat, 2, 2},
        {"an after cell whose diagonals do not cross", square, flat, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The point lies on the upper edge of the square, so in the last case the source cell
        // holds it and the refusal is due to the target cell.
        LongPoint p{500, 0};
        EXPECT_FALSE(LongPointReMapping(&p, c.before, c.after, c.a, c.n));
        EXPECT_TRUE(sameRemapped(p, {500, 0}));
    }
}

TEST(InsetLongPoly, MovesCornersTowardsOrAwayFromTheCrossing) {
    const LongPoint square[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    // The crossing is (50, 50). Positive amounts bring a corner closer to it and negative ones
    // push it away, separately for h and v: with 10 and 5 the corner (100, 0) becomes (90, 5).
    const auto grown = InsetLongPoly(square, -10, -10);
    const LongPoint wantGrown[4] = {{-10, -10}, {110, -10}, {-10, 110}, {110, 110}};
    const auto shrunk = InsetLongPoly(square, 10, 5);
    const LongPoint wantShrunk[4] = {{10, 5}, {90, 5}, {10, 95}, {90, 95}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sameRemapped(grown[std::size_t(i)], wantGrown[i]));
        EXPECT_TRUE(sameRemapped(shrunk[std::size_t(i)], wantShrunk[i]));
    }
    // Without a crossing there is nothing to move towards.
    const LongPoint flat[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const auto same = InsetLongPoly(flat, 5, 5);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameRemapped(same[std::size_t(i)], flat[i]));
}

} // namespace
