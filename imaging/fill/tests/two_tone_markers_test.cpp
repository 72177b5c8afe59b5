// Hole filling and symmetry, labelling of white areas, the largest block, gravity centres and the
// primary-colour effector, at both depths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "imaging/fill/block_finding.h"
#include "imaging/fill/color_markers.h"
#include "imaging/fill/two_tone.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/iutil/rotation.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;

class TwoTone : public ::testing::TestWithParam<short> {
protected:
    void paint(const std::function<bool(int, int)>& in, std::uint32_t ink, std::uint32_t ground) {
        w.forEach([&](int h, int v) { w.setPx(h, v, in(h, v) ? ink : ground); });
    }
    std::uint32_t rgb(int r, int g, int b) const {
        if (GetParam() == 16) return std::uint32_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
    }
    PixMapHandle map() const { return GetGWorldPixMap(w.world()); }
    long fillHoles(const Rect& r) {
        return GetParam() == 16 ? Anaume(map(), r, 0x7FFF) : Anaume32(map(), r, 0x00FFFFFFu);
    }
    TestWorld w{GetParam(), Rect{0, 0, 20, 30}};
};

TEST_P(TwoTone, HolesBetweenTwoPixelsOfTheColourAreFilled) {
    ASSERT_TRUE(w.ok());
    struct Case {
        const char* row; // 'c' colour, '.' other
        long filled;
        const char* after;
    };
    const Case cases[] = {
        {"c..c.c", 3, "cccccc"},
        {"..c..", 0, "..c.."},
        {".c...c.", 3, ".ccccc."},
    };
    for (const Case& c : cases) {
        paint([&](int h, int v) { return v == 5 && h < int(std::strlen(c.row)) && c.row[h] == 'c'; },
              w.white(), w.black());
        const Rect r{5, 0, 6, short(std::strlen(c.row))};
        EXPECT_EQ(fillHoles(r), c.filled) << c.row;
        for (int h = 0; h < r.right; ++h)
            EXPECT_EQ(w.px(h, 5), c.after[h] == 'c' ? w.white() : w.black()) << c.row;
    }
}

TEST_P(TwoTone, SymmetricCentresRowsAndColumnsInTheBox) {
    ASSERT_TRUE(w.ok());
    // An L: column 2..3 of rows 2..9 and row 8..9 of columns 2..9; its box is (2, 2, 10, 10).
    auto ell = [](int h, int v) {
        return (h >= 2 && h < 4 && v >= 2 && v < 10) || (v >= 8 && v < 10 && h >= 2 && h < 10);
    };
    paint(ell, w.white(), w.black());
    Symmetric(map(), Rect{0, 0, 20, 30}, 0x7FFF, 0);
    // Rows of two become runs at column 2 + (8 - 2) / 2 = 5; the two full rows stay; then each
    // column's count is centred in rows 2..9.
    int count = 0;
    w.forEach([&](int h, int v) { count += w.px(h, v) == w.white(); });
    EXPECT_EQ(count, 28);
    EXPECT_EQ(w.px(5, 5), w.white());
    EXPECT_EQ(w.px(2, 2), w.black());
    EXPECT_EQ(w.px(2, 5), w.white()); // the two full rows, centred in the columns of the box
    // Nothing to re-centre: unchanged.
    paint([](int, int) { return false; }, w.white(), w.black());
    Symmetric(map(), Rect{0, 0, 20, 30}, 0x7FFF, 0);
    EXPECT_EQ(w.count(w.black()), 600);
}

TEST_P(TwoTone, LabelsAndTheLargestArea) {
    ASSERT_TRUE(w.ok());
    // A 4-pixel diagonal chain (8-connected) and a 3 x 3 square.
    paint(
        [](int h, int v) { return (h == v && h >= 1 && h <= 4) || (h >= 10 && h < 13 && v >= 10 && v < 13); },
        w.white(), w.black());
    Rect r{0, 0, 20, 30};
    EXPECT_EQ(makeRun(map(), &r), 1);
    EXPECT_EQ(w.px(1, 1), w.px(4, 4)); // one label along the diagonal
    EXPECT_NE(w.px(1, 1), w.px(10, 10));
    EXPECT_EQ(std::uint32_t(UInt16(getMostBigRun(map(), &r))), w.px(11, 11));
    // No white: nothing labelled; one value only: no largest area.
    paint([](int, int) { return false; }, w.white(), w.black());
    EXPECT_EQ(makeRun(map(), &r), 0);
    EXPECT_EQ(getMostBigRun(map(), &r), 0);
}

TEST_P(TwoTone, LargestBlockOfAPureColourStaysWhite) {
    ASSERT_TRUE(w.ok());
    const std::uint32_t red = GetParam() == 16 ? 0x7C00u : 0xFFFF0000u;
    // Blocks of 4, 9 and another 9 pixels: the later of the two equal ones stays.
    paint(
        [](int h, int v) {
            return (h >= 1 && h < 3 && v >= 1 && v < 3) || (h >= 6 && h < 9 && v >= 2 && v < 5) ||
                   (h >= 20 && h < 23 && v >= 12 && v < 15);
        },
        red, w.black());
    Rect r{0, 0, 20, 30};
    EXPECT_EQ(GetLargeBlock(map(), &r, 0), 9);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 15);
    EXPECT_EQ(r.right, 23);
    EXPECT_EQ(w.count(w.white()), 9);
    EXPECT_EQ(w.px(21, 13), w.white());
    EXPECT_EQ(w.px(7, 3), w.black());
    // No block: nothing changes.
    Rect none{0, 0, 20, 30};
    EXPECT_EQ(GetLargeBlock(map(), &none, 1), 0);
    EXPECT_EQ(none.bottom, 20);
}

TEST_P(TwoTone, GravityCentreAndItsColourMapping) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int v) { return h >= 10 && h < 14 && v >= 4 && v < 8; }, w.white(), w.black());
    Point p{-1, -1};
    // 16 pixels, half 8: the 8th match is the last of row 5 (column 13); E counts the row's 4
    // matches up to it, F adds the matches from it on (itself again), so the fraction is 4 / 5.
    DoublePoint c = GetGravity(map(), Rect{0, 0, 20, 30}, &p, 0x7FFF);
    EXPECT_EQ(p.v, 5);
    EXPECT_EQ(p.h, 11);
    EXPECT_DOUBLE_EQ(c.v, 5.8);
    EXPECT_DOUBLE_EQ(c.h, 11.8);
    if (GetParam() == 32) {
        // A colour outside the mapping means opaque white.
        c = GetGravity(map(), Rect{0, 0, 20, 30}, nullptr, long(0xFFFFFF00u));
        EXPECT_DOUBLE_EQ(c.v, 5.8);
    }
    p = Point{-1, -1};
    c = GetGravity(map(), Rect{0, 0, 20, 30}, &p, 0x001F); // no blue: (0, 0), point untouched
    EXPECT_DOUBLE_EQ(c.v, 0.0);
    EXPECT_EQ(p.v, -1);
}

TEST_P(TwoTone, EffectorKeepsOnlyThePureChannel) {
    ASSERT_TRUE(w.ok());
    const std::uint32_t grey = rgb(96, 96, 96);
    paint([](int h, int) { return h < 15; }, rgb(200, 40, 40), grey);
    RorGorBDoEffector(map(), Rect{0, 0, 20, 30}, 0, 0);
    const std::uint32_t red = GetParam() == 16 ? 0x7C00u : 0xFFFF0000u;
    const std::uint32_t black = GetParam() == 16 ? 0u : 0xFF000000u;
    EXPECT_EQ(w.px(3, 3), red);
    EXPECT_EQ(w.px(20, 3), black); // grey with margin 0: the other channels are not smaller
    w.setPx(20, 3, grey);
    RorGorBDoEffector(map(), Rect{3, 20, 4, 21}, 0, 1);
    EXPECT_EQ(w.px(20, 3), red); // margin 1 lets it through
    w.setPx(20, 3, grey);
    RorGorBDoEffector(map(), Rect{3, 20, 4, 21}, 5, 1); // no such channel
    EXPECT_EQ(w.px(20, 3), grey);
}

TEST_P(TwoTone, RotationByQuartersAndFreeAngles) {
    ASSERT_TRUE(w.ok());
    // A white pixel right of the centre of the 9 x 9 rectangle (5, 5, 14, 14), centre (9, 9).
    paint([](int h, int v) { return h == 12 && v == 9; }, w.white(), w.black());
    const Rect r{5, 5, 14, 14};
    for (float angle : {90.0f, -270.0f, 450.0f}) {
        GWorldPtr t = rotationGWorld(w.world(), &r, angle);
        ASSERT_NE(t, nullptr);
        PixMapHandle pm = GetGWorldPixMap(t);
        EXPECT_EQ((**pm).pixelSize, GetParam());
        // A quarter turn counter-clockwise on the screen: right of the centre becomes above it.
        auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
        const long rb = (**pm).rowBytes & 0x3FFF;
        const int bpp = GetParam() / 8;
        auto lit = [&](int h, int v) { return base[(v - 5) * rb + (h - 5) * bpp + 1] != 0; };
        EXPECT_TRUE(lit(9, 6)) << angle;
        EXPECT_FALSE(lit(12, 9)) << angle;
        DisposeGWorld(t);
    }
    GWorldPtr same = rotationGWorld(w.world(), &r, 0);
    ASSERT_NE(same, nullptr);
    auto* base = reinterpret_cast<UInt8*>((**GetGWorldPixMap(same)).baseAddr);
    EXPECT_NE(base[(9 - 5) * ((**GetGWorldPixMap(same)).rowBytes & 0x3FFF) + 7 * (GetParam() / 8) + 1], 0);
    DisposeGWorld(same);
    GWorldPtr free45 = rotationGWorld(w.world(), &r, 45);
    ASSERT_NE(free45, nullptr);
    DisposeGWorld(free45);
}

INSTANTIATE_TEST_SUITE_P(Depths, TwoTone, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

} // namespace
