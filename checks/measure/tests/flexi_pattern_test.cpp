// The local-mean window proposed from generated flexible wiring: conductors of a 16-pixel period
// with sensor noise, across the rows and down the columns, against noise alone and a pattern that
// repeats both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "checks/measure/flexi_pattern.h"

namespace flexi_pattern_test {

// Conductors 8 pixels wide every period pixels: bright copper on the darker film. across: the
// conductors run down the columns (the pattern varies along the rows); otherwise along the rows.
// both: a grid of pads, repeating both ways.
struct Wiring {
    int width, height, period;
    bool across, both;
    double noise;
};

static std::vector<std::uint8_t> wiring(const Wiring& w, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0.0, w.noise);
    std::vector<std::uint8_t> px(std::size_t(w.width) * std::size_t(w.height) * 4);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const bool onX = (x % w.period) < w.period / 2, onY = (y % w.period) < w.period / 2;
            const bool copper = w.both ? (onX && onY) : (w.across ? onX : onY);
            const double base = w.period == 0 ? 120.0 : (copper ? 190.0 : 70.0);
            std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w.width) + std::size_t(x)) * 4];
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(std::clamp(base + grain(rng), 0.0, 255.0));
        }
    return px;
}

TEST(FlexiPattern, WindowFromThePeriod) {
    struct Case {
        const char* name;
        Wiring w;
        int direction, integralW, integralH;
    };
    const Case cases[] = {
        {"conductors down the columns", {256, 200, 16, true, false, 6}, -1, 8, 64},
        {"conductors along the rows", {256, 256, 16, false, false, 6}, 1, 64, 8},
        {"a 32-pixel period, few rows", {256, 157, 32, true, false, 8}, -1, 16, 64},
        {"a 24-pixel period, odd width", {301, 120, 24, true, false, 6}, -1, 12, 64},
        {"pads repeating both ways", {256, 256, 16, true, true, 6}, 0, 48, 48},
        {"film without wiring", {256, 256, 0, true, false, 10}, 0, 48, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wiring w = c.w;
        if (w.period == 0) w.period = 1 << 20; // never copper
        auto px = wiring(w, 7);
        if (c.w.period == 0)
            for (std::size_t i = 0; i < px.size(); i += 4)
                px[i + 1] = px[i + 2] = px[i + 3] = std::uint8_t(px[i + 1]);
        const vImage_Buffer image{px.data(), vImagePixelCount(w.height), vImagePixelCount(w.width),
                                  std::size_t(w.width) * 4};
        const q7n::measure::FlexiWindowProposal p = q7n::measure::pattern_check(image);
        EXPECT_EQ(p.direction, c.direction);
        EXPECT_EQ(p.integralW, c.integralW);
        EXPECT_EQ(p.integralH, c.integralH);
    }
    const vImage_Buffer empty{nullptr, 0, 0, 0};
    EXPECT_EQ(q7n::measure::pattern_check(empty).direction, 0);
}

// The spectrum of a profile: M is the power of two above its length (a profile of 256 points is
// stretched to 512), the three lowest bins never count, and a sinusoid between two bins is placed
// between them.
TEST(FlexiPattern, SpectrumOfAProfile) {
    struct Case {
        int n;
        double cycles;
        int length;
        float lo, hi;
    };
    const Case cases[] = {
        {256, 16.0, 256, 15.9f, 16.1f}, // n = 256: M = 512
        {200, 12.5, 128, 12.3f, 12.7f}, // n = 200: M = 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<float> profile(std::size_t(c.n));
        for (int i = 0; i < c.n; ++i)
            profile[std::size_t(i)] = float(300 + 100 * std::sin(2 * M_PI * c.cycles * i / c.n));
        const q7n::measure::FlexiFrequency f = q7n::measure::pattern_frequency(profile);
        EXPECT_EQ(f.length, c.length);
        ASSERT_EQ(f.wave.size(), std::size_t(c.length));
        EXPECT_EQ(f.wave[0] + f.wave[1] + f.wave[2], 0.0f);
        EXPECT_GE(f.frequency, c.lo);
        EXPECT_LE(f.frequency, c.hi);
        EXPECT_GT(f.max, 0.0f);
        EXPECT_GE(f.ttl, f.max);
    }
    const std::vector<float> flat(64, 5.0f);
    const q7n::measure::FlexiFrequency f = q7n::measure::pattern_frequency(flat);
    EXPECT_EQ(f.frequency, 0.0f) << "nothing repeats";
    EXPECT_EQ(f.ttl, 0.0f);
}

} // namespace flexi_pattern_test
