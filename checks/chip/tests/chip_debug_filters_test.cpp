// The chip editor's debug filters on small generated images: the single-channel filters, the
// bright-reflection mark, the electrode colour mask and the lighting a pop-up item shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "checks/chip/chip_debug_filters.h"
#include "checks/chip/chip_pixels.h"

namespace q7n::test::chipdebug {
namespace {

using namespace q7n::chip;
using Pixel = std::array<UInt8, 4>; // alpha, red, green, blue

OwnedBuffer filled(int w, int h, Pixel p) {
    OwnedBuffer b = newChipBuffer(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(chipPixel(*b.get(), x, y), p.data(), 4);
    return b;
}

Pixel at(const OwnedBuffer& b, int x, int y) {
    Pixel p;
    std::memcpy(p.data(), chipPixel(*b.get(), x, y), 4);
    return p;
}

Chip noChip() {
    Chip c;
    std::memset(&c, 0, sizeof c);
    return c;
}

TEST(ChipDebugFilters, ChannelFiltersKeepOneColour) {
    const struct {
        int index;
        Pixel in, out;
    } cases[] = {
        {kChipDebugRed, {255, 255, 255, 255}, {255, 255, 0, 0}},
        {kChipDebugGreen, {255, 255, 255, 255}, {255, 0, 255, 0}},
        {kChipDebugBlue, {255, 255, 255, 255}, {255, 0, 0, 255}},
        {kChipDebugGreen, {255, 255, 0, 0}, {255, 0, 0, 0}},
        {kChipDebugRed, {255, 10, 20, 30}, {255, 10, 0, 0}},
    };
    for (const auto& c : cases) {
        OwnedBuffer b = filled(5, 3, c.in);
        EXPECT_TRUE(applyChipDebugFilter(c.index, b.get(), noChip()));
        EXPECT_EQ(at(b, 0, 0), c.out) << kChipDebugFilterTitles[c.index];
        EXPECT_EQ(at(b, 4, 2), c.out) << kChipDebugFilterTitles[c.index];
    }
    EXPECT_STREQ(kChipDebugFilterTitles[kChipDebugRed], "R");
    EXPECT_STREQ(kChipDebugFilterTitles[kChipDebugElectrodeMask], "No.5");
}

TEST(ChipDebugFilters, LightingItemOneShowsTheRawDOALFrame) {
    EXPECT_EQ(chipDebugWorldKind(1), 9);
    EXPECT_EQ(chipDebugWorldKind(0), 0);
    EXPECT_EQ(chipDebugWorldKind(2), 2);
    EXPECT_EQ(chipDebugWorldKind(5), 5);
}

TEST(ChipDebugFilters, BrightReflectionTurnsOnlyPixelsBrightInEveryChannelWhite) {
    // Left half a dim green board, right half a bright grey reflection.
    OwnedBuffer b = filled(8, 4, {255, 20, 60, 30});
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            std::memcpy(chipPixel(*b.get(), x, y), Pixel{255, 230, 220, 240}.data(), 4);
    applyChipDebugFilter(kChipDebugDOAL, b.get(), noChip());
    EXPECT_EQ(at(b, 6, 2), (Pixel{255, 255, 255, 255}));
    const Pixel board = at(b, 1, 1);
    EXPECT_FALSE(board[1] >= 128 && board[2] >= 128 && board[3] >= 128);
}

TEST(ChipDebugFilters, ElectrodeMaskPaintsTheElectrodesColourAndNeedsBothElectrodes) {
    // A 60 x 20 image: dark board, two bright electrodes (columns 10-19 and 40-49, rows 5-14).
    const Pixel boardColour{255, 30, 80, 40}, electrodeColour{255, 220, 215, 210};
    auto scene = [&] {
        OwnedBuffer b = filled(60, 20, boardColour);
        for (int y = 5; y < 15; ++y)
            for (int x = 0; x < 60; ++x)
                if ((x >= 10 && x < 20) || (x >= 40 && x < 50))
                    std::memcpy(chipPixel(*b.get(), x, y), electrodeColour.data(), 4);
        return b;
    };
    Chip working = noChip();
    working.parts[kChipLeftElectrode].rect = Rect{5, 10, 15, 20};
    working.parts[kChipRightElectrode].rect = Rect{5, 40, 15, 50};

    OwnedBuffer b = scene();
    ASSERT_TRUE(applyChipDebugFilter(kChipDebugElectrodeMask, b.get(), working));
    const Pixel red{255, 255, 0, 0};
    EXPECT_EQ(at(b, 15, 10), red);
    EXPECT_EQ(at(b, 45, 10), red);
    EXPECT_NE(at(b, 30, 10), red); // between the electrodes: outside both masks
    EXPECT_NE(at(b, 8, 10), red);  // beside an electrode, in its grown area, but board coloured

    // An electrode at the image's edge is clipped, not read or painted outside.
    working.parts[kChipLeftElectrode].rect = Rect{-4, -6, 8, 4};
    b = scene();
    EXPECT_TRUE(applyChipDebugFilter(kChipDebugElectrodeMask, b.get(), working));

    // Without the right electrode nothing is shown and the image stays as it was.
    working.parts[kChipRightElectrode].rect = Rect{};
    b = scene();
    EXPECT_FALSE(applyChipDebugFilter(kChipDebugElectrodeMask, b.get(), working));
    EXPECT_EQ(at(b, 15, 10), electrodeColour);
    EXPECT_EQ(at(b, 30, 10), boardColour);
}

TEST(ChipDebugFilters, EveryFilterRunsOnAChipSizedImageAndUnknownIndicesChangeNothing) {
    for (int index = 1; index < kChipDebugFilterCount; ++index) {
        OwnedBuffer b = filled(33, 17, {255, 90, 120, 150});
        EXPECT_TRUE(applyChipDebugFilter(index, b.get(), noChip()) || index == kChipDebugElectrodeMask)
            << kChipDebugFilterTitles[index];
    }
    OwnedBuffer b = filled(4, 4, {255, 1, 2, 3});
    EXPECT_TRUE(applyChipDebugFilter(42, b.get(), noChip()));
    EXPECT_EQ(at(b, 2, 2), (Pixel{255, 1, 2, 3}));
    vImage_Buffer none{};
    EXPECT_FALSE(applyChipDebugFilter(kChipDebugRed, &none, noChip()));
}

} // namespace
} // namespace q7n::test::chipdebug
