#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/color/doal_uneven.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/quartz/port_painter.h"
#include "tests/support/test_support.h"

namespace doal_uneven_test {

using q7n::px::Levels;

// A world of the given depth and size at (0, 0), all pixels zero.
struct World {
    World(short depth, short width, short height) {
        Rect r{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        bpp = depth / 8;
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        std::fill(p, p + std::size_t(GetPixRowBytes(pm)) * std::size_t(height), UInt8(0));
    }
    ~World() { DisposeGWorld(w); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    UInt8* at(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(w);
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * bpp;
    }
    Levels get(int h, int v) const { return q7n::px::levelsAt(at(h, v), bpp); }
    void set(int h, int v, Levels c, int alpha = 255) { q7n::px::storeLevels(at(h, v), bpp, c, alpha); }
    GWorldPtr w = nullptr;
    int bpp = 4;
};

static bool operator==(Levels a, Levels b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

static ::testing::AssertionResult levelsAre(Levels got, Levels want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// The white reference becomes its excess over each channel's own minimum within the rectangle;
// pixels outside the rectangle neither count nor change.
TEST(DOALUnevenness, MinusMinTable) {
    struct Case {
        const char* name;
        std::array<Levels, 3> in;
        Rect rect;
        std::array<Levels, 3> out;
    } cases[] = {
        {"each channel has its own minimum",
         {{{200, 180, 90}, {120, 200, 100}, {160, 170, 255}}},
         {0, 0, 1, 3},
         {{{80, 10, 0}, {0, 30, 10}, {40, 0, 165}}}},
        {"an even picture becomes black",
         {{{77, 77, 77}, {77, 77, 77}, {77, 77, 77}}},
         {0, 0, 1, 3},
         {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {"a pixel outside the rectangle is not the minimum",
         {{{10, 10, 10}, {50, 60, 70}, {55, 66, 77}}},
         {0, 1, 1, 3},
         {{{10, 10, 10}, {0, 0, 0}, {5, 6, 7}}}},
        {"an empty rectangle changes nothing",
         {{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}},
         {0, 2, 1, 2},
         {{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(32, 3, 1);
        for (int h = 0; h < 3; ++h) w.set(h, 0, c.in[std::size_t(h)], 9);
        BrightnessUnevennessMinusMin(w.w, c.rect);
        for (int h = 0; h < 3; ++h) {
            EXPECT_TRUE(levelsAre(w.get(h, 0), c.out[std::size_t(h)])) << "pixel " << h;
            const bool inside = h >= c.rect.left && h < c.rect.right;
            EXPECT_EQ(*w.at(h, 0), inside ? 255 : 9) << "alpha of pixel " << h;
        }
    }
}

class UnevenFile : public ::testing::Test {
protected:
    q7n::test::TempRoot root;
};

// A saved reference comes back scaled to the bounds of the world it is loaded into, in that
// world's depth; the DOAL worlds reach the same loader through their hook.
TEST_F(UnevenFile, SaveOpenRoundTripScales) {
    World src(32, 8, 6);
    for (int v = 0; v < 6; ++v)
        for (int h = 0; h < 8; ++h) src.set(h, v, Levels{h * 30, v * 40, 255 - h * 10 - v});
    EXPECT_EQ(SaveUnevenWorldFile(src.w), 0);
    ASSERT_TRUE(std::filesystem::exists(q7n::color::unevenWorldFilePath()));

    World same(32, 8, 6);
    ASSERT_EQ(OpenUnevenWorldFile(same.w), 1);
    for (int v = 0; v < 6; ++v)
        for (int h = 0; h < 8; ++h) ASSERT_TRUE(levelsAre(same.get(h, v), src.get(h, v))) << h << "," << v;

    World big(32, 16, 12);
    ASSERT_EQ(OpenUnevenWorldFile(big.w), 1);
    for (int v = 0; v < 12; ++v)
        for (int h = 0; h < 16; ++h)
            ASSERT_TRUE(levelsAre(big.get(h, v), src.get(h / 2, v / 2))) << h << "," << v;

    World small(16, 4, 3);
    ASSERT_EQ(OpenUnevenWorldFile(small.w), 1);
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 4; ++h) {
            const Levels s = src.get(2 * h + 1, 2 * v + 1);
            ASSERT_TRUE(levelsAre(small.get(h, v), Levels{s.r >> 3, s.g >> 3, s.b >> 3})) << h << "," << v;
        }

    q7n::hooks::Hooks<q7n::camera::DOALHooks>::Scoped scope;
    q7n::color::registerDOALFileHooks();
    World viaHook(32, 8, 6);
    EXPECT_TRUE(q7n::hooks::Hooks<q7n::camera::DOALHooks>::get().OpenUnevenWorldFile(viaHook.w));
    EXPECT_TRUE(levelsAre(viaHook.get(7, 5), src.get(7, 5)));
}

// Without a usable file nothing is loaded and the world is left as it was; deleting reports
// success once and then that the file is gone.
TEST_F(UnevenFile, MissingDamagedAndKilled) {
    World w(32, 4, 4);
    w.set(1, 1, Levels{1, 2, 3});
    EXPECT_EQ(OpenUnevenWorldFile(w.w), 0) << "no file yet";
    EXPECT_EQ(OpenUnevenWorldFile(nullptr), 0);
    EXPECT_EQ(KillUnevenWorldFile(), fnfErr);

    std::ofstream(q7n::color::unevenWorldFilePath(), std::ios::binary) << "II*\0 not really a picture";
    EXPECT_EQ(OpenUnevenWorldFile(w.w), 0) << "damaged file";
    EXPECT_TRUE(levelsAre(w.get(1, 1), Levels{1, 2, 3}));

    EXPECT_EQ(SaveUnevenWorldFile(w.w), 0);
    EXPECT_EQ(OpenUnevenWorldFile(nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(q7n::color::unevenWorldFilePath())) << "a null world leaves the file";
    EXPECT_EQ(KillUnevenWorldFile(), noErr);
    EXPECT_EQ(KillUnevenWorldFile(), fnfErr);
    EXPECT_EQ(OpenUnevenWorldFile(w.w), 0);
}

// A reference that could not be written is reported to the DOAL window, and whatever stands at
// the reference's place stays.
TEST_F(UnevenFile, AFailedWriteIsReported) {
    World w(32, 4, 4);
    EXPECT_EQ(SaveUnevenWorldFile(nullptr), paramErr);
    EXPECT_FALSE(std::filesystem::exists(q7n::color::unevenWorldFilePath()));
    std::filesystem::create_directories(q7n::color::unevenWorldFilePath());
    EXPECT_EQ(SaveUnevenWorldFile(w.w), ioErr);
    EXPECT_TRUE(std::filesystem::is_directory(q7n::color::unevenWorldFilePath()));
}

// The colour balance reads the mean differences in percent of full scale and moves the channels
// by percent steps of half scale.
TEST(DOALColourBalance, DiffAndStepsOnGeneratedWorlds) {
    struct Case {
        short depth;
        Levels a, b;
        long mode;
        long brightness, diffG, diffX;
    } cases[] = {
        {32, {100, 150, 40}, {200, 60, 250}, 0, 52, -18, -2},
        {32, {100, 150, 40}, {200, 60, 250}, 2, 52, -16, 2},
        {16, {10, 20, 5}, {21, 7, 30}, 0, 50, -6, 6},
        {16, {10, 20, 5}, {21, 7, 30}, 2, 50, -12, -6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << "-bit mode " << c.mode);
        World w(c.depth, 2, 2);
        w.set(0, 0, c.a);
        w.set(1, 0, c.b);
        w.set(0, 1, Levels{0, 0, 0});
        Rect r{0, 0, 1, 2};
        long g = 99, x = 99;
        EXPECT_EQ(Aid_DOAL_Color_GetDiff(w.w, &r, &g, &x, c.mode), c.brightness);
        EXPECT_EQ(g, c.diffG);
        EXPECT_EQ(x, c.diffX);
        Rect empty{1, 1, 1, 2};
        g = x = 99;
        EXPECT_EQ(Aid_DOAL_Color_GetDiff(w.w, &empty, &g, &x, c.mode), 0);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(x, 0);
    }

    struct Step {
        short depth;
        Levels in;
        long stepG, stepX, mode;
        Levels out;
    } steps[] = {
        {32, {250, 100, 3}, 10, -4, 0, {250, 113, 0}}, {32, {250, 100, 3}, 10, -4, 2, {245, 113, 3}},
        {32, {250, 250, 3}, 10, 10, 2, {255, 255, 3}}, {16, {30, 10, 0}, 10, -7, 0, {30, 11, 0}},
        {16, {30, 10, 0}, 10, 13, 2, {31, 11, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.depth << "-bit steps " << s.stepG << ", " << s.stepX);
        World w(s.depth, 3, 2);
        for (int v = 0; v < 2; ++v)
            for (int h = 0; h < 3; ++h) w.set(h, v, s.in, 77);
        Aid_DOAL_Color(w.w, s.stepG, s.stepX, s.mode);
        for (int v = 0; v < 2; ++v)
            for (int h = 0; h < 3; ++h) ASSERT_TRUE(levelsAre(w.get(h, v), s.out)) << h << "," << v;
        if (s.depth == 32) {
            EXPECT_EQ(*w.at(2, 1), 77) << "alpha kept";
        }
    }
}

// The rectangle, clipped to the world, takes the colour; the rest stays.
TEST(PaintWorld, FillsTheRectangleOnly) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        World w(depth, 6, 4);
        PaintWorld(w.w, Rect{1, 2, 9, 9}, 0x001F0A01);
        const Levels want = depth == 32 ? Levels{248, 80, 8} : Levels{31, 10, 1};
        for (int v = 0; v < 4; ++v)
            for (int h = 0; h < 6; ++h) {
                const bool inside = v >= 1 && h >= 2;
                ASSERT_TRUE(levelsAre(w.get(h, v), inside ? want : Levels{0, 0, 0})) << h << "," << v;
                if (depth == 32) {
                    ASSERT_EQ(*w.at(h, v), inside ? 255 : 0);
                }
            }
    }
}

// The highlight darkens everything of the area outside the object by the factor, leaves the object
// (turned with its angle) as it is, lights the blurred rim up to twice the factor without carrying
// past full scale, and keeps off pixels outside the area.
TEST(PaintWorld, RoundRectHighlight) {
    q7n::quartz::registerQuartz();
    struct Case {
        const char* name;
        short depth;
        int level;
        float angle, factor;
        std::array<int, 2> inside, outside; // (h, v)
        int far;
    } cases[] = {
        {"level", 32, 100, 0, 0.5f, {20, 15}, {20, 7}, 50},
        {"turned a quarter", 32, 100, 90, 0.5f, {20, 7}, {11, 15}, 50},
        {"16-bit", 16, 20, 0, 0.5f, {20, 15}, {20, 7}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.depth, 40, 30);
        for (int v = 0; v < 30; ++v)
            for (int h = 0; h < 40; ++h) w.set(h, v, Levels{c.level, c.level, c.level});
        PaintWorld_RoundRect(w.w, Rect{2, 3, 30, 40}, Rect{10, 10, 20, 30}, c.angle, 4, c.factor);
        EXPECT_TRUE(levelsAre(w.get(c.inside[0], c.inside[1]), Levels{c.level, c.level, c.level}));
        EXPECT_TRUE(levelsAre(w.get(c.outside[0], c.outside[1]), Levels{c.far, c.far, c.far}));
        EXPECT_TRUE(levelsAre(w.get(39, 29), Levels{c.far, c.far, c.far}));
        EXPECT_TRUE(levelsAre(w.get(1, 1), Levels{c.level, c.level, c.level})) << "outside the area";
        EXPECT_TRUE(levelsAre(w.get(2, 5), Levels{c.level, c.level, c.level})) << "left of the area";
        if (c.angle == 0) {
            const int rim = w.get(9, 15).r;
            EXPECT_GT(rim, c.far) << "the rim glows";
            EXPECT_LE(rim, c.level);
        }
    }

    // With a factor near one the rim would pass full scale: it stops there.
    World w(32, 40, 30);
    for (int v = 0; v < 30; ++v)
        for (int h = 0; h < 40; ++h) w.set(h, v, Levels{200, 200, 200});
    PaintWorld_RoundRect(w.w, Rect{0, 0, 30, 40}, Rect{10, 10, 20, 30}, 0, 4, 0.9f);
    EXPECT_TRUE(levelsAre(w.get(10, 15), Levels{255, 255, 255}));
    EXPECT_TRUE(levelsAre(w.get(0, 0), Levels{180, 180, 180}));
}

} // namespace doal_uneven_test
