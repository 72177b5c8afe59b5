// Local offset between a master and a live picture by the flattest profile difference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checks/matching/local_offset.h"
#include "imaging/pixels/pixels.h"

namespace {

// A world of grey F[x - dx] + G[y - dy] + lift (F, G random below 100), or of one grey.
struct LocalWorld {
    GWorldPtr w = nullptr;
    LocalWorld(int width, int height, int dx, int dy, int lift, bool uniform = false) {
        const Rect b{0, 0, short(height), short(width)};
        EXPECT_EQ(NewGWorld(&w, 32, &b, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(9);
        const int m = 100;
        std::vector<int> f(std::size_t(width + 2 * m)), g(std::size_t(height + 2 * m));
        for (int& v : f) v = int(rng() % 100);
        for (int& v : g) v = int(rng() % 100);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto v =
                    UInt32(uniform ? 90 : f[std::size_t(x - dx + m)] + g[std::size_t(y - dy + m)] + lift);
                store32(pixelAddress(GetGWorldPixMap(w), x, y), 0xFF000000u | v << 16 | v << 8 | v);
            }
    }
    ~LocalWorld() { DisposeGWorld(w); }
    LocalWorld(const LocalWorld&) = delete;
    LocalWorld& operator=(const LocalWorld&) = delete;
};

short vOf(SInt32 packed) {
    return short(packed & 0xFFFF);
}
short hOf(SInt32 packed) {
    return short(packed >> 16);
}

TEST(LocalOffset, ShiftsAndBrightness) {
    struct Case {
        const char* name;
        int dx, dy, lift;
        Rect area;
        long range;
        short h, v;
    } cases[] = {
        {"brighter by 20", 0, 0, 20, {40, 40, 80, 90}, 16, 0, 0},
        {"right 3", 3, 0, 0, {40, 40, 80, 90}, 16, -3, 0},
        {"down 2 and brighter", 0, 2, 20, {40, 40, 80, 90}, 16, 0, -2},
        {"left 5 up 4", -5, -4, 0, {40, 40, 80, 90}, 8, 5, 4},
        // At the left edge the range shrinks to what the expansion keeps (2) on both axes.
        {"edge cuts the range", -1, 1, 0, {20, 2, 60, 42}, 16, 1, -1},
    };
    LocalWorld master(140, 120, 0, 0, 0);
    for (const Case& c : cases) {
        LocalWorld live(140, 120, c.dx, c.dy, c.lift);
        AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, 120, 140}, c.range, 0, 0);
        Point p{99, 99};
        EXPECT_EQ(
            GetLocalOffsetByAdjustPos(GetAdjustPosRecord(list, 0), c.area, c.range, live.w, master.w, &p), 0)
            << c.name;
        EXPECT_EQ(p.h, c.h) << c.name;
        EXPECT_EQ(p.v, c.v) << c.name;
        DisposeAdjustPosList(list);
        const SInt32 one = GetPosOffset1(live.w, master.w, c.area, c.range);
        EXPECT_EQ(hOf(one), c.h) << c.name;
        EXPECT_EQ(vOf(one), c.v) << c.name;
    }
}

TEST(LocalOffset, FlatPicturesAnswer55) {
    LocalWorld textured(140, 120, 0, 0, 0), flat(140, 120, 0, 0, 0, true);
    AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, 120, 140}, 16, 0, 0);
    AdjustPosRec** r0 = GetAdjustPosRecord(list, 0);
    const Rect area{40, 40, 80, 90};
    Point p{7, 7};
    // A uniform master is refused before the live picture is looked at.
    EXPECT_EQ(GetLocalOffsetByAdjustPos(r0, area, 16, nullptr, flat.w, &p), 55);
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
    EXPECT_EQ(GetLocalOffsetByAdjustPos(r0, area, 16, flat.w, textured.w, &p), 55);
    // Areas the record cannot hold, or missing worlds, are bad arguments.
    EXPECT_EQ(GetLocalOffsetByAdjustPos(r0, Rect{0, 0, 121, 50}, 16, textured.w, textured.w, &p), paramErr);
    EXPECT_EQ(GetLocalOffsetByAdjustPos(nullptr, area, 16, textured.w, textured.w, &p), paramErr);
    DisposeAdjustPosList(list);
}

TEST(LocalOffset, BestOfSeveralMasters) {
    LocalWorld live(140, 120, 2, -3, 10), exact(140, 120, 0, 0, 0), flat(140, 120, 0, 0, 0, true);
    const Rect area{40, 40, 80, 90};
    const GWorldPtr masters[] = {flat.w, exact.w};
    const SInt32 best = GetPosOffset2(live.w, masters, area, 0, 2);
    EXPECT_EQ(hOf(best), -2);
    EXPECT_EQ(vOf(best), 3);
    const GWorldPtr none[] = {flat.w, flat.w};
    EXPECT_EQ(GetPosOffset2(live.w, none, area, 16, 2), 0);
}

TEST(LocalOffset, FlatSearchPicksTheMostUniformDifference) {
    // sliding = fixed moved by 2 places and lifted by 30: the difference is flat at k = range + 2.
    const float fixed[8] = {10, 50, 20, 80, 30, 70, 5, 60};
    std::vector<float> sliding(8 + 2 * 4, 0.0f);
    for (int j = 0; j < 8; ++j) sliding[std::size_t(j + 4 + 2)] = fixed[j] + 30;
    float scores[8];
    EXPECT_EQ(GetAdjustSearchByFlat(sliding.data(), fixed, scores, 8, 4), 2);
    EXPECT_NEAR(scores[6], 30.0f * 100 / 255, 1e-4);
}

} // namespace
