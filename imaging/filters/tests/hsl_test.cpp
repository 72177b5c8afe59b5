/*
 * Pins the HSL conversions for 16-bit channels, the 32768-entry tables for 5-5-5 pixels and the
 * saturation operators. The model is checked first by samples and a round trip. The tables are
 * then fixed by single entries and by checksums of their whole contents. Operator tests read those
 * same tables to work out the value they expect, so a table change shows up in the checksums as
 * well as in the operators. The pooled operator is compared with its own result on a pool of
 * another size.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "imaging/filters/hsl.h"
#include "imaging/filters/pooled_filters.h"
#include "imaging/pixels/tests/noise_world.h"
#include "tests/support/pool_guard.h"

using q7n::test::NoiseWorld;
using q7n::test::PoolOf;

namespace {

HSLColor own(unsigned short r, unsigned short g, unsigned short b) {
    RGBColor c{r, g, b};
    HSLColor h;
    myRGB2HSL(&c, &h);
    return h;
}

TEST(HSLModel, Samples) {
    struct Case {
        RGBColor rgb;
        HSLColor hsl;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{65535, 65535, 65535}, {0, 0, 65535}},
        {{65535, 0, 0}, {64298, 49910, 19660}},
    };
    // The samples match exactly, so they pin the rounding too: the lightness of pure red, 19660,
    // is 0.3 × 65535 = 19660.5 without its fraction.
    for (const auto& c : cases) {
        HSLColor h = own(c.rgb.red, c.rgb.green, c.rgb.blue);
        EXPECT_EQ(h.hue, c.hsl.hue);
        EXPECT_EQ(h.saturation, c.hsl.saturation);
        EXPECT_EQ(h.lightness, c.hsl.lightness);
    }
    // Pure green and pure blue lie at about 0.29 and 0.65 of a turn; blue is the most saturated.
    EXPECT_NEAR(own(0, 65535, 0).hue / 65536.0, 0.29, 0.01);
    EXPECT_NEAR(own(0, 0, 65535).hue / 65536.0, 0.65, 0.01);
    EXPECT_NEAR(own(0, 0, 65535).saturation, 58770, 5);
}

// The inverse gives the colour back up to the truncations of both directions.
TEST(HSLModel, RoundTrip) {
    const RGBColor colours[] = {{65535, 0, 0},         {0, 65535, 0},        {0, 0, 65535},
                                {30000, 20000, 10000}, {1000, 50000, 40000}, {32768, 32768, 32768}};
    for (const RGBColor& c : colours) {
        HSLColor h;
        RGBColor back;
        myRGB2HSL(&c, &h);
        myHSL2RGB(&h, &back);
        // The allowance is 4 units on a scale of 65535, far less than one step of a 5-bit or 8-bit
        // channel.
        EXPECT_NEAR(back.red, c.red, 4);
        EXPECT_NEAR(back.green, c.green, 4);
        EXPECT_NEAR(back.blue, c.blue, 4);
    }
}

// Runs over 65536 bytes as they lie in memory, so a pinned value depends on the byte order of the
// machine as well as on the entries.
uLong crcOf(const unsigned short* t) {
    return crc32(0, reinterpret_cast<const Bytef*>(t), 32768 * sizeof(unsigned short));
}

TEST(HSLTables, PinnedContents) {
    MakeHSLTable16();
    const unsigned short* own2 = GetmyRGB2HSL16Table2();
    ASSERT_NE(own2, nullptr);
    // 0x7C00 is full red in 5-5-5. The entry packs hue in bits 10 to 14, saturation in bits 5 to 9
    // and lightness in bits 0 to 4.
    unsigned red = own2[0x7C00];
    EXPECT_EQ(red >> 10, 30u);
    EXPECT_EQ((red >> 5) & 31, 24u);
    EXPECT_EQ(red & 31, 9u);
    int maxSat = 0;
    for (int i = 0; i < 32768; ++i) maxSat = std::max(maxSat, (own2[i] >> 5) & 31);
    EXPECT_EQ(maxSat, 28);
    EXPECT_EQ(crcOf(GetmyRGB2HSL16Table2()), 636669203u);
    EXPECT_EQ(crcOf(GetmyHSL2RGB16Table2()), 567346140u);
    EXPECT_EQ(crcOf(GetmyRGB2HSL16Table()), 3801781984u);
    EXPECT_EQ(crcOf(GetmyHSL2RGB16Table()), 1037112035u);
    std::vector<unsigned short> hue(32768);
    for (int i = 0; i < 32768; ++i) hue[std::size_t(i)] = RGB2Hue16(short(i));
    EXPECT_EQ(crcOf(hue.data()), 1668374667u);
    EXPECT_EQ(RGB2Hue16(short(0x7C00)), 0);
    EXPECT_EQ(RGB2HSL16(short(0x7C00)), GetmyRGB2HSL16Table()[0x7C00]);
    EXPECT_EQ(RGB2HSL16(short(0xFC00)), GetmyRGB2HSL16Table()[0x7C00]); // the spare bit is ignored
}

TEST(HSLOperators, SaturationLevellerToTheEnds) {
    for (short delta : {-31, 31}) {
        NoiseWorld w(16, Rect{0, 0, 6, 9}, 4);
        auto before = w.pixels();
        Rect r = w.bounds();
        satuLeveler(w.pm(), &r, delta);
        const unsigned short* toHSL = GetmyRGB2HSL16Table2();
        const unsigned short* toRGB = GetmyHSL2RGB16Table2();
        // A shift of 31 spans the whole 5-bit field, so every starting saturation must end at 0 or
        // at 31.
        int s = delta < 0 ? 0 : 31;
        for (std::size_t i = 0; i < before.size(); i += 2) {
            // Pixels are stored high byte first. The mask drops the top bit, which noise may have
            // set and which the tables have no entries for.
            unsigned code = unsigned(before[i] << 8 | before[i + 1]) & 0x7FFF;
            // Only the saturation field (0x3E0) is replaced; hue and lightness go back through the
            // inverse table unchanged.
            unsigned expect = toRGB[(toHSL[code] & ~0x3E0u) | unsigned(s) << 5];
            unsigned got = unsigned(w.pixels()[i] << 8 | w.pixels()[i + 1]);
            ASSERT_EQ(got, expect) << i;
            ASSERT_EQ(got & 0x8000, 0u);
        }
    }
}

TEST(HSLOperators, MoreUpSatuAtTheLimitChangesNothing) {
    NoiseWorld a(32, Rect{0, 0, 5, 5}, 1), b(32, Rect{0, 0, 5, 5}, 2);
    auto sa = a.bytes(), sb = b.bytes();
    MoreUpSatu(a.pm(), b.pm(), a.bounds(), 31);
    EXPECT_EQ(a.bytes(), sa);
    EXPECT_EQ(b.bytes(), sb);
}

// The painted value of one 16-bit pixel, or -1 when the destination was left alone.
int paintBySaturation(UInt16 pixel, long level, long mode) {
    NoiseWorld s(16, Rect{0, 0, 1, 1}), d(16, Rect{0, 0, 1, 1});
    store16(s.at(0, 0), pixel);
    // The marker has the fields 4, 17 and 20, so it cannot be mistaken for a painted grey, whose
    // three fields are equal.
    const UInt16 untouched = 0x1234;
    store16(d.at(0, 0), untouched);
    BWbySaturation(s.w, d.w, Rect{0, 0, 1, 1}, level, mode);
    UInt16 v = load16(d.at(0, 0));
    return v == untouched ? -1 : v;
}

// A colour of the wanted saturation field in the own table, with blue strictly largest or not.
UInt16 colourWithSaturation(int sat, bool blueLargest) {
    MakeHSLTable16();
    const unsigned short* t = GetmyRGB2HSL16Table2();
    for (int i = 0; i < 32768; ++i) {
        int r = i >> 10, g = (i >> 5) & 31, b = i & 31;
        // Takes the lowest pixel value that fits. A tie between blue and another channel counts as
        // blue not largest.
        if (((t[i] >> 5) & 31) == sat && (b > r && b > g) == blueLargest) return UInt16(i);
    }
    return 0;
}

TEST(HSLOperators, BlackAndWhiteBySaturation) {
    UInt16 s12 = colourWithSaturation(12, false), s16 = colourWithSaturation(16, false),
           s20b = colourWithSaturation(20, true);
    EXPECT_EQ(paintBySaturation(s16, 100, 0), -1); // T = 32: nothing is written
    // Multiplying by 0x421 puts the same value in all three fields. Here saturation 12 gives grey
    // 24, while 16 gives 31, the top of the field.
    EXPECT_EQ(paintBySaturation(s12, -25, 0), 24 * 0x421);
    EXPECT_EQ(paintBySaturation(s16, -25, 0), 31 * 0x421);
    EXPECT_EQ(paintBySaturation(s20b, -25, 3), -1); // blue strictly largest is excluded
    EXPECT_EQ(paintBySaturation(s20b, -25, 1), 31 * 0x421);
    unsigned h = GetmyRGB2HSL16Table2()[s12];
    // With a positive level the result keeps the source's hue and takes 24 for both saturation and
    // lightness.
    EXPECT_EQ(paintBySaturation(s12, 25, 0), GetmyHSL2RGB16Table2()[(h & 0x7C00) | 24 << 5 | 24]);
}

TEST(HSLOperators, PooledBlackAndWhiteEqualsOneCall) {
    for (short depth : {16, 32}) {
        // Both destinations start from the same noise, so pixels the operator leaves alone compare
        // equal as well. The 33 rows do not divide evenly among 4.
        NoiseWorld s(depth, Rect{0, 0, 33, 40}, 8), d1(depth, Rect{0, 0, 33, 40}, 9),
            d2(depth, Rect{0, 0, 33, 40}, 9);
        {
            PoolOf none(1);
            MP_BWbySaturation(s.w, d1.w, s.bounds(), -30, 1);
        }
        PoolOf pool(4);
        MP_BWbySaturation(s.w, d2.w, s.bounds(), -30, 1);
        EXPECT_EQ(d1.bytes(), d2.bytes());
    }
}

TEST(HSLIntegerMaths, Atan2AndSqrt) {
    // Angles are in tenths of a degree from 0 upwards, so straight down is 2700 and not -900. For
    // y 1 and x 1000 the angle is about 0.06 degrees, 0.6 tenths, and the result is 0.
    struct Case {
        short y, x, tenths;
    } cases[] = {{0, -5, 1800}, {5, 0, 900},  {-5, 0, 2700},  {3, 3, 450},
                 {0, 5, 0},     {1, 1000, 0}, {100, 173, 300}};
    for (const auto& c : cases) EXPECT_EQ(myAtan2(c.y, c.x), c.tenths) << c.y << "," << c.x;
    EXPECT_EQ(mySqrt(1000000), 1000);
    EXPECT_EQ(mySqrt(2), 1);
    EXPECT_EQ(mySqrt(0), 0);
}

} // namespace
