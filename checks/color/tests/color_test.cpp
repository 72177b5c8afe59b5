/*
 * Checks the colour kernels in two ways. The pool test builds pairs of identical noise worlds,
 * runs an operation on one pair with a pool of one and on the other with a pool of four, then
 * compares return values and pixel bytes. This shows that both runs agree, not that the colours
 * are right. The kernel tests cover that by setting single pixels by hand and calling the plain
 * functions on them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "checks/color/color.h"
#include "imaging/pixels/tests/noise_world.h"
#include "imaging/tasks/mp_tasks.h"
#include "tests/support/pool_guard.h"

namespace {

// Owns a GWorld filled with seeded noise. Equal depth, bounds and seed give equal bytes, row
// padding included, which the comparisons rely on. Pass it by reference, because the destructor
// disposes w.
struct World {
    World(short depth, Rect r, unsigned seed) {
        EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        PixMapHandle pm = GetGWorldPixMap(w);
        std::size_t n = std::size_t(GetPixRowBytes(pm)) * std::size_t(r.bottom - r.top);
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        // At 16 bits the even bytes come first in each pixel, so the mask keeps the pixel's unused
        // top bit clear.
        for (std::size_t i = 0; i < n; ++i) p[i] = UInt8(rng() & (depth == 16 && i % 2 == 0 ? 0x7F : 0xFF));
    }
    ~World() { DisposeGWorld(w); }
    // Copies whole rows, padding included. The row count is bounds.bottom, so the bounds must
    // start at row 0.
    std::vector<UInt8> bytes() const {
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        return std::vector<UInt8>(p, p + std::size_t(GetPixRowBytes(pm)) * std::size_t((**pm).bounds.bottom));
    }
    // Takes coordinates from the world's top left corner, column first; at 32 bits, h = 1 lies 4
    // bytes into the row.
    UInt8* px(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(w);
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) +
               h * GetPixDepth(pm) / 8;
    }
    GWorldPtr w = nullptr;
};

using q7n::test::PoolOf;

class ColourPool : public ::testing::Test {
protected:
    static void SetUpTestSuite() { q7n::color::registerPoolJobs(); }
};

// Every colour wrapper gives the same worlds and results over the pool as in one call.
TEST_F(ColourPool, PooledEqualsOneCall) {
    using Op = std::function<long(GWorldPtr, GWorldPtr, Rect)>;
    // Operations without a result return 0, so one comparison serves them and the counting ones
    // alike.
    struct Case {
        const char* name;
        Op op;
    } cases[] = {
        {"ToGray",
         [](GWorldPtr a, GWorldPtr, Rect r) {
             MP_ToGray(a, r, 70);
             return 0L;
         }},
        {"ToGray_BlendRed",
         [](GWorldPtr a, GWorldPtr, Rect r) {
             MP_ToGray_BlendRed(a, r, 1, 80);
             return 0L;
         }},
        {"MoreDark",
         [](GWorldPtr a, GWorldPtr, Rect r) {
             MP_MoreDark(a, r, 60);
             return 0L;
         }},
        {"MoreDark>100",
         [](GWorldPtr a, GWorldPtr, Rect r) {
             MP_MoreDark(a, r, 150);
             return 0L;
         }},
        {"HiCut",
         [](GWorldPtr a, GWorldPtr, Rect r) {
             MP_HiCut(a, r, 40);
             return 0L;
         }},
        {"Adjust",
         [](GWorldPtr a, GWorldPtr b, Rect r) {
             MP_AdjustBrightnessUnevenness(a, b, r);
             return 0L;
         }},
        {"Priority0",
         [](GWorldPtr a, GWorldPtr b, Rect r) {
             MP_BrightnessPriorityPicture(a, b, r, 0);
             return 0L;
         }},
        {"Priority1",
         [](GWorldPtr a, GWorldPtr b, Rect r) {
             MP_BrightnessPriorityPicture(a, b, r, 1);
             return 0L;
         }},
        {"RedFromDOAL",
         [](GWorldPtr a, GWorldPtr b, Rect r) {
             MP_GetRedWorldFromDOAL(a, b, r, 1);
             return 0L;
         }},
        {"WhichDOAL", [](GWorldPtr a, GWorldPtr b, Rect r) { return MP_WhichDOALWorld(a, b, r, 0); }},
        {"WhichMixes", [](GWorldPtr a, GWorldPtr b, Rect r) { return MP_WhichMixesColorWorld(a, b, r, 1); }},
        {"FilletRedCount", [](GWorldPtr a, GWorldPtr, Rect r) { return MPFilletRedCount(a, r, 2); }},
    };
    for (short depth : {16, 32})
        for (const auto& c : cases) {
            // 41 rows by 35 columns, neither a multiple of four, with a margin on every side where
            // a stray write by one run would show.
            Rect r{3, 2, 44, 37};
            World a1(depth, Rect{0, 0, 47, 40}, 1), b1(32, Rect{0, 0, 47, 40}, 2);
            World a2(depth, Rect{0, 0, 47, 40}, 1), b2(32, Rect{0, 0, 47, 40}, 2);
            // Second operands at the tested depth, compared afterwards too because some operations
            // may write into them.
            World c1(depth, Rect{0, 0, 47, 40}, 2), c2(depth, Rect{0, 0, 47, 40}, 2);
            // The reference world of the unevenness correction is always 32 bits deep.
            bool ref = std::string(c.name) == "Adjust";
            long single, pooled;
            {
                PoolOf none(1);
                // The choice hangs on the case's name: renamed, Adjust would get c1, which is 16
                // bits deep in half of the runs.
                single = c.op(a1.w, ref ? b1.w : c1.w, r);
            }
            {
                PoolOf pool(4);
                pooled = c.op(a2.w, ref ? b2.w : c2.w, r);
            }
            EXPECT_EQ(single, pooled) << c.name << " " << depth;
            EXPECT_EQ(a1.bytes(), a2.bytes()) << c.name << " " << depth;
            EXPECT_EQ(c1.bytes(), c2.bytes()) << c.name << " " << depth;
        }
}

// Writes alpha, red, green, blue in that byte order, so index 1 in the checks below is red.
void set32(const World& w, int h, int v, int r, int g, int b) {
    UInt8* p = w.px(h, v);
    p[0] = 255;
    p[1] = UInt8(r);
    p[2] = UInt8(g);
    p[3] = UInt8(b);
}

TEST(ColourKernels, EdgeCases) {
    World w(32, Rect{0, 0, 1, 2}, 0);
    set32(w, 0, 0, 255, 0, 0);
    set32(w, 1, 0, 128, 128, 128);
    EXPECT_EQ(FilletRedCount(w.w, Rect{0, 0, 1, 2}, 0), 255); // clamped from 510; grey adds nothing
    EXPECT_EQ(WhichMixesColorWorld(w.w, w.w, Rect{0, 0, 1, 2}, 1), 0);
    // The rectangle covers only the first pixel; 255 at 50 percent is 127.5, cut to 127.
    MoreDark(w.w, Rect{0, 0, 1, 1}, 50);
    EXPECT_EQ(w.px(0, 0)[1], 127);
    ToGray(w.w, Rect{0, 0, 1, 2}, 0L);
    EXPECT_EQ(w.px(1, 0)[1], 0);

    // White must give no red, while a pure red of 200 keeps its level. The output starts as noise,
    // so both values have to come from the call.
    World red(32, Rect{0, 0, 1, 2}, 0), out(32, Rect{0, 0, 1, 2}, 0);
    set32(red, 0, 0, 255, 255, 255);
    set32(red, 1, 0, 200, 0, 0);
    GetRedWorldFromDOAL(red.w, out.w, Rect{0, 0, 1, 2}, 1);
    EXPECT_EQ(out.px(0, 0)[1], 0);
    EXPECT_EQ(out.px(1, 0)[1], 200);

    World bright(32, Rect{0, 0, 1, 1}, 0);
    set32(bright, 0, 0, 255, 0, 0);
    HiCut(bright.w, Rect{0, 0, 1, 1}, 10);
    EXPECT_EQ(bright.px(0, 0)[1], 255); // a saturated colour is no highlight
}

TEST(ColourKernels, BlendRedKeepsRedAndGreysWhite) {
    World w(32, Rect{0, 0, 1, 2}, 0);
    set32(w, 0, 0, 255, 0, 0);
    set32(w, 1, 0, 255, 255, 255);
    // The red pixel becomes 128 in red and 64 in green, so it stays reddish. For white only equal
    // red and green are required, not a level.
    ToGray_BlendRed(w.w, Rect{0, 0, 1, 2}, 1, 50);
    EXPECT_EQ(w.px(0, 0)[1], 128);
    EXPECT_EQ(w.px(0, 0)[2], 64);
    EXPECT_EQ(w.px(1, 0)[1], w.px(1, 0)[2]);
}

} // namespace
