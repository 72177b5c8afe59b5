// The red-image operations on small 16-bit worlds: the red difference into cells (channel, the
// or-ed third world, widening, cell placing, clipping), the red accumulator and the blend copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "checks/color/color_hooks.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "inspection/fillet/fillet_red_image.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::inspection::fillet {
namespace test = q7n::test;
namespace {

struct World16 {
    explicit World16(short h, short w, UInt16 fill = 0) {
        Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&world, 16, &r, nullptr, nullptr, 0), noErr);
        for (short y = 0; y < h; ++y)
            for (short x = 0; x < w; ++x) set(x, y, fill);
    }
    ~World16() { DisposeGWorld(world); }
    UInt8* at(int x, int y) const {
        PixMapHandle pm = GetGWorldPixMap(world);
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + 2 * x;
    }
    void set(int x, int y, UInt16 v) { store16(at(x, y), v); }
    UInt16 get(int x, int y) const { return load16(at(x, y)); }
    GWorldPtr world = nullptr;
};

UInt16 red(int r) {
    return UInt16(r << 10);
}

struct Cells {
    Cells(SInt32 columns, SInt32 rows, SInt32 width, SInt32 height)
        : diff(columns * rows, 7), rgb(3 * columns * rows, 7) {
        cells.diff = diff.data();
        cells.pictureRGB = rgb.data();
        cells.captureRGB = rgb.data();
        cells.columns = columns;
        cells.rows = rows;
        cells.count = columns * rows;
        cells.cellWidth = width;
        cells.cellHeight = height;
    }
    std::vector<SInt32> diff, rgb;
    DiffCell cells{};
};

TEST(FilletRedImage, SubRedBitsChannelsAndCells) {
    struct Case {
        bool blue;
        UInt16 a, b, c;
        short divisor;
        long perPixel;  // added to the total per pixel
        UInt16 written; // what b holds afterwards
    };
    const Case cases[] = {
        {false, red(20), red(4), 0, 1, 16 * 8 + 4, red(16)},            // 16 widened to 132
        {false, red(4), red(20), 0, 1, 132, red(16)},                   // absolute difference
        {false, UInt16(red(4) | 31), UInt16(red(4) | 3), 0, 1, 0, 0},   // other channels ignored
        {false, red(16), red(0), 6, 2, (19 << 3) | (19 >> 2), red(19)}, // 16 | (6 / 2)
        {true, 20, 4, 0, 1, 16, 16},                                    // blue: not widened
    };
    for (const Case& c : cases) {
        test::ScopedValue<SInt32> side{gSideLedIsBlue, c.blue ? 1 : 0};
        World16 a(4, 6, c.a), b(4, 6, c.b), third(4, 6, c.c);
        Cells g(2, 2, 3, 2);
        EXPECT_EQ(SubRedBits(a.world, b.world, third.world, &g.cells, c.divisor), 24 * c.perPixel) << c.a;
        EXPECT_EQ(g.diff, std::vector<SInt32>(4, SInt32(6 * c.perPixel))) << c.a;
        EXPECT_EQ(b.get(5, 3), c.written) << c.a;
        EXPECT_EQ(g.rgb, std::vector<SInt32>(12, 0));
    }
}

// The vector path gives the plain loop's total, cells and written pixels, for every channel and
// for rows and cells that do not fill whole groups of eight pixels.
TEST(FilletRedImage, SubRedBitsVectorPathMatchesThePlainLoop) {
    struct Case {
        short width, height;
        SInt32 cellWidth, cellHeight;
    };
    const Case cases[] = {{1, 1, 1, 1},   {7, 3, 3, 2},   {8, 2, 8, 1},     {9, 4, 4, 4},
                          {33, 5, 16, 2}, {61, 7, 32, 3}, {300, 9, 100, 4}, {2100, 3, 1100, 2}};
    std::mt19937 rng(7);
    for (const Case& c : cases)
        for (const bool blue : {false, true}) {
            test::ScopedValue<SInt32> side{gSideLedIsBlue, blue ? 1 : 0};
            World16 a(c.height, c.width), b(c.height, c.width), b2(c.height, c.width);
            for (short y = 0; y < c.height; ++y)
                for (short x = 0; x < c.width; ++x) {
                    a.set(x, y, UInt16(rng()));
                    const auto v = UInt16(rng());
                    b.set(x, y, v);
                    b2.set(x, y, v);
                }
            const SInt32 columns = std::max<SInt32>(1, c.width / c.cellWidth);
            const SInt32 rows = std::max<SInt32>(1, c.height / c.cellHeight);
            Cells plain(columns, rows, c.cellWidth, c.cellHeight),
                vector(columns, rows, c.cellWidth, c.cellHeight);
            long plainTotal = 0, vectorTotal = 0;
            {
                test::ScopedValue<UInt8> sse{gHasSSE, 0};
                plainTotal = SubRedBits(a.world, b.world, nullptr, &plain.cells, 1);
            }
            {
                test::ScopedValue<UInt8> sse{gHasSSE, 1};
                vectorTotal = SubRedBits(a.world, b2.world, nullptr, &vector.cells, 1);
            }
            EXPECT_EQ(vectorTotal, plainTotal) << c.width << " " << blue;
            EXPECT_EQ(vector.diff, plain.diff) << c.width << " " << blue;
            for (short y = 0; y < c.height; ++y)
                for (short x = 0; x < c.width; ++x)
                    ASSERT_EQ(b2.get(x, y), b.get(x, y)) << c.width << " " << blue << " at " << x << "," << y;
        }
}

// Full differences (255 a pixel once widened) over cells taller than a 16-bit column sum holds
// when kept for more than 257 rows, and a b narrower and shorter than a, whose last column and
// row of cells take what is left: the vector path gives the plain loop's bytes and the exact sums.
TEST(FilletRedImage, SubRedBitsVectorPathKeepsTallCellsOfFullDifferencesAndClips) {
    struct Case {
        short width, height, bWidth, bHeight;
        SInt32 cellWidth, cellHeight;
    };
    const Case cases[] = {{53, 700, 53, 700, 20, 700},  // one band of 700 rows
                          {53, 700, 53, 700, 20, 300},  // the last band 400 rows
                          {70, 600, 61, 517, 16, 256},  // b clips both ways, mid-cell
                          {40, 300, 33, 300, 40, 300}}; // one cell, b narrower than a group
    std::mt19937 rng(11);
    for (const Case& c : cases)
        for (const bool blue : {false, true}) {
            test::ScopedValue<SInt32> side{gSideLedIsBlue, blue ? 1 : 0};
            const UInt16 channel = blue ? 0x001F : 0x7C00;
            World16 a(c.height, c.width), b(c.bHeight, c.bWidth), b2(c.bHeight, c.bWidth);
            for (short y = 0; y < c.height; ++y)
                for (short x = 0; x < c.width; ++x) a.set(x, y, UInt16((rng() & 0x7FFF) | channel));
            for (short y = 0; y < c.bHeight; ++y)
                for (short x = 0; x < c.bWidth; ++x) {
                    const auto v = UInt16(rng() & 0x7FFF & ~channel);
                    b.set(x, y, v);
                    b2.set(x, y, v);
                }
            const SInt32 columns = c.width / c.cellWidth, rows = c.height / c.cellHeight;
            Cells plain(columns, rows, c.cellWidth, c.cellHeight),
                vector(columns, rows, c.cellWidth, c.cellHeight);
            long plainTotal = 0, vectorTotal = 0;
            {
                test::ScopedValue<UInt8> sse{gHasSSE, 0};
                plainTotal = SubRedBits(a.world, b.world, nullptr, &plain.cells, 1);
            }
            {
                test::ScopedValue<UInt8> sse{gHasSSE, 1};
                vectorTotal = SubRedBits(a.world, b2.world, nullptr, &vector.cells, 1);
            }
            const long full = blue ? 31 : 255;
            EXPECT_EQ(plainTotal, full * c.bWidth * c.bHeight) << c.width << " " << blue;
            EXPECT_EQ(vectorTotal, plainTotal) << c.width << " " << blue;
            EXPECT_EQ(vector.diff, plain.diff) << c.width << " " << blue;
            // the last cell of the first row takes every column of b past the full cells before it
            const SInt32 lastWidth = c.bWidth - (columns - 1) * c.cellWidth;
            EXPECT_EQ(plain.diff[std::size_t(columns - 1)],
                      SInt32(full * lastWidth * std::min<SInt32>(c.cellHeight, c.bHeight)))
                << c.width << " " << blue;
            for (short y = 0; y < c.bHeight; ++y)
                for (short x = 0; x < c.bWidth; ++x)
                    ASSERT_EQ(b2.get(x, y), b.get(x, y)) << c.width << " " << blue << " at " << x << "," << y;
            EXPECT_EQ(b.get(c.bWidth - 1, c.bHeight - 1), channel);
        }
}

TEST(FilletRedImage, SubRedBitsPlacesRestPixelsInLastCellAndClipsToSmallerWorld) {
    test::ScopedValue<SInt32> side{gSideLedIsBlue, 0};
    World16 a(5, 7, red(1)), b(5, 7, 0);
    Cells g(2, 2, 3, 2); // cells of 3 x 2; the last column and row take the rest
    EXPECT_EQ(SubRedBits(a.world, b.world, nullptr, &g.cells, 1), 35 * 8);
    EXPECT_EQ(g.diff, (std::vector<SInt32>{6 * 8, 8 * 8, 9 * 8, 12 * 8}));

    World16 small(2, 3, 0);
    Cells h(2, 2, 3, 2);
    EXPECT_EQ(SubRedBits(a.world, small.world, nullptr, &h.cells, 1), 6 * 8) << "only where b holds pixels";
    EXPECT_EQ(SubRedBits(a.world, nullptr, nullptr, &h.cells, 1), 0);
}

TEST(FilletRedImage, StatisticsAddsChannelMinusSixteenWrapping) {
    test::ScopedValue<SInt32> side{gSideLedIsBlue, 0};
    World16 source(2, 2, red(20)), sum(2, 2, 0xFFFE);
    StatisticsFilletRed(source.world, sum.world);
    EXPECT_EQ(sum.get(1, 1), 0x0002);
    source.set(0, 0, red(3));
    StatisticsFilletRed(source.world, sum.world);
    EXPECT_EQ(sum.get(0, 0), UInt16(0x0002 - 13));
}

TEST(FilletRedImage, BlendCopyTakesOnlyTheFilletChannelAndResetsTheBlendColour) {
    struct Case {
        bool blue;
        UInt16 expected;
    };
    // A black source over a white target: only the fillet channel takes the source.
    const Case cases[] = {{false, UInt16(0x8000 | (31 << 5) | 31)},
                          {true, UInt16(0x8000 | (31 << 10) | (31 << 5))}};
    for (const Case& c : cases) {
        test::ScopedValue<SInt32> side{gSideLedIsBlue, c.blue ? 1 : 0};
        World16 source(4, 4, 0), target(4, 4, 0x7FFF);
        DisplayFilletBlendCopy(source.world, target.world, Rect{0, 0, 4, 4}, Rect{0, 0, 4, 4});
        EXPECT_EQ(target.get(2, 2) & 0x7FFF, c.expected & 0x7FFF) << c.blue;
        RGBColor op{};
        GetPortOpColor(target.world, &op);
        EXPECT_EQ(op.red, 65535);
        EXPECT_EQ(op.green, 65535);
        EXPECT_EQ(op.blue, 65535);
    }
}

TEST(FilletRedImage, OverlayFiltersAWorkCopy) {
    World16 source(4, 4, 0), target(4, 4, 0x7FFF);
    hooks::Hooks<FilletHooks>::Scoped scope;
    hooks::Hooks<color::ColorHooks>::Scoped colorScope;
    int filtered = 0;
    color::colorHooks().filtering = [&](GWorldPtr w, Rect, GWorldPtr, OBJ**, long) {
        ++filtered;
        EXPECT_NE(w, source.world);
    };
    DisplayFillte(nullptr, Rect{0, 0, 2, 2}, source.world, target.world);
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(target.get(3, 3), 0x7FFF) << "outside the rectangle";
    DisplayFillte(nullptr, Rect{0, 0, 2, 2}, nullptr, target.world);
    EXPECT_EQ(filtered, 1);
}

} // namespace
} // namespace q7n::inspection::fillet
