// Outline length, pixel count and shape test, overlays, quadrant gravity points and the shape
// angle, at both depths.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "imaging/fill/color_markers.h"
#include "imaging/fill/shape_measures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;

class Shapes : public ::testing::TestWithParam<short> {
protected:
    // Writes every pixel of the map, the shape in the colour and the rest in black, so a case
    // leaves nothing behind for the next.
    void paint(const std::function<bool(int, int)>& in) {
        w.forEach([&](int h, int v) { w.setPx(h, v, in(h, v) ? colour32() : w.black()); });
    }
    // The colour as stored: the 15-bit code, or its widening at 32 bits.
    std::uint32_t colour32() const { return GetParam() == 16 ? 0x7C00u : 0xFFFF0000u; }
    PixMapHandle map() const { return GetGWorldPixMap(w.world()); }
    TestWorld w{GetParam(), Rect{0, 0, 20, 24}};
    static constexpr short kColour = 0x7C00;
};

TEST_P(Shapes, OutlineLengthStepsStraightAndDiagonal) {
    ASSERT_TRUE(w.ok());
    struct Case {
        const char* what;
        std::function<bool(int, int)> in;
        long double length;
    };
    // Lengths run between pixel centres along the outline, so a w x h rectangle gives 2 * ((w - 1)
    // + (h - 1)): the 3 x 4 one 2 * (2 + 3) = 10. The diagonal pair is walked there and back. Its
    // step is 1.4142 rather than the exact root of 2, which would miss the 1e-9 tolerance.
    const Case cases[] = {
        {"nothing", [](int, int) { return false; }, 0},
        {"one pixel", [](int h, int v) { return h == 5 && v == 5; }, 0},
        {"2 x 2 square", [](int h, int v) { return h >= 5 && h < 7 && v >= 5 && v < 7; }, 4.0L},
        {"diagonal pair", [](int h, int v) { return (h == 5 && v == 5) || (h == 6 && v == 6); }, 2 * 1.4142L},
        {"3 x 4 rectangle", [](int h, int v) { return h >= 2 && h < 5 && v >= 8 && v < 12; }, 10.0L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint(c.in);
        Rect r{0, 0, 20, 24};
        EXPECT_NEAR(double(doOutLineLen(map(), &r, kColour, nullptr)), double(c.length), 1e-9);
    }
}

TEST_P(Shapes, OutlineWalkStaysInsideThePixelMap) {
    ASSERT_TRUE(w.ok());
    // The area fills the map's corner and runs beyond the rectangle to the map's edges.
    paint([](int h, int v) { return h < 6 && v < 4; });
    Rect r{0, 0, 2, 2};
    // The rectangle covers four pixels of the area, yet the result is the outline of the whole 6 x
    // 4 area, 2 * (5 + 3) = 16: the rectangle serves to find the start and does not bound the
    // walk.
    EXPECT_NEAR(double(doOutLineLen(map(), &r, kColour, nullptr)), 2.0 * (5 + 3), 1e-9);
    paint([](int, int) { return true; });
    Rect all{0, 0, 20, 24};
    EXPECT_NEAR(double(doOutLineLen(map(), &all, kColour, nullptr)), 2.0 * (23 + 19), 1e-9);
    // Started inside the area at the map's far corner, the walk reaches the map's edges at once.
    Rect corner{18, 22, 20, 24};
    // Just a range is checked here: the length must be above 0 and may not exceed 84, the outline
    // of the full 24 x 20 map.
    const long double fromCorner = doOutLineLen(map(), &corner, kColour, nullptr);
    EXPECT_GT(double(fromCorner), 0.0);
    EXPECT_LE(double(fromCorner), 2.0 * (23 + 19));
}

TEST_P(Shapes, ShapeCheckAgainstTheAreaAnOutlineExpects) {
    ASSERT_TRUE(w.ok());
    // A 2 x 2 square: outline 4, square area expected (4 / 4)^2 = 1, actual 4: deviation 3 / 4.
    paint([](int h, int v) { return h >= 5 && h < 7 && v >= 5 && v < 7; });
    struct Case {
        long kind, tolerance;
        short result;
    };
    // The tolerance is in percent, and a deviation equal to it passes: 75 gives 0, 74 gives 1.
    // Tolerance 0 gives 0 for the same square, so it does not act as the strictest setting. The
    // last two cases differ in kind alone, and 2 accepts what 0 refuses.
    for (const Case c : {Case{1, 75, 0}, Case{1, 74, 1}, Case{1, 0, 0}, Case{2, 10, 0}, Case{0, 10, 1}}) {
        Rect r{0, 0, 20, 24};
        EXPECT_EQ(shapeCheck(map(), &r, c.kind, c.tolerance, kColour), c.result)
            << "kind " << c.kind << " tolerance " << c.tolerance;
    }
    Rect r{0, 0, 20, 24};
    EXPECT_EQ(countDot(map(), &r, kColour), 4);
}

TEST_P(Shapes, TargetMadeWhiteOnBlack) {
    ASSERT_TRUE(w.ok());
    w.forEach(
        [&](int h, int v) { w.setPx(h, v, h >= 8 && h < 12 && v >= 8 && v < 12 ? w.black() : w.white()); });
    Rect r{4, 4, 16, 16};
    // The border of r is white at first, so the pixels inside r swap black and white. The second
    // call finds a black border, which makes the step repeatable without undoing itself.
    checkTargetBW(map(), &r);
    EXPECT_EQ(w.px(9, 9), w.white());
    EXPECT_EQ(w.px(5, 5), w.black());
    EXPECT_EQ(w.px(0, 0), w.white()); // outside
    // Now the border is black: nothing changes.
    checkTargetBW(map(), &r);
    EXPECT_EQ(w.px(9, 9), w.white());
}

TEST_P(Shapes, OverlayGainScalesAndLimits) {
    ASSERT_TRUE(w.ok());
    const bool deep = GetParam() == 32;
    const std::uint32_t p = deep ? 0xFF64C81Eu : std::uint32_t(10 << 10 | 20 << 5 | 3);
    struct Case {
        short gain;
        std::uint32_t want;
    };
    // Gain 16 doubles the channels and -16 halves them. Green runs into the limit when doubled: 20
    // to 31 instead of 40, 200 to 255 instead of 400. Halving drops the fraction, so blue 3
    // becomes 1.
    const Case cases[] = {
        {0, p},
        {16, deep ? 0xFFC8FF3Cu : std::uint32_t(20 << 10 | 31 << 5 | 6)},
        {-16, deep ? 0xFF32640Fu : std::uint32_t(5 << 10 | 10 << 5 | 1)},
    };
    for (const Case& c : cases) {
        w.forEach([&](int h, int v) { w.setPx(h, v, p); });
        OverLay(map(), Rect{0, 0, 2, 2}, c.gain);
        EXPECT_EQ(w.px(1, 1), c.want) << "gain " << c.gain;
        EXPECT_EQ(w.px(3, 3), p);
    }
    w.forEach([&](int h, int v) { w.setPx(h, v, p); });
    OverLay(map(), Rect{0, 0, 2, 2});
    EXPECT_EQ(w.px(0, 0), deep ? 0xFFC8FF3Cu : std::uint32_t(20 << 10 | 31 << 5 | 6));
    // A full red tint at 50 %: red halved, green and blue gone.
    w.forEach([&](int h, int v) { w.setPx(h, v, p); });
    OverLay(map(), Rect{0, 0, 2, 2}, 50, RGBColor{65535, 0, 0});
    EXPECT_EQ(w.px(0, 0), deep ? 0xFF310000u : std::uint32_t(4 << 10));
}

TEST_P(Shapes, QuadrantPointsInTheirOrderAndSinglePixels) {
    ASSERT_TRUE(w.ok());
    // Point lists v before h. The map's middle is v 10, h 12, so there is one pixel in each
    // quadrant, and its centre of gravity must be that pixel. The results go clockwise from the
    // top left.
    const Point at[4] = {
        {2, 3}, {4, 15}, {15, 16}, {14, 4}}; // top-left, top-right, bottom-right, bottom-left
    w.forEach([&](int h, int v) {
        bool on = false;
        for (const Point& q : at) on = on || (q.v == v && q.h == h);
        w.setPx(h, v, on ? w.white() : w.black());
    });
    Rect r{0, 0, 20, 24};
    Point p[4] = {};
    GetFourGravity(map(), &r, p, 0x7FFF);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].v, at[i].v) << i;
        EXPECT_EQ(p[i].h, at[i].h) << i;
    }
    // A single pixel at (7, 9) gives (7, 9), inside any rectangle that holds it.
    w.forEach([&](int h, int v) { w.setPx(h, v, v == 7 && h == 9 ? w.white() : w.black()); });
    // The smallest rectangle is the pixel itself. The answer stays (7, 9) for all three because it
    // is given in map coordinates, not relative to the rectangle's corner.
    for (const Rect q : {Rect{0, 0, 20, 24}, Rect{5, 6, 12, 12}, Rect{7, 9, 8, 10}}) {
        Point one{-1, -1};
        const DoublePoint c = GetGravity(map(), q, &one, 0x7FFF);
        EXPECT_EQ(one.v, 7);
        EXPECT_EQ(one.h, 9);
        EXPECT_DOUBLE_EQ(c.v, 7.0);
        EXPECT_DOUBLE_EQ(c.h, 9.0);
    }
    // The brightness centre of a single bright pixel is that pixel.
    const Point b = GetGravity(map(), Rect{0, 0, 20, 24});
    EXPECT_EQ(b.v, 7);
    EXPECT_EQ(b.h, 9);
}

TEST_P(Shapes, ShapeAngleOfRoundSquareAndDiagonalShapes) {
    ASSERT_TRUE(w.ok());
    struct Case {
        const char* what;
        std::function<bool(int, int)> in;
        double degrees;
    };
    // v grows downwards, so 45 degrees is the diagonal falling to the right and 135 the rising
    // one. Square and circle have no longer axis; for them the result is 0.
    const Case cases[] = {
        {"square", [](int h, int v) { return h >= 4 && h < 16 && v >= 4 && v < 16; }, 0},
        {"circle", [](int h, int v) { return (h - 10) * (h - 10) + (v - 10) * (v - 10) <= 36; }, 0},
        // Twice as long as wide, along the falling diagonal.
        {"falling diagonal", [](int h, int v) { return std::abs(h - v) <= 3 && h + v >= 8 && h + v <= 30; },
         45},
        {"rising diagonal",
         [](int h, int v) { return std::abs(h + v - 19) <= 3 && h - v >= -11 && h - v <= 11; }, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.forEach([&](int h, int v) { w.setPx(h, v, c.in(h, v) ? w.white() : w.black()); });
        EXPECT_NEAR(double(GetShapeAngle(map(), Rect{0, 0, 20, 20}, 0x7FFF)), c.degrees, 4.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Shapes, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

TEST(ImageInfoPanel, ShowHistogramAsksTheRegisteredPanel) {
    using InfoBag = q7n::hooks::Hooks<q7n::imaging::ImageInfoHooks>;
    InfoBag::Scoped scoped;
    // Depends on no panel being registered yet. Once the hook is set, its return value comes
    // through unchanged.
    EXPECT_EQ(ShowHistogram(nullptr), 0); // not configured
    InfoBag::get().openImageInfoWin = [](OpaqueGrafPtr*) -> short { return 7; };
    EXPECT_EQ(ShowHistogram(nullptr), 7);
}

} // namespace
