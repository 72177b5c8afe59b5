/*
 * Checks the DOAL gamma on two identically filled 32-bit worlds, one mapped by a direct call and
 * one by the pooled form. The gamma is updated before either mapping, and the pool jobs are
 * registered before the pooled call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "platform/system/user_defaults.h"
#include "tests/support/pool_guard.h"
#include "tests/support/test_support.h"

namespace {

// Only the rectangle's own columns are mapped, and the pooled form writes what one call does.
TEST(DOALGamma, MapsTheRectangleOnly) {
    q7n::test::TempRoot root;
    updateDOAL_Gamma();
    double r, g, b;
    getDOAL_Gamma(&r, &g, &b);
    EXPECT_DOUBLE_EQ(r, 1.4);
    Rect bounds{0, 0, 20, 30};
    GWorldPtr w1 = nullptr, w2 = nullptr;
    ASSERT_EQ(NewGWorld(&w1, 32, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&w2, 32, &bounds, nullptr, nullptr, 0), noErr);
    for (GWorldPtr w : {w1, w2}) {
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int v = 0; v < 20; ++v)
            for (int h = 0; h < 30; ++h)
                store32(GetPixBaseAddr(pm) + v * GetPixRowBytes(pm) + 4 * h, 0x10406080u);
    }
    // The order is top, left, bottom, right, with the last two exclusive: columns 10 to 24 are
    // mapped, so 9 and 25 must keep their fill.
    Rect rect{2, 10, 18, 25};
    DOAL_Gamma(w1, rect);
    q7n::camera::registerPoolJobs();
    {
        q7n::test::PoolOf pool(3);
        MP_DOAL_GAMMA(w2, rect);
    }
    PixMapHandle p1 = GetGWorldPixMap(w1), p2 = GetGWorldPixMap(w2);
    // Comparing whole rows also catches a stray pooled write outside the rectangle.
    EXPECT_EQ(std::memcmp(GetPixBaseAddr(p1), GetPixBaseAddr(p2), std::size_t(GetPixRowBytes(p1)) * 20), 0);
    auto at = [&](int h, int v) { return load32(GetPixBaseAddr(p1) + v * GetPixRowBytes(p1) + 4 * h); };
    EXPECT_EQ(at(9, 5), 0x10406080u);
    EXPECT_EQ(at(25, 5), 0x10406080u);
    UInt32 mapped = at(10, 5);
    EXPECT_EQ(mapped >> 24, 0x10u); // alpha unchanged
    // Red 0x40 is 64: (64 / 255) to the power 1 / 1.4 is about 0.3725, which gives 95.
    EXPECT_EQ((mapped >> 16) & 0xFF, UInt32(std::lround(255 * std::pow(0x40 / 255.0, 1 / 1.4))));
    DisposeGWorld(w1);
    DisposeGWorld(w2);
}

} // namespace
