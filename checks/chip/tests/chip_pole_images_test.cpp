// The pixel work of the chip editor's image experiments: the colour paint around a rectangle's
// mean, the difference image of the fillet and electrode lightings, the lighting pop-up's worlds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "checks/chip/chip_pole_images.h"

namespace {

struct Argb {
    std::vector<std::uint8_t> bytes;
    vImage_Buffer buffer{};
    Argb(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) : bytes(std::size_t(4 * w * h)) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = 255;
            bytes[i + 1] = r;
            bytes[i + 2] = g;
            bytes[i + 3] = b;
        }
        buffer = {bytes.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(4 * w)};
    }
    std::uint8_t* at(int x, int y) { return bytes.data() + 4 * (y * int(buffer.width) + x); }
    bool green(int x, int y) { return at(x, y)[1] == 0 && at(x, y)[2] == 255 && at(x, y)[3] == 0; }
};

// The paint takes the rectangle's mean: pixels within 32 of it in every channel turn green, one
// channel further off keeps a pixel; pixels outside the rectangle are never painted.
TEST(ChipPoleImages, PaintMarksThePixelsNearTheRectanglesMean) {
    Argb source(6, 4, 100, 100, 100);
    source.at(1, 1)[2] = 140; // green 40 off the mean of about 102
    source.at(2, 1)[3] = 130; // blue 30 off
    Argb painted(6, 4, 100, 100, 100);
    paintNearMeanColour(source.buffer, &painted.buffer, 0, 0, 4, 3);
    EXPECT_FALSE(painted.green(1, 1));
    EXPECT_TRUE(painted.green(2, 1));
    EXPECT_TRUE(painted.green(0, 0));
    EXPECT_FALSE(painted.green(4, 0)) << "right of the rectangle";
    EXPECT_FALSE(painted.green(0, 3)) << "below the rectangle";

    // A rectangle reaching past the image is clipped; an empty one paints nothing.
    Argb clipped(6, 4, 100, 100, 100);
    paintNearMeanColour(source.buffer, &clipped.buffer, 4, 2, 40, 40);
    EXPECT_TRUE(clipped.green(5, 3));
    Argb none(6, 4, 100, 100, 100);
    paintNearMeanColour(source.buffer, &none.buffer, 3, 3, 3, 9);
    EXPECT_EQ(none.bytes, Argb(6, 4, 100, 100, 100).bytes);
}

// World 9 minus world 2 per channel, never below 0; buffers of different sizes are refused.
TEST(ChipPoleImages, DifferenceOfTheFilletAndElectrodeWorlds) {
    Argb nine(3, 2, 200, 30, 90);
    const Argb two(3, 2, 50, 60, 90);
    ASSERT_TRUE(chipWorldDifference(&nine.buffer, two.buffer, 1.0));
    EXPECT_EQ(nine.at(2, 1)[1], 150);
    EXPECT_EQ(nine.at(2, 1)[2], 0);
    EXPECT_EQ(nine.at(2, 1)[3], 0);
    Argb small(2, 2, 200, 30, 90);
    EXPECT_FALSE(chipWorldDifference(&small.buffer, two.buffer, 1.0));
    EXPECT_EQ(small.at(0, 0)[1], 200);
}

TEST(ChipPoleImages, LightingItemOneIsTheFilletWorld) {
    const int items[][2] = {{0, 0}, {1, 9}, {2, 2}, {3, 3}, {5, 5}};
    for (const auto& c : items) EXPECT_EQ(chipWorldOfLightingItem(c[0]), c[1]) << c[0];
}

} // namespace
