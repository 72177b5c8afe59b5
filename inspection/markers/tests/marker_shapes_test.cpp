// The shape decision, the smoothing of a black-and-white window, the row scans and the tracers on
// drawn markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "imaging/fill/color_markers.h"
#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_shape.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;

constexpr Rect kDrawnBounds{0, 0, 80, 80};

class Drawn : public ::testing::TestWithParam<short> {
protected:
    void paint(const std::function<bool(int, int)>& in) {
        w.forEach([&](int h, int v) { w.setPx(h, v, in(h, v) ? w.white() : w.black()); });
    }
    PixMapHandle map() const { return GetGWorldPixMap(w.world()); }
    TestWorld w{GetParam(), kDrawnBounds};
};

bool disc(int h, int v, double ch, double cv, double r) {
    return std::hypot(h - ch, v - cv) <= r;
}
bool box(int h, int v, int l, int t, int r, int b) {
    return h >= l && h < r && v >= t && v < b;
}

TEST_P(Drawn, WhatShapeTellsDiscsFromSquares) {
    ASSERT_TRUE(w.ok());
    Rect window{5, 5, 75, 75};
    paint([](int h, int v) { return disc(h, v, 40, 40, 20); });
    EXPECT_EQ(whatShape(map(), &window, 0x7FFF), 0);
    paint([](int h, int v) { return box(h, v, 20, 20, 60, 60); });
    EXPECT_EQ(whatShape(map(), &window, 0x7FFF), 1);
    // Nothing of the colour: no outline, no decision.
    paint([](int, int) { return false; });
    EXPECT_EQ(whatShape(map(), &window, 0x7FFF), -1);
}

TEST(MarkerShape, SignAndSortOrders) {
    EXPECT_EQ(segn(-7), -1);
    EXPECT_EQ(segn(0), 0);
    EXPECT_EQ(segn(32767), 1);
    short values[] = {5, -3, 32767, -32768, 0};
    std::qsort(values, 5, sizeof(short), compareShort);
    EXPECT_EQ(values[0], -32768);
    EXPECT_EQ(values[4], 32767);
    // The second field is read unsigned: 0x8000 sorts after 0x7FFF.
    struct Rec {
        short index;
        UInt16 saturation;
    } recs[] = {{0, 0x8000}, {1, 0x7FFF}, {2, 3}};
    std::qsort(recs, 3, sizeof(Rec), compareSaturation);
    EXPECT_EQ(recs[0].index, 2);
    EXPECT_EQ(recs[1].index, 1);
    EXPECT_EQ(recs[2].index, 0);
}

TEST_P(Drawn, SmoothingActsOnSixteenBitsOnly) {
    ASSERT_TRUE(w.ok());
    // A lone white pixel at (10, 10); a black pixel at (30, 30) with four white neighbours.
    paint([](int h, int v) {
        return (h == 10 && v == 10) || ((h == 29 || h == 31) && v == 30) || (h == 30 && (v == 29 || v == 31));
    });
    Rect window{0, 0, 80, 80};
    EXPECT_EQ(myMachColorFill(map(), &window), 1);
    if (GetParam() == 16) {
        EXPECT_EQ(w.px(10, 10), w.black());
        EXPECT_EQ(w.px(30, 30), w.white());
        // The neighbours keep their own decision (each saw two white of nine, itself included).
        EXPECT_EQ(w.px(29, 30), w.white());
    } else {
        EXPECT_EQ(w.px(10, 10), w.white());
        EXPECT_EQ(w.px(30, 30), w.black());
    }
}

TEST_P(Drawn, EdgePictureLeavesTheWindowAlone) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int v) { return disc(h, v, 40, 40, 12); });
    Rect window{10, 10, 70, 70};
    markerEdgeUp(map(), &window);
    int changed = 0;
    w.forEach(
        [&](int h, int v) { changed += w.px(h, v) != (disc(h, v, 40, 40, 12) ? w.white() : w.black()); });
    EXPECT_EQ(changed, 0);
}

TEST_P(Drawn, RowScansStopAtTheWindowEdges) {
    ASSERT_TRUE(w.ok());
    // White at columns 20..29 of row 40, and at column 10, the window's left edge.
    paint([](int h, int v) { return v == 40 && ((h >= 20 && h < 30) || h == 10); });
    const Rect win{0, 10, 80, 50};
    struct Case {
        short (*scan)(PixMapHandle, const Rect*, short, short, short);
        short x, y, expect;
    } cases[] = {
        {SearchRight, 11, 40, 20},  {SearchRight, 30, 40, -1}, {SearchRightW, 20, 40, 30},
        {SearchRightW, 30, 40, 30}, {SearchLeft, 50, 40, 29},  {SearchLeft, 19, 40, -1}, // left edge excluded
        {SearchLeftW, 29, 40, 19},  {SearchLeft, 90, 40, -1},  {SearchRight, 11, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scan(map(), &win, c.x, c.y, 0x7FFF), c.expect) << c.x << "," << c.y;
    // Column 49 is the last a rightward scan reads; starting on the right edge reads from 49 too.
    paint([](int h, int v) { return v == 40 && h == 49; });
    EXPECT_EQ(SearchRight(map(), &win, 40, 40, 0x7FFF), 49);
    EXPECT_EQ(SearchLeft(map(), &win, 50, 40, 0x7FFF), 49);
    paint([](int h, int v) { return v == 40 && h == 50; });
    EXPECT_EQ(SearchRight(map(), &win, 40, 40, 0x7FFF), -1);
    EXPECT_EQ(SearchPix(map(), 50, 40, 0x7FFF), 1);
    EXPECT_EQ(SearchPix(map(), 80, 40, 0x7FFF), 0);
}

TEST_P(Drawn, TracedBlobsNeedSixRows) {
    ASSERT_TRUE(w.ok());
    for (const int height : {5, 6}) {
        for (short shape : {0, 1}) {
            paint([&](int h, int v) { return box(h, v, 20, 30, 60, 30 + height); });
            Rect window{5, 5, 75, 75};
            Point centre{0, 0};
            const UInt8 found = jumpTomarkerProc(w.world(), &window, &centre, 1, shape);
            if (height == 5) {
                EXPECT_EQ(found, 1) << "shape " << shape;
            } else {
                EXPECT_EQ(found, 0) << "shape " << shape;
                EXPECT_NEAR(centre.h, 39.5, 1) << "shape " << shape;
                EXPECT_NEAR(centre.v, 32.5, 1) << "shape " << shape;
            }
        }
    }
}

TEST_P(Drawn, BlobOnTheWindowBorderIsRefused) {
    ASSERT_TRUE(w.ok());
    struct Case {
        int l, t, r, b; // the drawn box
        const char* where;
    } cases[] = {
        {5, 30, 25, 50, "left column"},
        {30, 5, 50, 25, "top row"},
        {55, 30, 75, 50, "right column"},
        {30, 55, 50, 75, "bottom row"},
    };
    for (const Case& c : cases)
        for (short shape : {0, 1}) {
            paint([&](int h, int v) { return box(h, v, c.l, c.t, c.r, c.b); });
            Rect window{5, 5, 75, 75};
            Point centre{0, 0};
            EXPECT_EQ(jumpTomarkerProc(w.world(), &window, &centre, 1, shape), 2)
                << c.where << " shape " << shape;
        }
}

TEST_P(Drawn, OvalCentreWithTenths) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int v) { return disc(h, v, 37, 44, 10); });
    Rect window{5, 5, 75, 75};
    Point centre{0, 0};
    ASSERT_EQ(ovalCenter(w.world(), &window, &centre, 1), 0);
    EXPECT_EQ(window.left, 27);
    EXPECT_EQ(window.top, 34);
    EXPECT_EQ(window.right, 48);
    EXPECT_EQ(window.bottom, 55);
    EXPECT_EQ(centre.h, 37);
    EXPECT_EQ(centre.v, 44);
    // The disc holds an odd count, so half of it (rounded down) is reached one pixel before the
    // middle of the middle row and column: a tenth of the half width to the left and above.
    EXPECT_EQ(ovSubx, -1);
    EXPECT_EQ(ovSuby, -1);
    // A black marker on white is found with white = 0.
    w.forEach([&](int h, int v) { w.setPx(h, v, disc(h, v, 37, 44, 10) ? w.black() : w.white()); });
    window = Rect{5, 5, 75, 75};
    ASSERT_EQ(ovalCenter(w.world(), &window, &centre, 0), 0);
    EXPECT_EQ(centre.h, 37);
}

TEST_P(Drawn, RectangleCentreFromCornersOrGravity) {
    ASSERT_TRUE(w.ok());
    // A square turned 45 degrees: |dh| + |dv| <= 14 around (38, 41).
    paint([](int h, int v) { return std::abs(h - 38) + std::abs(v - 41) <= 14; });
    Rect window{5, 5, 75, 75};
    Point centre{0, 0};
    ASSERT_EQ(rectCenter(w.world(), &window, &centre, 1), 0);
    EXPECT_EQ(centre.h, 38);
    EXPECT_EQ(centre.v, 41);
    EXPECT_EQ(window.left, 24);
    EXPECT_EQ(window.right, 53);
    // An L: the upper rows lie right of the centre column, so no top-left corner exists and the
    // centre of gravity is taken.
    auto inL = [](int h, int v) { return box(h, v, 40, 20, 50, 40) || box(h, v, 20, 40, 50, 50); };
    paint(inL);
    window = Rect{5, 5, 75, 75};
    centre = Point{0, 0};
    ASSERT_EQ(rectCenter(w.world(), &window, &centre, 1), 0);
    Point g{0, 0};
    Rect blobBox{20, 20, 50, 50};
    GetGravity(map(), blobBox, &g, 0x7FFF);
    EXPECT_EQ(centre.h, g.h);
    EXPECT_EQ(centre.v, g.v);
}

TEST_P(Drawn, StrayPixelDoesNotMoveTheRectangleEdge) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int v) { return box(h, v, 30, 20, 50, 40) || (h == 22 && v == 31); });
    Rect window{5, 5, 75, 75};
    Point centre{0, 0};
    ASSERT_EQ(rectCenter(w.world(), &window, &centre, 1), 0);
    EXPECT_EQ(window.left, 30);
    EXPECT_EQ(centre.h, 39);
    EXPECT_EQ(centre.v, 29);
}

TEST_P(Drawn, CrossShapeUsesTheCrossFinder) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int v) {
        return (std::abs(h - 40) <= 2 && std::abs(v - 35) <= 12) ||
               (std::abs(v - 35) <= 2 && std::abs(h - 40) <= 12);
    });
    Rect window{5, 5, 75, 75};
    Point centre{0, 0};
    ASSERT_EQ(jumpTomarkerProc(w.world(), &window, &centre, 1, 3), 0);
    EXPECT_EQ(centre.h, 40);
    EXPECT_EQ(centre.v, 35);
    // The cross-hair was drawn in red across the window and black restored for later drawing.
    EXPECT_NE(w.px(6, 35), w.black());
    paint([](int h, int v) { return box(h, v, 20, 20, 60, 60); });
    EXPECT_EQ(jumpTomarkerProc(w.world(), &window, &centre, 1, 3), 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, Drawn, ::testing::Values(short(16), short(32)));

} // namespace
