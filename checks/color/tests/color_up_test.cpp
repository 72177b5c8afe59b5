// The colour boost on single pixels of both depths: only a channel that leads the other two by more
// than the margin moves, later channels see the earlier changes, results stay in range, and every
// pixel of the rectangle is rewritten; its vector path against the plain one; the colour emphasis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "checks/color/color_up.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::ScopedValue;
using q7n::test::TestWorld;

// Every byte of the world's pixel rows.
std::vector<std::uint8_t> bytesOf(const TestWorld& w) {
    PixMapHandle pm = GetGWorldPixMap(w.world());
    const auto* p = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    const Rect& b = (**pm).bounds;
    return std::vector<std::uint8_t>(p, p + std::size_t(GetPixRowBytes(pm)) * std::size_t(b.bottom - b.top));
}

// Random levels, with many pixels near grey so that the margins decide.
void fillRandom(TestWorld& w, std::mt19937& rng) {
    const bool deep = w.depth() == 32;
    const int top = deep ? 255 : 31;
    w.forEach([&](int h, int v) {
        const int base = int(rng() % unsigned(top + 1));
        auto near = [&] { return std::clamp(base + int(rng() % 40u) - 20, 0, top); };
        const int r = near(), g = near(), b = near(), a = int(rng() & 0xFF);
        w.setPx(h, v,
                deep ? std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
                           std::uint32_t(b)
                     : std::uint32_t((a & 1) << 15 | r << 10 | g << 5 | b));
    });
}

std::uint32_t cupArgb(int a, int r, int g, int b) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

TEST(ColorUp, OnlyALeadingChannelMovesByItsStep) {
    struct Case {
        std::uint32_t in;
        short dR, dG, dB;
        std::uint32_t out;
    } cases32[] = {
        {cupArgb(255, 200, 100, 100), -24, -24, -24, cupArgb(255, 8, 100, 100)}, // red leads: 200 - 192
        {cupArgb(255, 100, 200, 100), -24, -24, -24, cupArgb(255, 100, 8, 100)},
        {cupArgb(255, 100, 100, 200), 0, 0, -30, cupArgb(255, 100, 100, 0)},  // clamped at 0
        {cupArgb(255, 100, 108, 100), 0, 5, 0, cupArgb(255, 100, 108, 100)},  // a lead of 8 is not enough
        {cupArgb(255, 100, 109, 100), 0, 30, 0, cupArgb(255, 100, 255, 100)}, // clamped at 255
        {cupArgb(0, 90, 90, 90), -24, -24, -24, cupArgb(255, 90, 90, 90)},    // rewritten with alpha
        {cupArgb(0, 200, 100, 100), 0, 0, 0, cupArgb(0, 200, 100, 100)},      // no steps: untouched
        // Red drops below green first, so green then leads and moves too.
        {cupArgb(255, 120, 110, 20), -12, 2, 0, cupArgb(255, 24, 126, 20)},
    };
    const Rect one{0, 0, 1, 1};
    for (const Case& c : cases32) {
        TestWorld w(32, one);
        ASSERT_TRUE(w.ok());
        w.setPx(0, 0, c.in);
        ColorUp(w.world(), one, c.dR, c.dG, c.dB);
        EXPECT_EQ(w.px(0, 0), c.out) << std::hex << c.in;
    }
    struct Case16 {
        std::uint16_t in;
        short dR, dG, dB;
        std::uint16_t out;
    } cases16[] = {
        {std::uint16_t(20 << 10 | 5 << 5 | 5), -24, -24, -24, std::uint16_t(0 << 10 | 5 << 5 | 5)},
        {std::uint16_t(0x8000 | 10 << 10 | 9 << 5 | 9), 3, 0, 0, std::uint16_t(10 << 10 | 9 << 5 | 9)},
        {std::uint16_t(5 << 10 | 5 << 5 | 25), 0, 0, 20, std::uint16_t(5 << 10 | 5 << 5 | 31)},
    };
    for (const Case16& c : cases16) {
        TestWorld w(16, one);
        ASSERT_TRUE(w.ok());
        w.setPx(0, 0, c.in);
        ColorUp(w.world(), one, c.dR, c.dG, c.dB);
        EXPECT_EQ(w.px(0, 0), c.out) << std::hex << c.in;
    }
}

TEST(ColorUp, ZeroStepsLeaveTheWorldBitForBit) {
    std::mt19937 rng(7);
    for (short depth : {short(16), short(32)}) {
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            ScopedValue<UInt8> vector(gHasSSE, sse);
            TestWorld w(depth, Rect{0, 0, 5, 21});
            fillRandom(w, rng);
            const auto before = bytesOf(w);
            ColorUp(w.world(), Rect{0, 0, 5, 21}, 0, 0, 0);
            EXPECT_EQ(bytesOf(w), before) << depth << " bits, vector " << int(sse);
        }
    }
}

// The vector path against the plain one on rows of every width up to past four vector steps, at
// every start column, the rectangle reaching the world's right edge so that a step reading past
// the row's end would leave the pixel buffer on the last row.
TEST(ColorUp, VectorEqualsPlainAtEveryWidthAndStart) {
    std::mt19937 rng(11);
    const short steps[][3] = {{-24, -24, -24}, {3, -5, 7}, {32767, -32768, 12}, {0, 0, 1}};
    for (short depth : {short(16), short(32)}) {
        for (int width = 1; width <= 33; ++width) {
            for (int left = 0; left <= 32; ++left) {
                const short right = short(left + width);
                const Rect bounds{0, 0, 3, right};
                TestWorld plain(depth, bounds), vector(depth, bounds);
                fillRandom(plain, rng);
                plain.forEach([&](int h, int v) { vector.setPx(h, v, plain.px(h, v)); });
                const short* d = steps[std::size_t(width + left) % std::size(steps)];
                const Rect r{1, short(left), 3, right};
                {
                    ScopedValue<UInt8> sse(gHasSSE, 0);
                    ColorUp(plain.world(), r, d[0], d[1], d[2]);
                }
                {
                    ScopedValue<UInt8> sse(gHasSSE, 1);
                    ColorUp(vector.world(), r, d[0], d[1], d[2]);
                }
                ASSERT_EQ(bytesOf(vector), bytesOf(plain))
                    << depth << " bits, width " << width << " from " << left;
            }
        }
    }
}

// The emphasis of one channel on single pixels of both depths.
TEST(EmphasisColor, TheChannelDoublesWhereTheOthersAreDarkAndNotAbove) {
    struct Case {
        const char* what;
        short channel;
        std::uint16_t in16, out16;
        std::uint32_t in32, out32;
    };
    const Case cases[] = {
        {"red doubles, the others halve", 0x7C00, std::uint16_t(10 << 10 | 6 << 5 | 4),
         std::uint16_t(20 << 10 | 3 << 5 | 2), cupArgb(9, 80, 48, 32), cupArgb(9, 160, 24, 16)},
        {"clamped", 0x7C00, std::uint16_t(0x8000 | 20 << 10 | 6 << 5 | 4),
         std::uint16_t(31 << 10 | 3 << 5 | 2), cupArgb(9, 200, 48, 32), cupArgb(9, 255, 24, 16)},
        {"green", 0x03E0, std::uint16_t(6 << 10 | 10 << 5 | 4), std::uint16_t(3 << 10 | 20 << 5 | 2),
         cupArgb(9, 48, 80, 32), cupArgb(9, 24, 160, 16)},
        {"blue", 0x001F, std::uint16_t(6 << 10 | 4 << 5 | 10), std::uint16_t(3 << 10 | 2 << 5 | 20),
         cupArgb(9, 48, 32, 80), cupArgb(9, 24, 16, 160)},
        // 32-bit levels compare at 5-bit precision: 87 and 80 are both 10.
        {"another channel above", 0x7C00, std::uint16_t(0x8000 | 10 << 10 | 11 << 5 | 4),
         std::uint16_t(10 << 10 | 11 << 5 | 4), cupArgb(9, 80, 88, 32), cupArgb(9, 80, 88, 32)},
        {"equal at 5 bits", 0x7C00, std::uint16_t(10 << 10 | 10 << 5 | 4),
         std::uint16_t(20 << 10 | 5 << 5 | 2), cupArgb(9, 80, 87, 32), cupArgb(9, 160, 43, 16)},
        {"another channel bright", 0x7C00, std::uint16_t(31 << 10 | 20 << 5 | 4),
         std::uint16_t(31 << 10 | 20 << 5 | 4), cupArgb(9, 255, 160, 32), cupArgb(9, 255, 160, 32)},
        {"unknown mask", 0x7FFF, std::uint16_t(0x8000 | 10 << 10 | 6 << 5 | 4),
         std::uint16_t(0x8000 | 10 << 10 | 6 << 5 | 4), cupArgb(9, 80, 48, 32), cupArgb(9, 80, 48, 32)},
    };
    const Rect one{0, 0, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld flat(16, one), deep(32, one);
        flat.setPx(0, 0, c.in16);
        deep.setPx(0, 0, c.in32);
        EmphasisColor(flat.world(), one, c.channel);
        EmphasisColor(deep.world(), one, c.channel);
        EXPECT_EQ(flat.px(0, 0), c.out16) << std::hex << c.in16;
        EXPECT_EQ(deep.px(0, 0), c.out32) << std::hex << c.in32;
    }
}

} // namespace
