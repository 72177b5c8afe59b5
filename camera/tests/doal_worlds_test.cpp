// The DOAL worlds' own rules, without a camera: the phase judgement and measurement, the
// mixed-red merge (vector against plain, pooled against one call, row ends), the kinds
// GetTargetWorld answers, and the rectangle buffer of a world kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "camera/camera_worlds.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"
#include "tests/support/pool_guard.h"

namespace q7n::test {
namespace {

GWorldPtr newWorld32(Rect r) {
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
    return w;
}

std::uint8_t* pixelAt(GWorldPtr w, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    return reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
           std::ptrdiff_t(y - b.top) * GetPixRowBytes(pm) + std::ptrdiff_t(x - b.left) * 4;
}

void fillRandom(GWorldPtr w, std::mt19937& random) {
    const Rect b = q7n::camera::worldBounds(w);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            for (int c = 0; c < 4; ++c) pixelAt(w, x, y)[c] = std::uint8_t(random());
}

bool sameRows(GWorldPtr a, GWorldPtr b) {
    const Rect r = q7n::camera::worldBounds(a);
    for (int y = r.top; y < r.bottom; ++y)
        if (std::memcmp(pixelAt(a, r.left, y), pixelAt(b, r.left, y), std::size_t(r.right - r.left) * 4) != 0)
            return false;
    return true;
}

// The check by picture: a contradiction recovers only above its threshold (800000 with a coloured
// side lamp, else 400000), and then the score decides.
TEST(DOALPhase, JudgementThresholds) {
    struct Case {
        long expected, score;
        bool coloured, contradicts, recovers;
        long decision;
    } cases[] = {
        {-1, 400000, false, true, false, -1},    {-1, 400001, false, true, true, 400001},
        {1, -400000, false, true, false, 1},     {1, -400001, false, true, true, -400001},
        {-1, 800000, true, true, false, -1},     {-1, 800001, true, true, true, 800001},
        {1, -900000, true, true, true, -900000}, {-1, -5000000, true, false, false, -1},
        {1, 5000000, false, false, false, 1},    {1, 0, false, false, false, 1},
    };
    for (const Case& c : cases) {
        const auto j = q7n::camera::judgeDOALPhase(c.expected, c.score, c.coloured);
        EXPECT_EQ(j.contradicts, c.contradicts) << c.expected << " " << c.score;
        EXPECT_EQ(j.recovers, c.recovers) << c.expected << " " << c.score;
        EXPECT_EQ(j.decision, c.decision) << c.expected << " " << c.score;
    }
}

// The measured phase: the brighter frame of the pair is the DOAL-lit one (under the UV side light
// the darker one), so the flag is the parity at which the newest frame is DOAL-lit.
TEST(DOALPhase, FlagFromTwoBrightnessReadings) {
    struct Case {
        bool uv;
        long b1, b2, count;
        SInt32 flag;
    } cases[] = {
        {false, 100, 180, 10, 0}, // newest (even) brighter: even frames are DOAL-lit
        {false, 100, 180, 11, 1}, {false, 180, 100, 10, 1}, {false, 150, 150, 10, 1},
        {true, 100, 180, 10, 1},  {true, 180, 100, 11, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q7n::camera::captureCountFlagFor(c.uv, c.b1, c.b2, c.count), c.flag)
            << c.uv << " " << c.b1 << " " << c.b2 << " " << c.count;
}

// The merge adds red, green and blue with saturation and sets alpha; the four-pixel path gives the
// plain loop's bytes at every width, and a rectangle narrower than the world leaves the pixels
// beside it alone.
TEST(MixRed, VectorMatchesPlainAtEveryWidth) {
    std::mt19937 random(7);
    for (short width = 1; width <= 19; ++width) {
        const Rect bounds{-3, 5, 4, short(5 + width + 3)};
        GWorldPtr a = newWorld32(bounds), b = newWorld32(bounds), plain = newWorld32(bounds),
                  vector = newWorld32(bounds);
        fillRandom(a, random);
        fillRandom(b, random);
        fillRandom(plain, random);
        CopyWorld(plain, vector);
        const Rect inner{bounds.top, short(bounds.left + 1), bounds.bottom, short(bounds.left + 1 + width)};
        q7n::camera::mixRedRows(a, b, plain, inner, false);
        q7n::camera::mixRedRows(a, b, vector, inner, true);
        EXPECT_TRUE(sameRows(plain, vector)) << width;
        for (int y = inner.top; y < inner.bottom; ++y) {
            const std::uint8_t *pa = pixelAt(a, inner.left, y), *pb = pixelAt(b, inner.left, y),
                               *pt = pixelAt(plain, inner.left, y);
            EXPECT_EQ(pt[0], 255);
            for (int c = 1; c < 4; ++c) EXPECT_EQ(pt[c], std::min(255, pa[c] + pb[c]));
        }
        // The columns beside the rectangle keep the destination's own bytes.
        GWorldPtr untouched = newWorld32(bounds);
        CopyWorld(vector, untouched);
        for (int y = bounds.top; y < bounds.bottom; ++y) {
            EXPECT_EQ(std::memcmp(pixelAt(vector, bounds.left, y), pixelAt(untouched, bounds.left, y), 4), 0);
            EXPECT_EQ(std::memcmp(pixelAt(vector, inner.right, y), pixelAt(untouched, inner.right, y), 4), 0);
        }
        for (GWorldPtr w : {a, b, plain, vector, untouched}) DisposeGWorld(w);
    }
}

class DOALWorlds : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(kPrefersSize);
        ASSERT_TRUE(q7n::camera::makeLiveWorlds(Rect{0, 0, 60, 80}, Rect{0, 0, 120, 160}));
        gHasDOAL = 1;
    }
    void TearDown() override {
        q7n::camera::disposeDOALWorlds();
        q7n::camera::disposeLiveWorlds();
        gHasDOAL = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
};

// The pooled merge gives the single call's bytes; the result goes to the board-view twin.
TEST_F(DOALWorlds, PooledMixRedMatchesOneCall) {
    const Rect frame{0, 0, 120, 160};
    std::mt19937 random(3);
    GWorldPtr main = newWorld32(frame), side = newWorld32(frame), target = newWorld32(frame),
              twin = newWorld32(Rect{0, 0, 60, 80}), single = newWorld32(frame);
    fillRandom(main, random);
    fillRandom(side, random);
    gDOAL_Worlds[1] = main;
    gDOAL_Worlds[4] = side;
    q7n::camera::mixRedRows(main, side, single, frame, false);
    q7n::camera::registerMixRedJob();
    {
        PoolOf pool(4);
        EXPECT_EQ(MakeMixRedWorld32(target, twin), target);
    }
    EXPECT_TRUE(sameRows(target, single));
    EXPECT_EQ(MakeMixRedWorld32(target, nullptr), nullptr);
    gDOAL_Worlds[1] = gDOAL_Worlds[4] = nullptr;
    for (GWorldPtr w : {main, side, target, twin, single}) DisposeGWorld(w);
}

// Kinds: without DOAL the ordinary worlds; with it, 6 and 7 stand in for 2 and 3 unless saturation
// is rejected, 0 is the ordinary world until a capture step ran, above 9 none.
TEST_F(DOALWorlds, KindsAnswerTheirSlots) {
    gHasDOAL = 0;
    EXPECT_EQ(GetTargetWorld(3, 1), gVDWorld);
    EXPECT_EQ(GetTargetWorld(3, 0), gWorld);
    gHasDOAL = 1;
    PrepareDOALWorld(gVDWorld);
    for (int i = 0; i < kDOALSlots; ++i) {
        ASSERT_NE(gDOAL_Worlds[i], nullptr);
        ASSERT_NE(gDOAL_Worlds10[i], nullptr);
    }
    setDOALFlags(0);
    EXPECT_EQ(GetTargetWorld(6, 1), gDOAL_Worlds[2]);
    EXPECT_EQ(GetTargetWorld(7, 0), gDOAL_Worlds10[3]);
    EXPECT_EQ(GetTargetWorld(0, 1), gVDWorld);
    EXPECT_EQ(GetTargetWorld(1, 0), gDOAL_Worlds10[1]);
    EXPECT_EQ(GetTargetWorld(9, 1), gDOAL_Worlds[0]);
    EXPECT_EQ(GetTargetWorld(10, 1), nullptr);
    EXPECT_EQ(GetDOALWorldPtr(4), gDOAL_Worlds[4]);
    EXPECT_EQ(GetDOALWorldPtr(10), nullptr);
}

// The buffer of a kind's rectangle: a right-angle turn copies without rotating; 45 degrees turns a
// grown rectangle and answers the requested rectangle of it (a one-colour slot stays that colour).
TEST_F(DOALWorlds, RectangleBuffers) {
    PrepareDOALWorld(gVDWorld);
    GWorldPtr slot2 = gDOAL_Worlds[2];
    PixMapHandle pm = GetGWorldPixMap(slot2);
    const Rect b = (**pm).bounds;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 2;
            const unsigned v = 0x8000u | unsigned(x % 32) << 10 | unsigned(y % 32) << 5 | 7u;
            p[0] = std::uint8_t(v >> 8);
            p[1] = std::uint8_t(v);
        }
    vImage_Buffer out{};
    const Rect r{10, 20, 30, 50};
    ASSERT_TRUE(GetTarget_vImageBuffer(2, 1, r, 180.0f, &out));
    ASSERT_EQ(out.width, 30u);
    ASSERT_EQ(out.height, 20u);
    const auto* px = static_cast<const std::uint8_t*>(out.data);
    const auto widen = [](unsigned c) { return std::uint8_t(c << 3 | c >> 2); };
    EXPECT_EQ(px[1], widen(20 % 32));
    EXPECT_EQ(px[2], widen(10 % 32));
    EXPECT_EQ(px[(19 * 30 + 29) * 4 + 1], widen(49 % 32));
    std::free(out.data);

    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 2;
            p[0] = 0x80 | 0x28; // red 10, green 3, blue 7
            p[1] = 0x67;
        }
    ASSERT_TRUE(GetTarget_vImageBuffer(2, 1, r, 45.0f, &out));
    ASSERT_EQ(out.width, 30u);
    ASSERT_EQ(out.height, 20u);
    px = static_cast<const std::uint8_t*>(out.data);
    int differing = 0;
    for (std::size_t i = 0; i < 30 * 20; ++i)
        differing += px[4 * i + 1] != widen(10) || px[4 * i + 2] != widen(3) || px[4 * i + 3] != widen(7);
    EXPECT_EQ(differing, 0);
    std::free(out.data);

    EXPECT_FALSE(GetTarget_vImageBuffer(12, 1, r, 0.0f, &out));
    EXPECT_EQ(out.data, nullptr);
}

} // namespace
} // namespace q7n::test
