// The through-hole check's own seven-pixel blur and 5 x 5 median give the image toolkit's bytes:
// random pictures of many shapes (one pixel wide or high, narrower and lower than the filter,
// padded rows whose spare bytes must stay), filtered by both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/stampkinds/through_hole_detectors.h"

namespace q7n::test::through_hole_blur {
namespace {

struct Shape {
    long width, height, spare; // spare bytes after each row
};

struct Filter {
    const char* name;
    void (*ours)(vImage_Buffer*);
    void (*toolkit)(vImage_Buffer*);
};
const Filter kFilters[] = {
    {"blur 7", stampkinds::thBlur7, [](vImage_Buffer* b) { vImageBlur(b, 7); }},
    {"median 5 x 5", stampkinds::thMedian5, [](vImage_Buffer* b) { cvMedian(b, 2); }},
};

TEST(ThroughHoleBlur, GivesTheToolkitsBytesOnRandomPictures) {
    const Shape shapes[] = {{1, 1, 0},   {1, 9, 4},     {9, 1, 0},    {2, 3, 8},  {3, 2, 0},
                            {5, 5, 12},  {7, 7, 0},     {8, 13, 4},   {16, 4, 0}, {17, 31, 20},
                            {64, 48, 0}, {300, 300, 0}, {123, 77, 16}};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), extreme(0, 3);
    for (const Filter& f : kFilters)
        for (const Shape& s : shapes)
            for (int picture = 0; picture < 4; ++picture) {
                SCOPED_TRACE(testing::Message()
                             << f.name << ": " << s.width << " x " << s.height << " picture " << picture);
                const std::size_t rowBytes = std::size_t(s.width * 4 + s.spare);
                std::vector<UInt8> ours(rowBytes * std::size_t(s.height));
                // Every other picture saturated: only 0 and 255, the largest sums the blur can meet.
                for (UInt8& b : ours) b = UInt8(picture % 2 ? (extreme(rng) ? 255 : 0) : byte(rng));
                std::vector<UInt8> theirs = ours;
                vImage_Buffer a{ours.data(), vImagePixelCount(s.height), vImagePixelCount(s.width), rowBytes};
                vImage_Buffer b{theirs.data(), vImagePixelCount(s.height), vImagePixelCount(s.width),
                                rowBytes};
                f.ours(&a);
                f.toolkit(&b);
                EXPECT_EQ(ours, theirs);
            }
}

TEST(ThroughHoleBlur, LeavesAnEmptyBufferAlone) {
    UInt8 pixel[4] = {1, 2, 3, 4};
    vImage_Buffer none{pixel, 0, 1, 4};
    vImage_Buffer noData{nullptr, 1, 1, 4};
    for (const Filter& f : kFilters) {
        f.ours(&none);
        f.ours(&noData);
        f.ours(nullptr);
    }
    EXPECT_EQ(pixel[0], 1);
    EXPECT_EQ(pixel[3], 4);
}

} // namespace
} // namespace q7n::test::through_hole_blur
