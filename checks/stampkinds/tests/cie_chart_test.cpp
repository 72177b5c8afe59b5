// The chromaticity chart: a geometry table whose lines really meet at the primaries, level lines
// that run through the primary at the top of the range and through the complementary point at the
// bottom, levels that read back from any point of their line, the level drag, and the chart as it
// lands in bitmaps of either byte order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "checks/stampkinds/cie_chart.h"

namespace {

double cieLineAt(const CIExyLine& l, double x) {
    return l.a * x + l.b;
}

bool cieNear(NSPoint a, NSPoint b, double eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// The distance of p from the segment a–b, and where along it p falls (0 at a, 1 at b).
double cieSegmentDistance(NSPoint a, NSPoint b, NSPoint p, double* along) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    *along = t;
    const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    return std::sqrt(qx * qx + qy * qy);
}

} // namespace

TEST(CIExyGeometry, LinesRunThroughThePrimariesWhiteAndComplementaryPoints) {
    const CIExyGeometry& g = initCIExy();
    EXPECT_EQ(&g, &initCIExy());
    // Side s joins primaries (s + 2) mod 3 and s: blue–red, red–green, green–blue.
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const NSPoint a = g.primary[std::size_t((s + 2) % 3)];
        const NSPoint b = g.primary[std::size_t(s)];
        EXPECT_NEAR(cieLineAt(g.side[std::size_t(s)], a.x), a.y, 2e-5);
        EXPECT_NEAR(cieLineAt(g.side[std::size_t(s)], b.x), b.y, 2e-5);
        // Primary p's white line meets the white point and the primary.
        EXPECT_NEAR(cieLineAt(g.whiteLine[std::size_t(s)], kCIExyWhite), kCIExyWhite, 2e-5);
        EXPECT_NEAR(cieLineAt(g.whiteLine[std::size_t(s)], g.primary[std::size_t(s)].x),
                    g.primary[std::size_t(s)].y, 2e-5);
        // The complementary point on side e lies on that side and on the white line of the primary
        // opposite it, (e + 1) mod 3.
        const NSPoint c = g.complementary[std::size_t(s)];
        EXPECT_NEAR(cieLineAt(g.side[std::size_t(s)], c.x), c.y, 2e-5);
        EXPECT_NEAR(cieLineAt(g.whiteLine[std::size_t((s + 1) % 3)], c.x), c.y, 2e-5);
    }
}

TEST(CIExyGeometry, LevelLinesEndAtThePrimaryAndAtTheOppositeSide) {
    const CIExyGeometry& g = initCIExy();
    const int min = -20, max = 80;
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        NSPoint a{}, b{};
        // The top of the range shrinks the chord to the primary itself; a level past it the same.
        for (int level : {max, max + 50}) {
            intersectionPoint(p, level, min, max, &a, &b);
            EXPECT_TRUE(cieNear(a, g.primary[std::size_t(p)], 1e-4)) << a.x << "," << a.y;
            EXPECT_TRUE(cieNear(b, g.primary[std::size_t(p)], 1e-4)) << b.x << "," << b.y;
        }
        // The bottom is the opposite side from one of its primaries to the other, through the
        // complementary point.
        for (int level : {min, min - 50}) {
            intersectionPoint(p, level, min, max, &a, &b);
            EXPECT_TRUE(cieNear(a, g.primary[std::size_t((p + 1) % 3)], 1e-4)) << a.x << "," << a.y;
            EXPECT_TRUE(cieNear(b, g.primary[std::size_t((p + 2) % 3)], 1e-4)) << b.x << "," << b.y;
            double along = 0;
            const NSPoint c = g.complementary[std::size_t((p + 2) % 3)];
            EXPECT_LT(cieSegmentDistance(a, b, c, &along), 1e-4);
            EXPECT_GT(along, 0.0);
            EXPECT_LT(along, 1.0);
        }
        // Level 0 crosses the white point.
        intersectionPoint(p, 0, min, max, &a, &b);
        double along = 0;
        EXPECT_LT(cieSegmentDistance(a, b, g.white, &along), 1e-4);
    }
    // No primary, no line: the outputs are left as they were.
    NSPoint a{9, 9}, b{9, 9};
    intersectionPoint(3, 10, min, max, &a, &b);
    intersectionPoint(-1, 10, min, max, &a, &b);
    EXPECT_TRUE(cieNear(a, NSPoint{9, 9}, 0) && cieNear(b, NSPoint{9, 9}, 0));
}

TEST(CIExyGeometry, LevelOfAPointInvertsItsLevelLine) {
    struct Range {
        int min, max;
    };
    for (Range r : {Range{-20, 80}, Range{-100, 100}, Range{-5, 250}}) {
        for (int p = 0; p < 3; ++p) {
            for (int level = r.min; level <= r.max; level += 3) {
                NSPoint a{}, b{};
                intersectionPoint(p, level, r.min, r.max, &a, &b);
                for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
                    const NSPoint q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                    EXPECT_NEAR(getLevelOfColor(p, r.min, r.max, q), level, 0.5)
                        << "primary " << p << " range " << r.min << ".." << r.max << " t " << t;
                }
            }
        }
    }
    EXPECT_EQ(getLevelOfColor(3, -20, 80, NSPoint{0.5f, 0.3f}), 0.0f);
    // The white point is level 0 of every colour.
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(getLevelOfColor(p, -20, 80, initCIExy().white), 0, 0.05);
}

TEST(CIExyGeometry, ARangeEndingAtZeroKeepsTheLineOnWhite) {
    // A level range with nothing above (or below) white would otherwise divide 0 by 0.
    NSPoint a{}, b{};
    intersectionPoint(0, 10, -20, 0, &a, &b);
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y));
    double along = 0;
    NSPoint a2{}, b2{};
    intersectionPoint(0, 0, -20, 80, &a2, &b2);
    EXPECT_TRUE(cieNear(a, a2, 1e-6) && cieNear(b, b2, 1e-6));
    intersectionPoint(1, -10, 0, 80, &a, &b);
    EXPECT_LT(cieSegmentDistance(a, b, initCIExy().white, &along), 1e-4);
}

TEST(CIExyGeometry, ClampMovesPointsOntoTheTriangle) {
    const CIExyGeometry& g = initCIExy();
    EXPECT_EQ(clamp(5, 0, 3), 3);
    EXPECT_EQ(clamp(-5, 0, 3), 0);
    EXPECT_EQ(clamp(2.5, 0, 3), 2.5);
    struct Case {
        float x, y;
        bool inside; // an inside point stays where it is
    };
    const Case cases[] = {
        {0.333f, 0.333f, true}, {0.6f, 0.3f, true},   {0.28f, 0.6f, true},  {0.2f, 0.05f, true},
        {0.9f, 0.9f, false},    {0.0f, 0.0f, false},  {0.7f, 0.0f, false},  {0.17f, 0.7f, false},
        {0.5f, 0.6f, false},    {-1.0f, 0.3f, false}, {0.45f, 2.0f, false}, {0.3f, 0.08f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        float x = c.x, y = c.y;
        clampX(&x, &y);
        if (c.inside) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
        // Inside or on every side, within rounding.
        EXPECT_GE(y, cieLineAt(g.side[0], x) - 1e-5);
        EXPECT_LE(y, cieLineAt(g.side[1], x) + 1e-5);
        EXPECT_LE(y, cieLineAt(g.side[2], x) + 1e-5);
        EXPECT_GE(x, g.primary[2].x);
        EXPECT_LE(x, g.primary[0].x);
    }
}

TEST(CIExyLevelDrag, PressPicksTheEdgeOrTheRange) {
    CIExyLevels levels;
    levels.lower[1] = 10;
    levels.upper[1] = 30;
    struct Case {
        int h;
        int mode;
    };
    const Case cases[] = {
        {20, kCIExyDragRange}, {11, kCIExyDragLower}, {29, kCIExyDragUpper}, {30, kCIExyDragUpper},
        {31, kCIExyDragUpper}, {10, kCIExyDragLower}, {9, kCIExyDragLower},  {12, kCIExyDragRange},
        {32, kCIExyNone},      {8, kCIExyNone},       {-20, kCIExyNone},
    };
    for (const Case& c : cases) {
        CIExyLevelDrag drag;
        EXPECT_EQ(drag.press(levels, 1, c.h), c.mode != kCIExyNone) << c.h;
        EXPECT_EQ(drag.isDragging, c.mode) << c.h;
        EXPECT_EQ(drag.startLevel, c.mode != kCIExyNone ? c.h : kCIExyNone) << c.h;
    }
    // Levels one apart: the upper edge wins over the lower one and the range.
    levels.lower[2] = 5;
    levels.upper[2] = 6;
    CIExyLevelDrag drag;
    EXPECT_TRUE(drag.press(levels, 2, 5));
    EXPECT_EQ(drag.isDragging, kCIExyDragUpper);
    // No colour chosen: nothing starts.
    CIExyLevelDrag idle;
    EXPECT_FALSE(idle.press(levels, 0, 20));
    EXPECT_FALSE(idle.active());
}

TEST(CIExyLevelDrag, MovesStopAtTheOtherEdgeAndTheRange) {
    struct Case {
        const char* what;
        int press;
        int moveTo;
        int lower, upper; // after the release
    };
    // lower 10, upper 30, range −20 .. 80.
    const Case cases[] = {
        {"click without a move", 20, 20, 10, 30},
        {"click on the upper edge", 30, 30, 10, 30},
        {"lower edge up", 10, 25, 25, 30},
        {"lower edge past the upper", 10, 60, 30, 30},
        {"lower edge below the range", 10, -90, -20, 30},
        {"upper edge up", 30, 70, 10, 70},
        {"upper edge past the range", 30, 200, 10, 80},
        {"upper edge below the lower", 30, -5, 10, 10},
        {"lower edge pressed one below, past the upper", 9, 60, 30, 30},
        {"upper edge pressed one above, past the lower", 31, -60, 10, 10},
        {"range down", 20, 5, -5, 15},
        {"range up to the top of the range", 20, 500, 60, 80},
        {"range down to the bottom of the range", 20, -500, -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIExyLevels levels;
        levels.lower[3] = 10;
        levels.upper[3] = 30;
        CIExyLevelDrag drag;
        ASSERT_TRUE(drag.press(levels, 3, c.press));
        drag.move(levels, 3, c.press + (c.moveTo - c.press) / 2);
        drag.move(levels, 3, c.moveTo);
        int lo = 0, up = 0;
        drag.shownLevels(levels, 3, &lo, &up);
        EXPECT_EQ(lo, c.lower);
        EXPECT_EQ(up, c.upper);
        // Nothing is stored until the release.
        EXPECT_EQ(levels.lower[3], 10);
        EXPECT_EQ(levels.upper[3], 30);
        drag.release(levels, 3);
        EXPECT_EQ(levels.lower[3], c.lower);
        EXPECT_EQ(levels.upper[3], c.upper);
        EXPECT_FALSE(drag.active());
        EXPECT_EQ(drag.startLevel, kCIExyNone);
        // The other colours are untouched.
        EXPECT_EQ(levels.lower[1], 0);
        EXPECT_EQ(levels.upper[2], 0);
    }
}

TEST(CIExyLevelDrag, ChartFrameRoundTripsAndPicksTheLevelUnderThePointer) {
    const CIExyChartFrame frame{400, 10, 30};
    const NSPoint v = frame.toView(NSPoint{0.25f, 0.5f});
    EXPECT_FLOAT_EQ(v.x, 10 + 30 + 0.25f * 370);
    EXPECT_FLOAT_EQ(v.y, 10 + 30 + 0.5f * 370);
    const NSPoint back = frame.toChroma(v);
    EXPECT_NEAR(back.x, 0.25, 1e-6);
    EXPECT_NEAR(back.y, 0.5, 1e-6);
    CIExyLevels levels;
    for (int level : {-20, -7, 0, 33, 80}) {
        NSPoint a{}, b{};
        intersectionPoint(0, level, levels.thresholdMin, levels.thresholdMax, &a, &b);
        const NSPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        EXPECT_EQ(CIExyLevelAt(1, levels, frame.toChroma(frame.toView(mid))), level);
    }
}

TEST(CIExyLocus, KnownWavelengthsAndTheInside) {
    struct Known {
        int nm;
        float x, y;
    };
    // Chromaticities of the 2° observer as the colorimetry tables list them.
    for (Known k : {Known{380, 0.1741f, 0.0050f}, Known{460, 0.1440f, 0.0297f}, Known{500, 0.0082f, 0.5384f},
                    Known{520, 0.0743f, 0.8338f}, Known{560, 0.3731f, 0.6245f}, Known{600, 0.6270f, 0.3725f},
                    Known{700, 0.7347f, 0.2653f}}) {
        const NSPoint p = CIExyLocusPoint(k.nm);
        EXPECT_NEAR(p.x, k.x, 6e-4) << k.nm;
        EXPECT_NEAR(p.y, k.y, 6e-4) << k.nm;
    }
    // A point between two table rows lies between its neighbours.
    const NSPoint a = CIExyLocusPoint(520), m = CIExyLocusPoint(522), b = CIExyLocusPoint(525);
    EXPECT_LT(a.y, m.y + 0.01f);
    EXPECT_GT(m.x, a.x);
    EXPECT_LT(m.x, b.x);
    for (NSPoint in :
         {NSPoint{0.333f, 0.333f}, NSPoint{0.64f, 0.33f}, NSPoint{0.3f, 0.6f}, NSPoint{0.15f, 0.06f}})
        EXPECT_TRUE(CIExyInsideLocus(in)) << in.x << "," << in.y;
    for (NSPoint out : {NSPoint{0.7f, 0.7f}, NSPoint{0.05f, 0.05f}, NSPoint{0.5f, 0.1f}, NSPoint{0.0f, 0.9f}})
        EXPECT_FALSE(CIExyInsideLocus(out)) << out.x << "," << out.y;
}

namespace {

// The bitmap pixel of chromaticity (x, y) on a chart of side n at margin m, as R, G, B, A.
struct CIEPixel {
    int r, g, b, a;
};
CIEPixel ciePixel(NSBitmapImageRep& rep, int n, int m, double x, double y) {
    const long col = m + long(std::lround(x * n));
    const long row = n - 1 - long(std::lround(y * n));
    const std::uint8_t* p = rep.row(row) + col * 4;
    if (rep.bitmapFormat() & NSBitmapFormatAlphaFirst) return {p[1], p[2], p[3], p[0]};
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(CIExyChart, FillsTheLocusInItsColoursInEitherByteOrder) {
    const int w = 300, m = 20, n = w - m;
    for (NSBitmapFormat format : {NSBitmapFormatAlphaFirst, NSBitmapFormat(0)}) {
        SCOPED_TRACE(format);
        auto image = std::make_shared<NSImage>(NSSize{float(w), float(w)});
        auto rep = NSBitmapImageRep::make(w, w, 4, format);
        // Leftovers of an earlier chart are cleared.
        for (long y = 0; y < w; ++y)
            for (long x = 0; x < w * 4; ++x) rep->row(y)[x] = 0x5A;
        image->addRepresentation(rep);
        Rect filled{-1, -1, -1, -1};
        ASSERT_TRUE(MakeCIExy7(image.get(), w, w, &filled, m, true, true));

        // Bounds of the locus: x from about 0.004 to 0.735, y from about 0.005 to 0.834.
        EXPECT_NEAR(filled.left, 0.0037 * n, 2);
        EXPECT_NEAR(filled.right, 0.7347 * n, 2);
        EXPECT_NEAR(filled.top, n - 0.8338 * n, 2);
        EXPECT_NEAR(filled.bottom, n - 0.0048 * n, 2);

        // Red, green and blue corners of the locus, away from the grid and the triangle.
        const CIEPixel red = ciePixel(*rep, n, m, 0.62, 0.33);
        EXPECT_EQ(red.a, 255);
        EXPECT_EQ(red.r, 255);
        EXPECT_LT(red.g, 80);
        EXPECT_LT(red.b, 40);
        const CIEPixel green = ciePixel(*rep, n, m, 0.25, 0.65);
        EXPECT_EQ(green.a, 255);
        EXPECT_EQ(green.g, 255);
        EXPECT_LT(green.r, 200);
        EXPECT_LT(green.b, 120);
        const CIEPixel blue = ciePixel(*rep, n, m, 0.17, 0.12);
        EXPECT_EQ(blue.a, 255);
        EXPECT_EQ(blue.b, 255);
        EXPECT_LT(blue.r, 40);
        EXPECT_LT(blue.g, 80);
        // Near white all three are high.
        const CIEPixel white = ciePixel(*rep, n, m, 0.34, 0.34);
        EXPECT_GT(std::min({white.r, white.g, white.b}), 180);
        // Outside the locus, off the grid and the fan: transparent.
        EXPECT_EQ(ciePixel(*rep, n, m, 0.65, 0.65).a, 0);
        EXPECT_EQ(ciePixel(*rep, n, m, 0.45, 0.05).a, 0);
        // The margin below the chart is only cleared.
        EXPECT_EQ(rep->row(w - 3)[w / 2 * 4 + 1], 0);
        // The grid line x = 0.5 outside the locus leaves a faint mark.
        const CIEPixel grid = ciePixel(*rep, n, m, 0.5, 0.65);
        EXPECT_GT(grid.a, 0);
        EXPECT_LT(grid.a, 128);
        // The fan's upper half-disc: dark on its left, light on its right.
        const long cx = n - 40, cy = n - 40; // y upward from the bitmap's bottom
        const std::uint8_t* lp = rep->row(w - 1 - (cy + 2)) + (cx - 30) * 4;
        const std::uint8_t* rp = rep->row(w - 1 - (cy + 2)) + (cx + 30) * 4;
        const int lg = format ? lp[1] : lp[0];
        const int rg = format ? rp[1] : rp[0];
        EXPECT_LT(lg, 60);
        EXPECT_GT(rg, 190);
    }
}

TEST(CIExyChart, WithoutAFourSampleBitmapNothingIsWritten) {
    Rect filled{7, 7, 7, 7};
    EXPECT_FALSE(MakeCIExy7(nullptr, 100, 100, &filled, 10, false, false));
    NSImage empty(NSSize{100, 100});
    EXPECT_FALSE(MakeCIExy7(&empty, 100, 100, &filled, 10, false, false));
    NSImage rgb(NSSize{100, 100});
    auto rep = NSBitmapImageRep::make(100, 100, 3, 0);
    rgb.addRepresentation(rep);
    EXPECT_FALSE(MakeCIExy7(&rgb, 100, 100, &filled, 10, false, false));
    EXPECT_EQ(rep->row(50)[150], 0);
    EXPECT_EQ(filled.top, 7);
    EXPECT_EQ(filled.right, 7);
}

TEST(CIExyChart, AChartLargerThanItsBitmapStaysInside) {
    // The chart asks for 400 pixels a side of a 120-pixel bitmap: what fits is drawn, nothing
    // beyond the bitmap's rows and columns is touched (the sanitizer build sees any stray write).
    NSImage image(NSSize{120, 120});
    auto rep = NSBitmapImageRep::make(120, 120, 4, NSBitmapFormatAlphaFirst);
    image.addRepresentation(rep);
    Rect filled{};
    EXPECT_TRUE(MakeCIExy7(&image, 400, 400, &filled, 10, true, true));
    EXPECT_LE(filled.left, filled.right);
}
