// The integral-image search: the not-found word, the tried area that stops short of the last
// column and row, the scan order that settles equal scores, the channel chosen by its offset, and a
// bright pattern found again where it was moved.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checks/matching/integral_search.h"

namespace {

// A 32-bit A, R, G, B picture the test owns; pixels start black with opaque alpha.
struct ChannelPicture {
    ChannelPicture(long w, long h)
        : bytes(std::size_t(w * h) * 4, 0), b{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                                              std::size_t(w) * 4} {
        for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 0xFF;
    }
    std::vector<UInt8> bytes;
    vImage_Buffer b;
    // Sets one byte (1 red, 2 green, 3 blue) over the rectangle.
    void paint(const Rect& r, int channel, UInt8 v) {
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x)
                bytes[(std::size_t(y) * b.width + std::size_t(x)) * 4 + channel] = v;
    }
};

constexpr int kRed = 1, kBlue = 3;

struct SearchCase {
    std::string name;
    std::function<void(ChannelPicture&)> draw;
    std::vector<Rect> rects;
    int dx, dy, offset;
    SInt32 expected;
};

TEST(IntegralImageSearch, TableOfGroupsRangesAndChannels) {
    const auto fill = [](int channel, UInt8 v) {
        return [=](ChannelPicture& p) { p.paint(Rect{0, 0, 30, 40}, channel, v); };
    };
    const auto dots = [](std::vector<std::pair<int, int>> at) {
        return [=](ChannelPicture& p) {
            for (auto [x, y] : at) p.paint(Rect{short(y), short(x), short(y + 1), short(x + 1)}, kRed, 200);
        };
    };
    // Bright 4 x 3 blocks where the group's rectangles stand, then moved by (+3, -2).
    const std::vector<Rect> group = {{10, 8, 13, 12}, {15, 20, 18, 24}, {22, 12, 25, 16}};
    const auto movedGroup = [group](ChannelPicture& p) {
        for (Rect r : group) {
            r.left += 3, r.right += 3, r.top -= 2, r.bottom -= 2;
            p.paint(r, kRed, 180);
        }
        // A dimmer decoy that a wrong displacement could half cover.
        p.paint(Rect{2, 2, 6, 8}, kRed, 90);
    };
    const std::vector<SearchCase> cases = {
        {"black channel: nothing scores above 0",
         fill(kBlue, 255),
         {{10, 10, 14, 14}},
         3,
         3,
         kRed,
         kNotFoundDisplacement},
        {"no range with a positive sum: no displacement",
         fill(kRed, 7),
         {{10, 10, 14, 14}},
         0,
         0,
         kRed,
         makeDisplacement(0, 0)},
        {"right edge with no horizontal range",
         fill(kRed, 7),
         {{10, 20, 14, 30}},
         0,
         3,
         kRed,
         kNotFoundDisplacement},
        {"right edge moves only left",
         dots({{28, 11}, {29, 11}}),
         {{10, 20, 14, 30}},
         2,
         0,
         kRed,
         makeDisplacement(-1, 0)},
        {"bottom edge with no vertical range",
         fill(kRed, 7),
         {{30, 10, 40, 14}},
         3,
         0,
         kRed,
         kNotFoundDisplacement},
        {"equal scores: smaller vy wins over smaller vx",
         dots({{11, 9}, {9, 11}}),
         {{10, 10, 11, 11}},
         2,
         2,
         kRed,
         makeDisplacement(1, -1)},
        {"equal scores on one row: smaller vx wins",
         dots({{11, 9}, {9, 9}, {8, 11}}),
         {{10, 10, 11, 11}},
         2,
         2,
         kRed,
         makeDisplacement(-1, -1)},
        {"the channel is the byte at the offset",
         fill(kRed, 50),
         {{10, 10, 14, 14}},
         2,
         2,
         kBlue,
         kNotFoundDisplacement},
        {"a pattern moved by (+3, -2)", movedGroup, group, 5, 5, kRed, makeDisplacement(3, -2)},
        {"a range that is not there: the group does not fit",
         fill(kRed, 7),
         {{0, 0, 40, 30}},
         1,
         1,
         kRed,
         kNotFoundDisplacement},
    };
    for (const SearchCase& c : cases) {
        ChannelPicture p(30, 40);
        c.draw(p);
        const SInt32 got =
            IntegralImageSearch(&p.b, c.rects.data(), int(c.rects.size()), c.dx, c.dy, 4, c.offset);
        EXPECT_EQ(got, c.expected) << c.name << ": got (" << displacementH(got) << ", " << displacementV(got)
                                   << ")";
    }
}

TEST(IntegralImageSearch, RefusesWhatItCannotSearch) {
    ChannelPicture p(8, 8);
    p.paint(Rect{0, 0, 8, 8}, kRed, 255);
    const Rect r{2, 2, 4, 4};
    EXPECT_EQ(IntegralImageSearch(nullptr, &r, 1, 1, 1, 4, kRed), kNotFoundDisplacement);
    EXPECT_EQ(IntegralImageSearch(&p.b, &r, 0, 1, 1, 4, kRed), kNotFoundDisplacement);
    // An offset past the pixel's bytes leaves the row: no table, so not found.
    EXPECT_EQ(IntegralImageSearch(&p.b, &r, 1, 1, 1, 4, 4), kNotFoundDisplacement);
    vImage_Buffer empty{nullptr, 0, 0, 0};
    EXPECT_EQ(IntegralImageSearch(&empty, &r, 1, 1, 1, 4, kRed), kNotFoundDisplacement);
}

TEST(IntegralImageSearch, DisplacementWordHalves) {
    for (auto [h, v] :
         {std::pair<SInt16, SInt16>{0, 0}, {3, -2}, {-1, 1}, {-32768, -32768}, {32767, -32767}}) {
        const SInt32 w = makeDisplacement(h, v);
        EXPECT_EQ(displacementH(w), h);
        EXPECT_EQ(displacementV(w), v);
    }
    EXPECT_EQ(makeDisplacement(kNotFoundHalf, kNotFoundHalf), kNotFoundDisplacement);
}

} // namespace
