// Colour replacement in a 16-bit world, on a world whose pixels run through the channel values:
// which pixels a tolerance takes, what the replaced pixels hold, and a rectangle that is empty or
// reaches beyond the world.
#include <gtest/gtest.h>

#include <vector>

#include "checks/learndiff/panels/learndiff_replace_colour.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {
namespace {

constexpr UInt16 rgb16(int r, int g, int b) {
    return UInt16((r << 10) | (g << 5) | b);
}

// A 32 x 32 world: the pixel at (h, v) has red h, green v and blue (h + v) % 32, with the spare
// top bit set on odd columns so that clearing it shows.
class ReplaceColour16Test : public ::testing::Test {
protected:
    void SetUp() override {
        const Rect bounds{0, 0, 32, 32};
        ASSERT_EQ(NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0), noErr);
        fill();
    }
    void fill() {
        for (int v = 0; v < 32; ++v)
            for (int h = 0; h < 32; ++h) store16(at(h, v), pixelOf(h, v));
    }
    void TearDown() override { DisposeGWorld(world); }

    static UInt16 pixelOf(int h, int v) { return UInt16(rgb16(h, v, (h + v) % 32) | (h % 2 ? 0x8000 : 0)); }
    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(world), h, v); }
    std::vector<UInt16> pixels() const {
        std::vector<UInt16> out;
        for (int v = 0; v < 32; ++v)
            for (int h = 0; h < 32; ++h) out.push_back(load16(at(h, v)));
        return out;
    }

    GWorldPtr world = nullptr;
};

TEST_F(ReplaceColour16Test, TheToleranceSetsTheRangeOfEveryChannel) {
    constexpr UInt16 kNew = 0x7C00 | 0x8000; // red, with the spare bit the stored pixel never keeps
    struct Case {
        const char* name;
        UInt16 target;
        SInt16 tolerance;
    } const cases[] = {
        {"tolerance 0 takes only the colour itself", rgb16(5, 7, 12), 0},
        {"a negative tolerance counts as 0", rgb16(5, 7, 12), -4},
        {"tolerance 2 takes the neighbours of every channel", rgb16(10, 20, 30), 2},
        {"ranges are clipped at the channel's ends", rgb16(0, 31, 31), 3},
        {"tolerance 31 takes every pixel", rgb16(16, 16, 16), 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        const Rect all{0, 0, 32, 32};
        EXPECT_EQ(replaceColor16(world, &all, SInt16(c.target), SInt16(kNew), c.tolerance), 0);
        const int tol = c.tolerance < 0 ? 0 : c.tolerance;
        const std::vector<UInt16> after = pixels();
        int replaced = 0;
        for (int v = 0; v < 32; ++v)
            for (int h = 0; h < 32; ++h) {
                const UInt16 p = pixelOf(h, v);
                auto near = [&](int shift) {
                    const int a = (p >> shift) & 31, b = (c.target >> shift) & 31;
                    return a >= b - tol && a <= b + tol;
                };
                const bool takes = near(10) && near(5) && near(0);
                replaced += takes;
                EXPECT_EQ(after[std::size_t(v * 32 + h)], takes ? UInt16(kNew & 0x7FFF) : p) << h << "," << v;
            }
        EXPECT_GT(replaced, 0);
    }
}

TEST_F(ReplaceColour16Test, OnlyTheRectangleInsideTheWorldChanges) {
    const std::vector<UInt16> before = pixels();
    const Rect empty{10, 10, 10, 20};
    replaceColor16(world, &empty, 0, 0x001F, 31);
    EXPECT_EQ(pixels(), before) << "an empty rectangle";

    const Rect beyond{-5, 28, 3, 40}; // rows 0..2 of columns 28..31 lie inside
    replaceColor16(world, &beyond, 0, 0x001F, 31);
    const std::vector<UInt16> after = pixels();
    for (int v = 0; v < 32; ++v)
        for (int h = 0; h < 32; ++h)
            EXPECT_EQ(after[std::size_t(v * 32 + h)],
                      (v < 3 && h >= 28) ? 0x001F : before[std::size_t(v * 32 + h)])
                << h << "," << v;
}

} // namespace
} // namespace q7n::learndiff
