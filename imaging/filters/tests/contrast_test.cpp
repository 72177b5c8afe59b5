/*
 * Tests contrast curves at three levels: the shared curve table, the bump pictures built with it,
 * and the filters HiContrast and HiContrast2 that apply the curves to 16-bit and 32-bit images. A
 * filter test packs softness and shift into one code, runs the filter on a noise or uniform image
 * and compares bytes with fixed values or with a second image built from equal arguments.
 * HiContrast2 is checked through HiContrast, by finding the plain code that must give the same
 * pixels. The table, its ready flags and the band hook are globals, so tests that depend on their
 * state set it first.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "imaging/filters/contrast.h"
#include "imaging/pixels/tests/noise_world.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;

namespace contrast_test {
namespace {

// Packs softness s into the upper 16 bits and shift t into the lower 16. Going through uint16_t
// keeps a negative t from spreading its sign bits over s: code(-15, -16) is 0xFFF1FFF0.
long code(int s, int t) {
    return long(std::uint32_t(std::uint16_t(s)) << 16 | std::uint16_t(t));
}

// The table as stored bytes, each entry little-endian, so the checksum is the same on any host.
uLong tableChecksum() {
    std::vector<Bytef> bytes;
    for (auto& k : expCustom)
        for (auto& j : k)
            for (std::int16_t v : j) {
                bytes.push_back(Bytef(std::uint16_t(v) & 0xFF));
                bytes.push_back(Bytef(std::uint16_t(v) >> 8));
            }
    // 32 × 32 × 32 entries of two bytes each. EXPECT is needed here because the fatal ASSERT
    // macros work only in functions returning void.
    EXPECT_EQ(bytes.size(), 65536u);
    return crc32(0, bytes.data(), uInt(bytes.size()));
}

// Records what the hardest curve hands over to the band binarisation.
struct BandCall {
    int calls = 0;
    Rect rect{};
    short mode = 0;
    long level = 0;
};
BandCall gBandCall;
// Stands in for the band kernel: it copies the rectangle out of the pointer, counts the call and
// leaves the pixels alone.
int recordBand(PixMapHandle, const Rect* rect, short mode, long level, short, short, unsigned char) {
    ++gBandCall.calls;
    gBandCall.rect = *rect;
    gBandCall.mode = mode;
    gBandCall.level = level;
    return 1;
}

// Resets the record and installs recordBand for one scope, so call counts never add up across
// cases.
struct BandGuard {
    BandGuard() {
        gBandCall = BandCall{};
        q7n::filters::contrastHooks().toBandWhite = recordBand;
    }
    // As a member it is constructed before the constructor body runs, and so before the hook is
    // replaced.
    q7n::hooks::Hooks<q7n::filters::ContrastHooks>::Scoped restore;
};

} // namespace
} // namespace contrast_test

using namespace contrast_test;

// Indices are [softness][shift + 16][input level], so column 16 means no shift. The checksum
// covers every entry but cannot say which one is off; the named curves below can.
TEST(ContrastTable, IsPinnedByItsChecksumAndItsNamedCurves) {
    makeCoustomHiconTable(0);
    ASSERT_TRUE(makeCoustomOk);
    EXPECT_EQ(tableChecksum(), 0xa33e0ef7u) << std::hex << tableChecksum();
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(expCustom[15][16][x], x) << "softness 15 without shift is the identity";
        EXPECT_EQ(expCustom[0][16][x], x < 16 ? 0 : (x == 16 ? 16 : 31)) << "softness 0 is a step at " << x;
        EXPECT_EQ(expCustom[31][16][x], 8 + x / 2) << "softness 31 runs at half slope, at " << x;
    }
    // The shift moves the input; arguments beyond the scale give its ends.
    EXPECT_EQ(expCustom[15][31][20], 31);
    // Shift 31 - 16 = 15 gives 10 + 15 = 25, while input 20 would reach 35 and ends at 31. Shift
    // -16 takes 10 to -6, hence 0.
    EXPECT_EQ(expCustom[15][31][10], 25);
    EXPECT_EQ(expCustom[15][0][10], 0);
    EXPECT_EQ(expCustom[31][0][15], 0) << "an argument below the scale gives 0, not the curve's foot";
}

TEST(ContrastTable, PreparBumpOutsideOneToFiveBuildsTheTableAndLeavesTheImage) {
    for (short n : {0, 6, -1}) {
        // Zeroing the table and dropping the flag forces a real rebuild; otherwise a table left by
        // an earlier test would satisfy the checks.
        std::memset(expCustom, 0, sizeof expCustom);
        makeCoustomOk = false;
        NoiseWorld w(32, Rect{0, 0, 9, 11}, 4);
        auto before = w.bytes();
        preparBump(w.pm(), n);
        EXPECT_TRUE(makeCoustomOk);
        EXPECT_EQ(w.bytes(), before) << n;
        EXPECT_EQ(expCustom[15][16][7], 7);
    }
}

TEST(ContrastTable, BumpPicturesAreDrawnFromTheirResources) {
    makeCoustomHiconTable(0);
    ASSERT_TRUE(bumpWMaked);
    NoiseWorld w(32, Rect{0, 0, 128, 128}, 5);
    // 3002 is the ramp from black at the left to white at the right.
    preparBump(w.pm(), 3);
    // Byte 0 of a 32-bit pixel is alpha, so index 1 reads red.
    EXPECT_LT(w.at(0, 64)[1], 16);
    EXPECT_GT(w.at(127, 64)[1], 240);
    for (int h = 1; h < 128; ++h) ASSERT_GE(w.at(h, 64)[1], w.at(h - 1, 64)[1]) << h;
    // 3000 is the dome: bright in the middle, black in the corners.
    preparBump(w.pm(), 1);
    EXPECT_GT(w.at(64, 64)[1], 240);
    EXPECT_EQ(w.at(0, 0)[1], 0);
    for (short n = 1; n <= 5; ++n) EXPECT_NE(bump64[n - 1], nullptr) << n;
}

// Code 0 selects softness 15 without shift, the identity on five-bit levels. At 32 bits a channel
// still loses its low three bits, since it passes through that scale: 0xFF comes back as 0xF8.
TEST(HiContrast, CodeZeroClearsTheSpareBitsOnly) {
    for (short depth : {16, 32}) {
        NoiseWorld w(depth, Rect{0, 0, 7, 9}, 1);
        for (int v = 0; v < 7; ++v)
            for (int h = 0; h < 9; ++h)
                if (depth == 16) w.at(h, v)[0] |= 0x80; // the spare bit set everywhere
        auto before = w.bytes();
        HiContrast(w.pm(), Rect{0, 0, 7, 9}, 0, 0);
        auto after = w.bytes();
        for (int v = 0; v < 7; ++v)
            for (int h = 0; h < 9; ++h) {
                // Turns the pixel address into an offset from row 0, so the same index serves both
                // byte copies whatever the row stride.
                std::size_t i = std::size_t(w.at(h, v) - w.row(0));
                if (depth == 16) {
                    EXPECT_EQ(after[i], before[i] & 0x7F);
                    EXPECT_EQ(after[i + 1], before[i + 1]);
                } else {
                    EXPECT_EQ(after[i], before[i]) << "alpha kept";
                    for (int c = 1; c < 4; ++c) EXPECT_EQ(after[i + c], before[i + c] & 0xF8);
                }
            }
    }
}

// Softness 1 has slope 8 around level 16: 15 gives 16 - 8 = 8, 17 gives 24, and 18 would give 32
// but stops at 31.
TEST(HiContrast, SoftnessOneMapsTheFiveBitScale) {
    struct Case {
        int in, out;
    } cases[] = {{0, 0}, {14, 0}, {15, 8}, {16, 16}, {17, 24}, {18, 31}, {31, 31}};
    for (short depth : {16, 32})
        for (auto c : cases) {
            NoiseWorld w(depth, Rect{0, 0, 1, 1}, 1);
            if (depth == 16)
                store16(w.at(0, 0), UInt16(c.in << 10 | c.in << 5 | c.in));
            else
                store32(w.at(0, 0), UInt32(0x12000000u | UInt32(c.in << 3 | 7) * 0x010101u));
            // Softness code -14 is table row 1, as rows are the code plus 15. The low bits set by
            // "| 7" must not show in the result.
            HiContrast(w.pm(), Rect{0, 0, 1, 1}, 0, code(-14, 0));
            if (depth == 16) {
                EXPECT_EQ(load16(w.at(0, 0)), UInt16(c.out << 10 | c.out << 5 | c.out)) << c.in;
            } else {
                EXPECT_EQ(load32(w.at(0, 0)), UInt32(0x12000000u | UInt32(c.out << 3) * 0x010101u)) << c.in;
            }
        }
}

TEST(HiContrast, HardestCurveBinarisesThroughTheBandKernel) {
    struct Case {
        // The level falls as the shift rises, from 96 at -16 to 0 at 15. Softness -40 is limited
        // to -15 and so takes the band path too.
        int s, t;
        long level;
    } cases[] = {{-15, 0, 46}, {-15, 15, 0}, {-15, -16, 96}, {-15, 7, 25}, {-40, 0, 46}};
    for (auto c : cases) {
        BandGuard guard;
        NoiseWorld w(16, Rect{0, 0, 10, 10}, 2);
        HiContrast(w.pm(), Rect{2, 3, 8, 9}, 0, code(c.s, c.t));
        EXPECT_EQ(gBandCall.calls, 1);
        EXPECT_EQ(gBandCall.mode, 4);
        EXPECT_EQ(gBandCall.level, c.level) << c.s << "," << c.t;
        EXPECT_EQ(gBandCall.rect.top, 2);
        EXPECT_EQ(gBandCall.rect.right, 9);
    }
    // Without a band kernel the hardest curve changes nothing.
    NoiseWorld w(32, Rect{0, 0, 10, 10}, 2);
    auto before = w.bytes();
    HiContrast(w.pm(), Rect{0, 0, 10, 10}, 0, code(-15, 0));
    EXPECT_EQ(w.bytes(), before);
}

// Valid softness codes run from -15 to 16 and shifts from -16 to 15. Both images start with the
// same noise, so equal bytes mean the same curve was used.
TEST(HiContrast, CodesOutsideTheTableUseTheNearestRow) {
    struct Case {
        int s, t, ns, nt;
    } cases[] = {{17, 0, 16, 0}, {300, 3, 16, 3}, {2, 16, 2, 15}, {2, -17, 2, -16}, {-1, -32768, -1, -16}};
    for (short depth : {16, 32})
        for (auto c : cases) {
            NoiseWorld a(depth, Rect{0, 0, 6, 6}, 3), b(depth, Rect{0, 0, 6, 6}, 3);
            HiContrast(a.pm(), Rect{0, 0, 6, 6}, 0, code(c.s, c.t));
            HiContrast(b.pm(), Rect{0, 0, 6, 6}, 0, code(c.ns, c.nt));
            EXPECT_EQ(a.bytes(), b.bytes()) << c.s << "," << c.t;
        }
}

// The untouched twin supplies the expected pixels; comparing whole pixels covers alpha and the
// spare bit as well.
TEST(HiContrast, OnlyTheRectangleChanges) {
    for (short depth : {16, 32}) {
        NoiseWorld w(depth, Rect{0, 0, 12, 12}, 8), ref(depth, Rect{0, 0, 12, 12}, 8);
        HiContrast(w.pm(), Rect{3, 4, 9, 10}, 0, code(-10, 4));
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 12; ++h) {
                bool in = v >= 3 && v < 9 && h >= 4 && h < 10;
                if (in) continue;
                ASSERT_EQ(std::memcmp(w.at(h, v), ref.at(h, v), std::size_t(depth / 8)), 0) << h << "," << v;
            }
    }
}

// Bumps 1, 0 and -1 have no effect even with a reference of exactly the rectangle's size, 9 rows
// by 11 columns. The value 5 is a real bump, paired with a null reference to show that this also
// falls back to the plain filter.
TEST(HiContrast2, WithoutABumpItIsHiContrast) {
    for (short depth : {16, 32})
        for (long bump : {1L, -1L, 0L, 5L}) {
            NoiseWorld a(depth, Rect{0, 0, 13, 17}, 6), b(depth, Rect{0, 0, 13, 17}, 6);
            NoiseWorld ref(depth, Rect{0, 0, 9, 11}, 7);
            Rect r{2, 3, 11, 14};
            HiContrast(a.pm(), r, 0, code(-6, 3));
            HiContrast2(b.pm(), bump == 5 ? nullptr : ref.pm(), r, bump, code(-6, 3));
            EXPECT_EQ(a.bytes(), b.bytes()) << depth << " bump " << bump;
        }
}

TEST(HiContrast2, TheReferenceSteepensTheCurvePixelByPixel) {
    // A reference level L lowers the softness by L / d (d 3 for positive bumps, 2 for negative).
    struct Case {
        long bump;
        int level5; // the reference's blue field (16-bit) or red byte >> 3 (32-bit)
        int s;
        int expectS;
    } cases[] = {{3, 31, 0, -10}, {3, 8, 0, -2}, {-3, 31, 4, -11}, {-2, 5, 0, -2}, {4, 0, 3, 3}};
    for (short depth : {16, 32})
        for (auto c : cases) {
            NoiseWorld a(depth, Rect{0, 0, 6, 8}, 9), b(depth, Rect{0, 0, 6, 8}, 9);
            NoiseWorld ref(depth, Rect{0, 0, 4, 5}, 1);
            for (int v = 0; v < 4; ++v)
                for (int h = 0; h < 5; ++h) {
                    if (depth == 16)
                        store16(ref.at(h, v), UInt16(c.level5));
                    else
                        store32(ref.at(h, v), UInt32(0xFF000000u | UInt32(c.level5 << 3 | 7) << 16));
                }
            // Four rows by five columns, the size of the reference; with another size the
            // reference would not be read.
            Rect r{1, 2, 5, 7};
            HiContrast2(a.pm(), ref.pm(), r, c.bump, code(c.s, 2));
            HiContrast(b.pm(), r, 0, code(c.expectS, 2));
            EXPECT_EQ(a.bytes(), b.bytes()) << depth << " bump " << c.bump << " level " << c.level5;
        }
}

TEST(HiContrast2, AReferenceOfAnotherSizeIsTheImageItself) {
    // A uniform 16-bit image of blue 30: q = 10 with bump 3, so s = 0 becomes s = -10.
    NoiseWorld a(16, Rect{0, 0, 6, 6}, 1), b(16, Rect{0, 0, 6, 6}, 1), ref(16, Rect{0, 0, 2, 2}, 1);
    for (auto* w : {&a, &b})
        for (int v = 0; v < 6; ++v)
            for (int h = 0; h < 6; ++h) store16(w->at(h, v), UInt16(20 << 10 | 9 << 5 | 30));
    // The three channels differ on purpose: red 20 would lower the softness by 6 and green 9 by 3,
    // so only blue 30 leads to -10.
    HiContrast2(a.pm(), ref.pm(), Rect{0, 0, 6, 6}, 3, code(0, 0));
    HiContrast(b.pm(), Rect{0, 0, 6, 6}, 0, code(-10, 0));
    EXPECT_EQ(a.bytes(), b.bytes());
}
