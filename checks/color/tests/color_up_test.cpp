// The colour boost on single pixels of both depths: only a channel that leads the other two by more
// than the margin moves, later channels see the earlier changes, results stay in range, and every
// pixel of the rectangle is rewritten.
#include <gtest/gtest.h>

#include <cstdint>

#include "checks/color/color_up.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;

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

} // namespace
