// Marker centres on drawn markers at both depths: the cross finder, the binarisations of
// toBandWhite and the reshaped centre.
#include <gtest/gtest.h>

#include "inspection/marker_color.h"
#include "inspection/marker_kernels.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;

constexpr Rect kMarkerBounds{0, 0, 60, 60};

// Colours as the world stores them.
std::uint32_t rgb(short depth, int r, int g, int b) {
    if (depth == 16) return std::uint32_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

// A plus sign centred at (cx, cy): arms of half-length `arm`, bars `half` pixels either side.
bool inCross(int h, int v, int cx, int cy, int arm, int half) {
    const bool vbar = h >= cx - half && h <= cx + half && v >= cy - arm && v <= cy + arm;
    const bool hbar = v >= cy - half && v <= cy + half && h >= cx - arm && h <= cx + arm;
    return vbar || hbar;
}

class MarkerTest : public ::testing::TestWithParam<short> {
protected:
    void paint(const std::function<bool(int, int)>& in, std::uint32_t ink, std::uint32_t ground) {
        w.forEach([&](int h, int v) { w.setPx(h, v, in(h, v) ? ink : ground); });
    }
    PixMapHandle map() const { return GetGWorldPixMap(w.world()); }
    TestWorld w{GetParam(), kMarkerBounds};
};

TEST_P(MarkerTest, CrossCentreOfAWhiteCross) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int v) { return inCross(h, v, 27, 31, 12, 2); }, w.white(), w.black());
    Rect window{5, 5, 55, 55};
    DoublePoint c{0, 0};
    ASSERT_EQ(GetCrossMarkerCenter(map(), &window, 0x7FFF, &c), 1);
    EXPECT_DOUBLE_EQ(c.h, 27.0);
    EXPECT_DOUBLE_EQ(c.v, 31.0);
    EXPECT_EQ(GetMarkerErrorType(), 0);
}

TEST_P(MarkerTest, CrossFinderRefusesSquaresAndSmallMarks) {
    ASSERT_TRUE(w.ok());
    Rect window{5, 5, 55, 55};
    DoublePoint c{-1, -1};
    // A filled square has marker pixels in its corner zones.
    paint([](int h, int v) { return h >= 20 && h < 40 && v >= 20 && v < 40; }, w.white(), w.black());
    EXPECT_EQ(GetCrossMarkerCenter(map(), &window, 0x7FFF, &c), 0);
    EXPECT_EQ(GetMarkerErrorType(), 6);
    // A mark 5 pixels wide is too small.
    paint([](int h, int v) { return inCross(h, v, 30, 30, 2, 0); }, w.white(), w.black());
    EXPECT_EQ(GetCrossMarkerCenter(map(), &window, 0x7FFF, &c), 0);
    EXPECT_EQ(GetMarkerErrorType(), 1);
    EXPECT_DOUBLE_EQ(c.h, -1.0); // untouched
}

TEST_P(MarkerTest, ColourMatchFindsADarkCrossOnAColouredGround) {
    ASSERT_TRUE(w.ok());
    // A dark cross on an orange board; the colour match marks what differs from the ground.
    paint([](int h, int v) { return inCross(h, v, 33, 28, 11, 2); }, rgb(GetParam(), 20, 20, 20),
          rgb(GetParam(), 200, 120, 40));
    Rect window{4, 4, 56, 56};
    gAutoCenter = DoublePoint{0, 0};
    EXPECT_EQ(toBandWhite(map(), &window, 3, 40, 0, 0, 3), 1);
    EXPECT_DOUBLE_EQ(gAutoCenter.h, 33.0);
    EXPECT_DOUBLE_EQ(gAutoCenter.v, 28.0);
    // The window is left binarised: the cross white, the ground black.
    EXPECT_EQ(w.px(33, 28), w.white());
    EXPECT_EQ(w.px(10, 10), w.black());
}

TEST_P(MarkerTest, ColourMatchCentreOfADiscByGravity) {
    ASSERT_TRUE(w.ok());
    auto disc = [](int h, int v) { return (h - 30) * (h - 30) + (v - 26) * (v - 26) <= 64; };
    paint(disc, rgb(GetParam(), 240, 240, 240), rgb(GetParam(), 30, 60, 30));
    Rect window{4, 4, 56, 56};
    EXPECT_EQ(toBandWhite(map(), &window, 3, 40, 0, 0, 0), 1);
    EXPECT_NEAR(gAutoCenter.h, 30.5, 1.0);
    EXPECT_NEAR(gAutoCenter.v, 26.5, 1.0);
}

TEST_P(MarkerTest, PrimaryColourCrossFoundByItsChannel) {
    ASSERT_TRUE(w.ok());
    // A red cross, a smaller green blot and a grey ground.
    paint([](int h, int v) { return inCross(h, v, 26, 34, 12, 2); }, rgb(GetParam(), 240, 16, 16),
          rgb(GetParam(), 100, 100, 100));
    for (int v = 8; v < 12; ++v)
        for (int h = 48; h < 52; ++h) w.setPx(h, v, rgb(GetParam(), 16, 240, 16));
    Rect window{2, 2, 58, 58};
    // Channel 0 (red), margin level / 3 - 16 = 0 (the grey, equal in all channels, is not red),
    // kind 3 (cross).
    EXPECT_EQ(toBandWhite(map(), &window, 0, 48, 0, 0, 3), 1);
    EXPECT_DOUBLE_EQ(gAutoCenter.h, 26.0);
    EXPECT_DOUBLE_EQ(gAutoCenter.v, 34.0);
}

TEST_P(MarkerTest, BrightnessMethodStillBinarises) {
    ASSERT_TRUE(w.ok());
    paint([](int h, int) { return h < 30; }, rgb(GetParam(), 88, 88, 88), rgb(GetParam(), 96, 96, 96));
    Rect window = kMarkerBounds;
    // Level 40: threshold 12 on the 5-bit scale; 88 >> 3 = 11 is black, 96 >> 3 = 12 white.
    toBandWhite(map(), &window, 4, 40, 0, 0, 0);
    EXPECT_EQ(w.px(10, 10), w.black());
    EXPECT_EQ(w.px(40, 10), w.white());
}

TEST_P(MarkerTest, ReshapedMarkerCentre) {
    ASSERT_TRUE(w.ok());
    // A ring with a hole, off-centre rows: hole filling and symmetry make it a solid blob.
    paint(
        [](int h, int v) {
            const int d = (h - 24) * (h - 24) + (v - 36) * (v - 36);
            return d <= 100 && d > 9;
        },
        w.white(), w.black());
    Rect window{10, 10, 55, 55};
    const DoublePoint c = reShapeMarker(map(), &window, 0x7FFF);
    EXPECT_NEAR(c.h, 24.0, 0.5);
    EXPECT_NEAR(c.v, 36.0, 0.5);
    EXPECT_EQ(w.px(24, 36), w.white()); // the hole is filled
}

TEST_P(MarkerTest, QuarterRepairRestoresAMissingQuarter) {
    ASSERT_TRUE(w.ok());
    auto disc = [](int h, int v) { return (h - 29.5) * (h - 29.5) + (v - 29.5) * (v - 29.5) <= 144; };
    // The bottom-right quarter is missing.
    paint([&](int h, int v) { return disc(h, v) && !(h >= 30 && v >= 30); }, w.white(), w.black());
    Rect window = kMarkerBounds;
    Recovery14(map(), &window, 0x7FFF);
    int missing = 0;
    w.forEach([&](int h, int v) { missing += disc(h, v) && w.px(h, v) != w.white(); });
    EXPECT_LE(missing, 2);
}

INSTANTIATE_TEST_SUITE_P(Depths, MarkerTest, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

} // namespace
