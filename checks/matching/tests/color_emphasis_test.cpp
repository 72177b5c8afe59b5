/*
 * Colour emphasis is checked on small pixel worlds: first single 16-bit pixels against fixed
 * results, then the saturation table by itself, then whole 32-bit pictures against the 16-bit
 * result. Later tests cover rectangles that must change nothing and the blur that becomes
 * available once the pool jobs are registered. The World fixture owns the pixels and hands out
 * addresses, while its byte snapshots let a test show which pixels stayed as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "checks/matching/color_emphasis.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/filters/grade.h"
#include "imaging/pixels/pixels.h"

namespace {

// Owns its GWorld and disposes it on destruction, which is why copying is disabled: two copies
// would dispose the same world. Coordinates given to px are in the world's own bounds, so they
// need not start at 0.
struct World {
    World(short depth, Rect r) {
        EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
        pm = GetGWorldPixMap(w);
    }
    ~World() { DisposeGWorld(w); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    UInt8* px(int h, int v) const { return pixelAddress(pm, h, v); }
    // Fills just the visible bytes of each row, including alpha or the spare top bit, and leaves
    // any row padding alone. The same seed gives the same picture on each run.
    void random(unsigned seed) {
        std::mt19937 rng(seed);
        const Rect& b = (**pm).bounds;
        int bpp = GetPixDepth(pm) / 8;
        for (int v = b.top; v < b.bottom; ++v)
            for (int i = 0; i < (b.right - b.left) * bpp; ++i) px(b.left, v)[i] = UInt8(rng());
    }
    // Copies full rows with their padding, so a comparison also notices writes past the right
    // edge, and an address minus the base address is a direct index into the copy.
    std::vector<UInt8> bytes() const {
        const Rect& b = (**pm).bounds;
        auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        return std::vector<UInt8>(p, p + std::size_t(GetPixRowBytes(pm)) * std::size_t(b.bottom - b.top));
    }
    GWorldPtr w = nullptr;
    PixMapHandle pm = nullptr;
};

// Packs five-bit levels with red highest and leaves bit 15 clear: rgb5(1, 0, 0) is 0x0400.
// Arguments above 31 would spill into the neighbouring channel.
UInt16 rgb5(int r, int g, int b) {
    return UInt16(r << 10 | g << 5 | b);
}

// One 16-bit pixel through the emphasis.
UInt16 emphasised(UInt16 pixel, UInt8 flags, UInt8 mode, SInt32 strength) {
    World w(16, Rect{0, 0, 1, 1});
    store16(w.px(0, 0), pixel);
    EmphasisColor(w.w, Rect{0, 0, 1, 1}, flags, mode, strength);
    return load16(w.px(0, 0));
}

// Distance between the strongest and weakest channel, 0 for any grey; a smaller value means a
// duller colour.
int spread(UInt16 p) {
    int r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    return std::max({r, g, b}) - std::min({r, g, b});
}

} // namespace

TEST(EmphasisColor, ChannelCurves) {
    struct Case {
        UInt8 flags, mode;
        UInt16 in, out;
    } cases[] = {
        {kEmphasisRed, 0, rgb5(1, 0, 0), rgb5(12, 0, 0)},
        {kEmphasisRed, 0, rgb5(16, 3, 3), rgb5(26, 3, 3)},
        {kEmphasisRed, 0, rgb5(31, 0, 0), rgb5(31, 0, 0)},
        // Black gets the first step of red; red 0 beside some green or blue stays 0.
        {kEmphasisRed, 0, rgb5(0, 0, 0), rgb5(12, 0, 0)},
        {kEmphasisRed, 1, rgb5(0, 0, 0), rgb5(17, 0, 0)},
        {kEmphasisRed, 2, rgb5(0, 0, 0), rgb5(21, 0, 0)},
        {kEmphasisRed, 7, rgb5(0, 0, 0), rgb5(12, 0, 0)},
        {kEmphasisRed, 0, rgb5(0, 4, 0), rgb5(0, 4, 0)},
        {kEmphasisRed, 0, rgb5(0, 0, 1), rgb5(0, 0, 1)},
        {kEmphasisGreen, 1, rgb5(5, 5, 5), rgb5(5, 23, 5)},
        {kEmphasisBlue, 2, rgb5(5, 0, 9), rgb5(5, 0, 27)},
        {kEmphasisGreen | kEmphasisBlue, 0, rgb5(2, 0, 0), rgb5(2, 0, 0)},
        {kEmphasisRed | kEmphasisGreen | kEmphasisBlue, 0, rgb5(3, 8, 30), rgb5(17, 22, 31)},
        // Without flags only the spare top bit goes.
        {0, 0, UInt16(0x8000 | rgb5(3, 4, 5)), rgb5(3, 4, 5)},
        // A grey result of the saturation flag: every channel the rounded mean.
        {kEmphasisSaturation, 0, rgb5(10, 11, 10), rgb5(10, 10, 10)},
        {kEmphasisSaturation, 0, rgb5(10, 11, 11), rgb5(11, 11, 11)},
        {kEmphasisSaturation, 0, UInt16(0x8000 | rgb5(31, 30, 31)), rgb5(31, 31, 31)},
    };
    // Strength 100 leaves levels 1 to 31 unbent in mode 0, so the saturation rows show the
    // rounding alone: 10, 11, 10 average 10.33 and give 10, while 10, 11, 11 average 10.67 and
    // give 11.
    for (const Case& c : cases)
        EXPECT_EQ(emphasised(c.in, c.flags, c.mode, 100), c.out)
            << std::hex << c.in << " flags " << int(c.flags) << " mode " << int(c.mode);
}

TEST(EmphasisColor, SaturationCurves) {
    UInt16 t[32];
    q7n::matching::emphasisSaturationCurve(100, 0, t);
    EXPECT_EQ(t[0], 1);
    for (int a = 1; a < 32; ++a) EXPECT_EQ(t[a], a) << a;
    q7n::matching::emphasisSaturationCurve(120, 0, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[31], 31);
    // Modes 1 and 2 bend by 0.1 and 0.2 less than the strength says.
    UInt16 same[32];
    // Strength is the power times 100, so 110 in mode 1 is 1.1 - 0.1 = 1.0, and 120 in mode 2
    // below is 1.2 - 0.2 = 1.0. The comparison includes entry 0, which is 1 at power 1.0 but 0 at
    // 1.2.
    q7n::matching::emphasisSaturationCurve(110, 1, t);
    q7n::matching::emphasisSaturationCurve(100, 0, same);
    EXPECT_TRUE(std::equal(t, t + 32, same));
    q7n::matching::emphasisSaturationCurve(120, 2, t);
    EXPECT_TRUE(std::equal(t, t + 32, same));
    // The curves follow a change of strength back and forth.
    q7n::matching::emphasisSaturationCurve(300, 0, t);
    EXPECT_LT(t[16], 16);
    // Going back to 100 must rebuild the table; one kept from strength 300 would still hold a
    // value below 16 here.
    q7n::matching::emphasisSaturationCurve(100, 0, t);
    EXPECT_EQ(t[16], 16);
    // Powers far out of range stay within the five-bit levels.
    q7n::matching::emphasisSaturationCurve(-100000, 0, t);
    // The entries are unsigned, so this upper limit also catches a negative result, which would
    // wrap to a large number.
    for (UInt16 v : t) EXPECT_LE(v, 31);
    q7n::matching::emphasisSaturationCurve(100000, 0, t);
    for (UInt16 v : t) EXPECT_LE(v, 31);
}

TEST(EmphasisColor, SaturationStrengthBendsTowardOrAwayFromGrey) {
    // The spread is 22 - 8 = 14, which leaves room to shrink at strength 400 and to grow at 30.
    UInt16 colour = rgb5(22, 12, 8);
    EXPECT_LT(spread(emphasised(colour, kEmphasisSaturation, 0, 400)), spread(colour));
    EXPECT_GT(spread(emphasised(colour, kEmphasisSaturation, 0, 30)), spread(colour));
}

// A 32-bit world gives the 16-bit result of its five-bit levels, inside the rectangle only, also
// when the world's bounds do not start at the origin.
TEST(EmphasisColor, DeepWorldFollowsTheSixteenBitRule) {
    // Rect lists top, left, bottom, right: the world has rows 10 to 33 and columns 20 to 51, and
    // the rectangle lies inside it on all four sides, leaving a border to check.
    Rect bounds{10, 20, 34, 52}, r{13, 25, 30, 49};
    for (UInt8 flags : {UInt8(0x07), UInt8(0x0F), UInt8(0x09)}) {
        World deep(32, bounds), flat(16, bounds);
        deep.random(flags);
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) {
                // Bytes run alpha, red, green, blue. Dropping the low three bits gives the flat
                // world the same five-bit levels that the deep one is expected to be reduced to.
                const UInt8* p = deep.px(h, v);
                store16(flat.px(h, v), rgb5(p[1] >> 3, p[2] >> 3, p[3] >> 3));
            }
        std::vector<UInt8> before = deep.bytes();
        EmphasisColor(deep.w, r, flags, 1, 150);
        EmphasisColor(flat.w, r, flags, 1, 150);
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) {
                const UInt8* p = deep.px(h, v);
                bool inside = v >= r.top && v < r.bottom && h >= r.left && h < r.right;
                if (!inside) {
                    std::size_t at = std::size_t(p - reinterpret_cast<const UInt8*>(GetPixBaseAddr(deep.pm)));
                    ASSERT_TRUE(std::equal(p, p + 4, before.begin() + long(at))) << h << "," << v;
                    continue;
                }
                UInt16 q = load16(flat.px(h, v));
                // Alpha was random before the call, so 255 here means that the emphasis writes it.
                ASSERT_EQ(p[0], 255);
                // Levels return to eight bits by a plain shift, with the low three bits zero:
                // level 31 becomes 248, not 255.
                ASSERT_EQ(p[1], ((q >> 10) & 31) << 3) << h << "," << v;
                ASSERT_EQ(p[2], ((q >> 5) & 31) << 3);
                ASSERT_EQ(p[3], (q & 31) << 3);
            }
    }
}

TEST(EmphasisColor, OutsideOrEmptyRectanglesChangeNothing) {
    World w(16, Rect{0, 0, 8, 8});
    w.random(3);
    std::vector<UInt8> before = w.bytes();
    // This rectangle starts at row 8, just below the last row of the world; the next one has top
    // equal to bottom and so no height.
    EmphasisColor(w.w, Rect{8, 0, 12, 8}, 0x0F, 0, 100);
    EmphasisColor(w.w, Rect{4, 4, 4, 8}, 0x0F, 0, 100);
    EmphasisColor(nullptr, Rect{0, 0, 8, 8}, 0x0F, 0, 100);
    EXPECT_EQ(w.bytes(), before);
}

// The blur of the smoothing filters is the toolkit's: once the toolkit has registered its jobs, a
// noisy picture comes out smoother.
TEST(ToolkitRegistration, GaussianBlurSmoothsNoise) {
    // Must come before GaussianBlur, which relies on the registered jobs.
    q7n::matching::registerPoolJobs();
    for (short depth : {16, 32}) {
        World w(depth, Rect{0, 0, 24, 32});
        w.random(11);
        if (depth == 16)
            for (int v = 0; v < 24; ++v)
                for (int h = 0; h < 32; ++h) w.px(h, v)[0] &= 0x7F;
        // Sums the green steps between horizontal neighbours, staying at least four pixels from
        // the borders so that edge handling does not count. Green has 256 levels in one depth and
        // 32 in the other, so sums are compared only within one depth.
        auto roughness = [&] {
            long sum = 0;
            int bpp = depth / 8;
            for (int v = 4; v < 20; ++v)
                for (int h = 4; h < 27; ++h) {
                    const UInt8* a = w.px(h, v);
                    const UInt8* b = w.px(h + 1, v);
                    if (bpp == 4)
                        sum += std::abs(a[2] - b[2]);
                    else
                        sum += std::abs(((load16(a) >> 5) & 31) - ((load16(b) >> 5) & 31));
                }
            return sum;
        };
        long before = roughness();
        std::vector<UInt8> bytes = w.bytes();
        GaussianBlur(w.w, Rect{0, 0, 24, 32}, 2.0f);
        EXPECT_NE(w.bytes(), bytes) << depth;
        // Demands that the roughness fall below half, so a blur that merely alters a few pixels
        // does not pass.
        EXPECT_LT(roughness() * 2, before) << depth;
    }
}
