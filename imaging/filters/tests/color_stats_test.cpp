#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/filters/color_stats.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

using q7n::test::NoiseWorld;
using q7n::test::ScopedValue;

namespace {

void csFill(const NoiseWorld& w, UInt32 value) {
    const int bpp = GetPixDepth(w.pm()) / 8;
    for (int v = w.bounds().top; v < w.bounds().bottom; ++v)
        for (int h = w.bounds().left; h < w.bounds().right; ++h)
            bpp == 2 ? store16(w.at(h, v), UInt16(value)) : store32(w.at(h, v), value);
}

UInt32 csGet(const NoiseWorld& w, int h, int v) {
    return GetPixDepth(w.pm()) == 16 ? load16(w.at(h, v)) : load32(w.at(h, v));
}

TEST(ColourStatistics, MeansAndExtremes) {
    struct Case {
        const char* name;
        short depth;
        Rect bounds, rect;
        UInt32 pixel;
        RGBColor average;
        long bright;
    } cases[] = {
        {"65536 pixels at 32 bits",
         32,
         {0, 0, 256, 256},
         {0, 0, 256, 256},
         0xFF643200,
         {25600, 12800, 0},
         50},
        {"white at 16 bits", 16, {0, 0, 16, 16}, {0, 0, 16, 16}, 0x7FFF, {65280, 65280, 65280}, 248},
        // 512 pixels: the divisor is 2, so the mean comes out 256 times.
        {"16-bit channels widened",
         16,
         {0, 0, 16, 32},
         {0, 0, 16, 32},
         (1 << 10) | (16 << 5),
         {2048, 33792, 0},
         45},
        // Three pixels: the divisor stays 1 and the result is the plain sum.
        {"three pixels", 32, {0, 0, 4, 4}, {1, 1, 2, 4}, 0xFF0A141E, {30, 60, 90}, 20},
        {"an empty rectangle", 32, {0, 0, 4, 4}, {2, 2, 2, 4}, 0xFFFFFFFF, {0, 0, 0}, 0},
        {"a rectangle beside the map", 32, {0, 0, 4, 4}, {10, 10, 20, 20}, 0xFFFFFFFF, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseWorld w(c.depth, c.bounds);
        csFill(w, c.pixel);
        Rect r = c.rect;
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            ScopedValue s(gHasSSE, sse);
            RGBColor avg{1, 1, 1};
            getAverageRGB(w.pm(), &r, &avg);
            EXPECT_EQ(avg.red, c.average.red);
            EXPECT_EQ(avg.green, c.average.green);
            EXPECT_EQ(avg.blue, c.average.blue);
            EXPECT_EQ(getBrightLevel(w.pm(), &r), c.bright);
        }
    }
}

// Sums of many bright pixels below 512 (divisor 1) would pass 16 bits: the mean stops at 65535.
TEST(ColourStatistics, AverageOfFewPixelsStaysInRange) {
    NoiseWorld w(32, Rect{0, 0, 16, 20});
    csFill(w, 0xFFFFFFFF);
    Rect r{0, 0, 16, 20}; // 320 pixels
    RGBColor avg;
    getAverageRGB(w.pm(), &r, &avg);
    EXPECT_EQ(avg.red, 65535);
}

TEST(ColourStatistics, VectorAndPlainSumsAgree) {
    for (int width = 1; width <= 21; ++width) {
        NoiseWorld w(32, Rect{0, 0, 17, short(width + 3)}, unsigned(width));
        Rect r{1, 2, 17, short(width + 2)};
        RGBColor a, b;
        long la, lb;
        {
            ScopedValue s(gHasSSE, UInt8(0));
            getAverageRGB(w.pm(), &r, &a);
            la = getBrightLevel(w.pm(), &r);
        }
        {
            ScopedValue s(gHasSSE, UInt8(1));
            getAverageRGB(w.pm(), &r, &b);
            lb = getBrightLevel(w.pm(), &r);
        }
        EXPECT_EQ(a.red, b.red) << width;
        EXPECT_EQ(a.green, b.green) << width;
        EXPECT_EQ(a.blue, b.blue) << width;
        EXPECT_EQ(la, lb) << width;
    }
}

// Long rows of bright pixels: the vector sums must carry over lanes that would overflow.
TEST(ColourStatistics, VectorSumsOfLongBrightRows) {
    for (short width : {short(2047), short(2048), short(4200)}) {
        NoiseWorld w(32, Rect{0, 0, 2, width});
        csFill(w, 0xFFFFFEFD);
        Rect r{0, 0, 2, width};
        RGBColor a, b;
        {
            ScopedValue s(gHasSSE, UInt8(0));
            getAverageRGB(w.pm(), &r, &a);
        }
        {
            ScopedValue s(gHasSSE, UInt8(1));
            getAverageRGB(w.pm(), &r, &b);
        }
        EXPECT_EQ(b.red, a.red) << width;
        EXPECT_EQ(b.green, a.green) << width;
        EXPECT_EQ(b.blue, a.blue) << width;
        EXPECT_EQ(b.blue, std::min(65535L, 2L * width * 253 / (2L * width / 256))) << width;
    }
}

TEST(ColourStatistics, MaxMin) {
    NoiseWorld w(16, Rect{0, 0, 2, 2});
    store16(w.at(0, 0), 31 << 10 | 1);
    store16(w.at(1, 0), 2 << 5);
    store16(w.at(0, 1), 0x7FFF);
    store16(w.at(1, 1), 0);
    Rect r{0, 0, 2, 2};
    RGBColor hi, lo;
    getMaxMinRGB(w.pm(), &r, &hi, &lo);
    EXPECT_EQ(hi.red, 255);
    EXPECT_EQ(lo.blue, 0);
    Rect one{0, 0, 1, 1};
    getMaxMinRGB(w.pm(), &one, &hi, &lo);
    EXPECT_EQ(hi.blue, 8); // 1 widened
    EXPECT_EQ(lo.red, 255);
    Rect none{1, 1, 1, 1};
    getMaxMinRGB(w.pm(), &none, &hi, &lo);
    EXPECT_EQ(hi.red, 0);
    EXPECT_EQ(lo.red, 65535);
}

// Equalisation of four levels in a 2 × 2 rectangle (one pixel each): the darkest becomes 0 and the
// brightest the top of the scale; the threshold modes want strictly more than their threshold.
TEST(Equalisation, ModesOnFourLevels) {
    struct Case {
        const char* name;
        short depth;
        UInt32 pixels[4];
        short mode;
        UInt32 expected[4];
    } cases[] = {
        {"grey at 32 bits",
         32,
         {0x11000000, 0x11101010, 0x11202020, 0x11303030},
         1001,
         {0x11000000, 0x11555555, 0x11AAAAAA, 0x11FFFFFF}}, // 255 × k / 3
        {"grey at 16 bits",
         16,
         {0x0000, 0x0421, 0x0842, 0x0C63},
         1001,
         {0x0000, 10 * 0x0421, 20 * 0x0421, 31 * 0x0421}}, // 93 × k / 3, thirds
        {"threshold at 32 bits",
         32,
         {0x11000000, 0x11101010, 0x11202020, 0x11303030},
         0,
         {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}}, // 85 and 170 against 127
        {"threshold at 16 bits",
         16,
         {0x0000, 0x0421, 0x0842, 0x0C63},
         0,
         {0, 0, 0xFFFF, 0xFFFF}}, // 31 and 62 against 46
        {"one level changes nothing",
         32,
         {0xFF404040, 0xFF404040, 0xFF404040, 0xFF404040},
         1001,
         {0xFF404040, 0xFF404040, 0xFF404040, 0xFF404040}},
        // Levels 0 and 1: the brightest level (1) has 2 pixels, n = 2; black pixels stay at 0.
        {"keep colour, move brightness",
         32,
         {0xFF000000, 0xFF000000, 0xFF010101, 0xFF010101},
         1000,
         {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseWorld w(c.depth, Rect{0, 0, 2, 2});
        for (int i = 0; i < 4; ++i) {
            if (c.depth == 16)
                store16(w.at(i % 2, i / 2), UInt16(c.pixels[i]));
            else
                store32(w.at(i % 2, i / 2), c.pixels[i]);
        }
        Rect r{0, 0, 2, 2};
        averaging(w.pm(), &r, c.mode);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(csGet(w, i % 2, i / 2), c.expected[i]) << "pixel " << i;
    }
}

TEST(Equalisation, SortOrders) {
    AbwRecord a{0, 0, 5}, b{0, 0, 9};
    EXPECT_LT(compareAbwA(&a, &b), 0);
    EXPECT_GT(compareAbwB(&a, &b), 0);
    EXPECT_EQ(compareAbwA(&a, &a), 0);
}

TEST(LevelShift, FlatShiftToMidGrey) {
    struct Case {
        short depth;
        UInt32 pixel, expected;
    } cases[] = {
        {16, (10 << 10) | (10 << 5) | 10, (16 << 10) | (16 << 5) | 16},
        {16, 0x8000 | (31 << 10), (31 << 10) | (6 << 5) | 6}, // mean 10: +6, red stays 31, mark cleared
        {32, 0x00505050, 0xFF808080},
        {32, 0x00F00000, 0xFFFF3030}, // mean 80: +48, red limited to 255
    };
    for (const Case& c : cases) {
        NoiseWorld w(c.depth, Rect{0, 0, 3, 5});
        csFill(w, c.pixel);
        Rect r{0, 0, 3, 5};
        ALC(w.pm(), &r);
        EXPECT_EQ(csGet(w, 2, 1), c.expected) << std::hex << c.pixel;
    }
}

class QuadrantShift : public ::testing::Test {
protected:
    QuadrantShift() {
        Debug_Close(); // the log opens again in this test's own folder
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                        q7n::ui::ModalSession&) {
            shown.push_back(panel.message);
            return 0;
        };
    }
    ~QuadrantShift() override { Debug_Close(); }

    q7n::test::TempRoot root;
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertHooks;
    std::vector<std::string> shown;
};

TEST_F(QuadrantShift, TallestRectangleIsTheLimit) {
    for (short rows : {short(1921), short(1920)}) {
        NoiseWorld w(16, Rect{0, 0, rows, 4}, 9);
        const std::vector<UInt8> before = w.bytes();
        Rect r{0, 0, rows, 4};
        shown.clear();
        ALC4_OLD(w.pm(), &r);
        if (rows > 1920) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], "Error:ALC4 Y lingth over");
            EXPECT_EQ(w.bytes(), before);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_NE(w.bytes(), before);
        }
    }
}

// A uniform rectangle has one offset in every quadrant: the whole rectangle moves to mid-grey.
TEST_F(QuadrantShift, UniformRectangleMovesToMidGrey) {
    NoiseWorld w(32, Rect{0, 0, 10, 12});
    csFill(w, 0x00404040);
    Rect r{1, 1, 9, 11};
    ALC4_OLD(w.pm(), &r);
    EXPECT_EQ(csGet(w, 1, 1), 0xFF808080u);
    EXPECT_EQ(csGet(w, 10, 8), 0xFF808080u);
    EXPECT_EQ(csGet(w, 0, 0), 0x00404040u); // outside the rectangle
}

// A dark left half and a bright right half: the offsets blend from left to right, so the left
// column gets the left quadrants' shift and the shift falls towards the right.
TEST_F(QuadrantShift, OffsetsBlendAcrossTheRectangle) {
    NoiseWorld w(16, Rect{0, 0, 4, 8});
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 8; ++h) store16(w.at(h, v), h <= 4 ? 0x0000 : 0x7FFF);
    Rect r{0, 0, 4, 8};
    ALC4_OLD(w.pm(), &r);
    // Columns 0-4 are the left quadrants (column > 4 is right): offset 16 there, 16 - 31 = -15 right.
    EXPECT_EQ(load16(w.at(0, 0)), 16 * 0x0421);
    // Column 2: o = trunc(2 × (-15 - 16) / 8 + 16) = 8.
    EXPECT_EQ(load16(w.at(2, 0)), 8 * 0x0421);
    // Column 7: o = trunc(7 × -31 / 8 + 16) = -11, on white.
    EXPECT_EQ(load16(w.at(7, 0)), 20 * 0x0421);
}

// Rectangles that leave quadrants or everything empty finish without a division by zero.
TEST_F(QuadrantShift, SmallAndEmptyRectanglesRunClean) {
    for (Rect r :
         {Rect{1, 1, 2, 4}, Rect{1, 1, 4, 2}, Rect{1, 1, 2, 2}, Rect{2, 2, 2, 2}, Rect{3, 3, 1, 1}}) {
        NoiseWorld w(32, Rect{0, 0, 5, 5}, 4);
        const std::vector<UInt8> before = w.bytes();
        ALC4_OLD(w.pm(), &r);
        ALC(w.pm(), &r);
        ALC4(w.pm(), &r);
        EXPECT_GE(getBrightLevel(w.pm(), &r), 0);
        if (r.bottom <= r.top || r.right <= r.left) {
            EXPECT_EQ(w.bytes(), before);
        }
    }
    EXPECT_TRUE(shown.empty());
}

// Fewer than 17 pixels per lightness level: no stretch, ALC4 is ALC4_OLD.
TEST_F(QuadrantShift, StretchNeedsPopulatedLevels) {
    NoiseWorld a(16, Rect{0, 0, 4, 4}, 5), b(16, Rect{0, 0, 4, 4}, 5);
    Rect r{0, 0, 4, 4};
    ALC4(a.pm(), &r);
    ALC4_OLD(b.pm(), &r);
    EXPECT_EQ(a.bytes(), b.bytes());
}

} // namespace
