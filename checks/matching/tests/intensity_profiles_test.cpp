// Row and column profiles, their normalised pair and the smoothing operators.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "checks/matching/intensity_profiles.h"
#include "checks/matching/intensity_profiles_impl.h"
#include "checks/matching/tests/test_buffers.h"

using q7n::test::OwnedBuf;

namespace {

struct Freed {
    float* p;
    ~Freed() { std::free(p); }
    float operator[](std::size_t i) const { return p[i]; }
};

void fill(OwnedBuf& o, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::size_t y = 0; y < o.b.height; ++y)
        for (std::size_t x = 0; x < o.b.width; ++x) o.set(x, y, 255, r, g, b);
}

} // namespace

TEST(IntensityProfiles, UniformGreyGivesWidthAndHeightTimesTheLevelInEveryForm) {
    OwnedBuf o(7, 5);
    fill(o, 100, 100, 100);
    const Rect all{0, 0, 5, 7};
    struct Case {
        const char* name;
        float* profile;
        std::size_t length;
        float entry;
    } cases[] = {
        {"Y grey", vImageSampling_Y(&o.b), 5, 700},
        {"Y channel", vImageSampling_Y(&o.b, 2), 5, 700},
        {"Y rect clamped", vImageSampling_Y(&o.b, all, true, 0), 5, 700},
        {"X grey", vImageSampling_X(&o.b), 7, 500},
        {"X grey rect", vImageSampling_X(&o.b, all), 7, 500},
        {"X channel", vImageSampling_X(&o.b, 3), 7, 500},
        {"X channel rect", vImageSampling_X(&o.b, 1, all), 7, 500},
    };
    for (const Case& c : cases) {
        Freed f{c.profile};
        ASSERT_NE(f.p, nullptr) << c.name;
        for (std::size_t i = 0; i < c.length; ++i) EXPECT_EQ(f[i], c.entry) << c.name << " entry " << i;
    }
}

TEST(IntensityProfiles, SaturatedRedAddsNothingAcrossAndLowersItsColumnDown) {
    OwnedBuf o(4, 3);
    fill(o, 100, 100, 100);
    o.set(2, 1, 255, 255, 0, 0);
    Freed y{vImageSampling_Y(&o.b)};
    EXPECT_EQ(y[0], 400);
    EXPECT_EQ(y[1], 300); // the red pixel's grey (-85) counts as 0
    Freed x{vImageSampling_X(&o.b)};
    // Column 2: 100 + 100 - 170 = 30 against 300 elsewhere; no entry is negative, so no shift.
    EXPECT_EQ(x[0], 300);
    EXPECT_EQ(x[2], 30);

    // A column that sums below 0 is lifted to 0 and every other entry with it.
    OwnedBuf dark(3, 2);
    fill(dark, 0, 0, 0);
    dark.set(1, 0, 255, 255, 0, 0);
    dark.set(1, 1, 255, 255, 0, 0);
    Freed d{vImageSampling_X(&dark.b)};
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[0], 340);
    EXPECT_EQ(d[2], 340);
    // The same without clamping in the rectangle form of Y: the red row sums its negatives.
    Freed yr{vImageSampling_Y(&dark.b, Rect{0, 0, 2, 3}, false, 0)};
    EXPECT_EQ(yr[0], -85);
}

TEST(IntensityProfiles, ChannelsAndModesAreLimitedToRedGreenBlue) {
    OwnedBuf o(3, 2);
    fill(o, 10, 20, 30);
    const Rect all{0, 0, 2, 3};
    struct Case {
        const char* name;
        float* profile;
        float entry;
    } cases[] = {
        {"Y mode 7 sums blue", vImageSampling_Y(&o.b, all, true, 7), 90},
        {"Y mode -1 sums neutral grey", vImageSampling_Y(&o.b, all, true, -1), 3 * (20 - 40 / 3)},
        {"Y mode 2 sums green", vImageSampling_Y(&o.b, all, false, 2), 60},
        {"X channel 0 sums red", vImageSampling_X(&o.b, 0), 20},
        {"X channel 9 sums blue", vImageSampling_X(&o.b, 9), 60},
        {"Y channel -3 sums red", vImageSampling_Y(&o.b, -3), 30},
    };
    for (const Case& c : cases) {
        Freed f{c.profile};
        ASSERT_NE(f.p, nullptr) << c.name;
        EXPECT_EQ(f[0], c.entry) << c.name;
    }
}

TEST(IntensityProfiles, RectanglesFillOnlyTheirOwnEntriesAndStayInsideThePicture) {
    OwnedBuf o(6, 6);
    fill(o, 50, 50, 50);
    Freed y{vImageSampling_Y(&o.b, Rect{2, 1, 4, 4}, true, 1)};
    const std::vector<float> expectY{0, 0, 150, 150, 0, 0};
    EXPECT_EQ(std::vector<float>(y.p, y.p + 6), expectY);
    Freed x{vImageSampling_X(&o.b, 1, Rect{1, 2, 3, 5})};
    EXPECT_EQ(std::vector<float>(x.p, x.p + 3), (std::vector<float>{100, 100, 100}));
    // A rectangle reaching past the picture keeps its length; the outside entries stay 0.
    Freed out{vImageSampling_X(&o.b, 1, Rect{-2, 4, 9, 8})};
    EXPECT_EQ(std::vector<float>(out.p, out.p + 4), (std::vector<float>{300, 300, 0, 0}));
}

TEST(IntensityProfiles, MaskIsReadWithThePictureWidthAsItsStride) {
    // 30 wide, 10 high: a mask of exactly 300 bytes on the heap, so that any read past it is seen
    // by the address checker. Column x is masked out in row y when x == y.
    OwnedBuf o(30, 10);
    fill(o, 1, 1, 1);
    std::vector<std::uint8_t> mask(30 * 10, 0);
    for (std::size_t y = 0; y < 10; ++y) mask[y * 30 + y] = 1;
    Freed f{vImageSampling_X(&o.b, 1, mask.data())};
    for (std::size_t x = 0; x < 30; ++x) EXPECT_EQ(f[x], x < 10 ? 9 : 10) << x;

    // Taller than wide: 10 wide, 30 high.
    OwnedBuf tall(10, 30);
    fill(tall, 1, 1, 1);
    std::vector<std::uint8_t> tallMask(10 * 30, 0);
    for (std::size_t y = 0; y < 30; ++y) tallMask[y * 10 + y % 10] = 1;
    Freed t{vImageSampling_X(&tall.b, 1, tallMask.data())};
    for (std::size_t x = 0; x < 10; ++x) EXPECT_EQ(t[x], 27) << x;
}

TEST(IntensityProfiles, NormalisedPairSumsToOneAndBlackGivesZeros) {
    OwnedBuf o(40, 24);
    o.random(7);
    std::vector<float> rows(16, -1), columns(16, -1);
    vImageSampling_XY(&o.b, rows.data(), columns.data(), 16);
    EXPECT_NEAR(std::accumulate(rows.begin(), rows.end(), 0.0), 1.0, 1e-5);
    EXPECT_NEAR(std::accumulate(columns.begin(), columns.end(), 0.0), 1.0, 1e-5);

    OwnedBuf black(40, 24);
    fill(black, 0, 0, 0);
    vImageSampling_XY(&black.b, rows.data(), columns.data(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rows[std::size_t(i)], 0) << i;
        EXPECT_EQ(columns[std::size_t(i)], 0) << i;
    }
}

TEST(IntensityProfiles, SmoothingAndSecondDifference) {
    struct Case {
        const char* name;
        void (*op)(float*, int);
        std::vector<float> in, out;
    } cases[] = {
        {"LPF", Sampling_LPF, {0, 3, 0}, {1.5f, 1, 1.5f}},
        {"Laplacian", Sampling_Laplacian, {0, 3, 0}, {3, -6, 3}},
        // Each output uses only the values before the call.
        {"LPF reads the copy", Sampling_LPF, {3, 0, 0, 6}, {1.5f, 1, 2, 3}},
        {"Laplacian two values", Sampling_Laplacian, {1, 4}, {2, -7}},
        // One value has no neighbour: it is left as it is.
        {"LPF one value", Sampling_LPF, {5}, {5}},
        {"Laplacian one value", Sampling_Laplacian, {5}, {5}},
    };
    for (Case& c : cases) {
        c.op(c.in.data(), int(c.in.size()));
        ASSERT_EQ(c.in.size(), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_FLOAT_EQ(c.in[i], c.out[i]) << c.name << " " << i;
    }
}

TEST(IntensityProfiles, VectorGreyColumnSumsEqualThePlainLoop) {
    // Widths around the eight-pixel step, odd column offsets, every byte value many times over.
    for (std::size_t width : {1u, 7u, 8u, 9u, 16u, 23u, 64u}) {
        OwnedBuf o(width + 3, 40);
        o.random(unsigned(width));
        for (long left : {0L, 1L, 3L}) {
            const long right = left + long(width);
            std::vector<std::int32_t> plain(width, 0), vector(width, 0);
            q7n::profiles::greyHalvesColumnSums(o.b, 0, left, 40, right, plain.data(), false);
            q7n::profiles::greyHalvesColumnSums(o.b, 0, left, 40, right, vector.data(), true);
            EXPECT_EQ(plain, vector) << width << " from " << left;
        }
    }
    // Every sum of the three channels, 0 to 765, once: the vector path's division by 3 is exact
    // over the whole range.
    OwnedBuf all(766, 1);
    for (int sum = 0; sum <= 765; ++sum)
        all.set(std::size_t(sum), 0, 255, std::uint8_t(std::min(sum, 255)),
                std::uint8_t(std::clamp(sum - 255, 0, 255)), std::uint8_t(std::max(sum - 510, 0)));
    std::vector<std::int32_t> plain(766, 0), vector(766, 0);
    q7n::profiles::greyHalvesColumnSums(all.b, 0, 0, 1, 766, plain.data(), false);
    q7n::profiles::greyHalvesColumnSums(all.b, 0, 0, 1, 766, vector.data(), true);
    EXPECT_EQ(plain, vector);
}
