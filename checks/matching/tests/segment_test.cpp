/*
 * Runs the pyramid segmentation on small synthetic images, through cvSegment on pixel buffers and
 * directly through pyramidSegmentation on a list of colours. The buffer tests fill the destination
 * with a marker byte first, so a byte the call leaves alone can be told from one it wrote. Random
 * input comes from fixed seeds, so a failure repeats with the same pixels. Joined regions are
 * judged by the number of distinct colours left and, within 1, by their first channel.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "checks/matching/open_cv_utility.h"
#include "checks/matching/segment.h"
#include "checks/matching/tests/test_buffers.h"

namespace {

using q7n::test::OwnedBuf;

// Reads bytes 1 to 3 of each pixel and leaves out the alpha in byte 0. The set sorts by the first
// colour byte, so its first and last entries are the lowest and highest in that channel.
std::set<std::tuple<int, int, int>> sgColours(const OwnedBuf& b, std::size_t w, std::size_t h) {
    std::set<std::tuple<int, int, int>> out;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const auto* p = b.px(x, y);
            out.insert({p[1], p[2], p[3]});
        }
    return out;
}

TEST(Segment, FlatRegionsKeepTheirColoursAndNoiseIsJoined) {
    struct Case {
        const char* name;
        int noise; // ± on every channel
        int split; // first column of the second colour (width: none)
        std::size_t colours;
    } cases[] = {
        {"two flat halves 40 apart", 0, 16, 2},
        {"two halves 40 apart with noise", 2, 16, 2},
        {"one colour with noise ±5", 5, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedBuf src(32, 32), dst(32, 32, 4, 0x5A);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> d(-c.noise, c.noise);
        for (std::size_t y = 0; y < 32; ++y)
            for (std::size_t x = 0; x < 32; ++x) {
                const int base = int(x) < c.split ? 100 : 140;
                // Only the first channel steps at the split. With a noise of 2 the halves stay at
                // least 138 - 102 = 36 apart, while pixels within one half differ by at most 4.
                src.set(x, y, 200, std::uint8_t(base + d(rng)), std::uint8_t(60 + d(rng)),
                        std::uint8_t(30 + d(rng)));
            }
        cvSegment(&src.b, &dst.b);
        const auto colours = sgColours(dst, 32, 32);
        EXPECT_EQ(colours.size(), c.colours);
        if (c.colours == 2) {
            EXPECT_NEAR(std::get<0>(*colours.begin()), 100, 1);
            EXPECT_NEAR(std::get<0>(*colours.rbegin()), 140, 1);
            EXPECT_NEAR(dst.px(0, 0)[1], 100, 1);
            EXPECT_NEAR(dst.px(31, 31)[1], 140, 1);
        } else {
            EXPECT_NEAR(std::get<0>(*colours.begin()), 100, 1);
        }
        EXPECT_EQ(dst.px(5, 5)[0], 0x5A) << "the destination's alpha is kept";
    }
}

TEST(Segment, WorksOnMultiplesOfFourAndLeavesTheRest) {
    OwnedBuf src(33, 35), dst(33, 35, 4, 0x11);
    for (std::size_t y = 0; y < 35; ++y)
        for (std::size_t x = 0; x < 33; ++x) src.set(x, y, 255, 90, 90, 90);
    cvSegment(&src.b, &dst.b);
    for (std::size_t y = 0; y < 35; ++y)
        for (std::size_t x = 0; x < 33; ++x) {
            // 33 x 35 is cut down to 32 x 32, so column 32 and rows 32 to 34 keep the marker.
            const bool inside = x < 32 && y < 32;
            ASSERT_EQ(dst.px(x, y)[1], inside ? 90 : 0x11) << x << ", " << y;
        }
    // Too small for one block, or 16-bit: nothing is written.
    OwnedBuf tiny(3, 8), out(3, 8, 4, 0x22);
    tiny.random(1);
    cvSegment(&tiny.b, &out.b);
    EXPECT_EQ(out.px(1, 1)[1], 0x22);
}

TEST(Segment, PixelsThatLinkNowhereKeepTheirColour) {
    // A link threshold of 0 links nothing: every pixel keeps its own colour.
    std::vector<q7n::matching::SegmentColour> px(16 * 8);
    std::mt19937 rng(5);
    for (auto& c : px) c = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
    EXPECT_EQ(q7n::matching::pyramidSegmentation(px, 16, 8, 0, 25), px);
    // Sizes that are not multiples of 4 are answered unchanged.
    EXPECT_EQ(q7n::matching::pyramidSegmentation(px, 2, 64, 255, 25), px);
}

} // namespace
