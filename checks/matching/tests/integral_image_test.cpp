// Summed-area tables, rectangle means, cell mosaics, the block colour match, the histogram and
// profile scores and the spiral block-sum search.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "checks/matching/integral_image.h"
#include "checks/matching/integral_image_match.h"
#include "checks/matching/tests/block_texture_world.h"
#include "checks/matching/tests/test_buffers.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"

using q7n::test::OwnedBuf;

namespace {

void fillGrey(OwnedBuf& p, std::uint8_t v) {
    for (std::size_t y = 0; y < p.b.height; ++y)
        for (std::size_t x = 0; x < p.b.width; ++x) p.set(x, y, 255, v, v, v);
}

// Random colours in blocks of 4 × 4 pixels: no two places of the picture look alike.
void fillBlocks(OwnedBuf& p, unsigned seed, int lo = 0, int hi = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    const std::size_t bw = p.b.width / 4 + 1;
    std::vector<std::array<std::uint8_t, 3>> blocks(bw * (p.b.height / 4 + 1));
    for (auto& b : blocks) b = {std::uint8_t(d(rng)), std::uint8_t(d(rng)), std::uint8_t(d(rng))};
    for (std::size_t y = 0; y < p.b.height; ++y)
        for (std::size_t x = 0; x < p.b.width; ++x) {
            const auto& c = blocks[(y / 4) * bw + x / 4];
            p.set(x, y, 255, c[0], c[1], c[2]);
        }
}

// The w × h part of p at (left, top), as a buffer borrowing p's pixels.
vImage_Buffer part(const OwnedBuf& p, std::size_t left, std::size_t top, std::size_t w, std::size_t h) {
    return vImage_Buffer{p.px(left, top), h, w, p.b.rowBytes};
}

TEST(IntegralTable, TwoByTwoPlanesAndRectangleMeans) {
    OwnedBuf p(2, 2);
    p.set(0, 0, 9, 1, 10, 100);
    p.set(1, 0, 9, 2, 20, 101);
    p.set(0, 1, 9, 3, 30, 102);
    p.set(1, 1, 9, 4, 40, 103);
    iImage_Buffer rec{nullptr, 0, 0};
    CreateiImageFromvImage(&rec, &p.b);
    ASSERT_NE(rec.data, nullptr);
    EXPECT_EQ(rec.rows, 3);
    EXPECT_EQ(rec.columns, 3);
    const std::uint32_t plane1[9] = {0, 0, 0, 0, 1, 3, 0, 4, 10};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rec.data[9 + i], plane1[i]) << i;
    // Plane 0 is the channel sum.
    EXPECT_EQ(rec.data[8], 1u + 10 + 100 + 2 + 20 + 101 + 3 + 30 + 102 + 4 + 40 + 103);

    struct Case {
        Rect r;
        UInt8 red, green, blue;
    } cases[] = {
        {{0, 0, 2, 2}, 2, 25, 101}, // whole picture: truncated means
        {{1, 1, 2, 2}, 4, 40, 103}, // one pixel: the pixel itself
        {{0, 1, 2, 2}, 3, 30, 102}, // right column
    };
    for (const Case& c : cases) {
        UInt8 r = 0, g = 0, b = 0;
        getIntegralImageRGB(&rec, c.r, &r, &g, &b);
        EXPECT_EQ(r, c.red);
        EXPECT_EQ(g, c.green);
        EXPECT_EQ(b, c.blue);
    }
    // A rectangle reaching past the table writes nothing.
    UInt8 r = 77;
    getIntegralImageRGB(&rec, Rect{0, 0, 3, 2}, &r, &r, &r);
    EXPECT_EQ(r, 77);
    ReleaseIntegralImage(&rec);
    EXPECT_EQ(rec.data, nullptr);
    EXPECT_EQ(rec.rows, 0);
    EXPECT_EQ(rec.columns, 0);
    ReleaseIntegralImage(nullptr);
}

TEST(IntegralTable, VectorAndPlainBuildersGiveTheSameTable) {
    const UInt8 saved = gHasSSE;
    for (std::size_t w : {1, 3, 4, 5, 8, 9, 17}) {
        OwnedBuf p(w, 6);
        p.random(unsigned(w));
        const Rect inner{1, 0, 5, short(w)};
        std::uint32_t* tables[2][2];
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            gHasSSE = sse;
            tables[sse][0] = IntegralImage_rgb(&p.b);
            tables[sse][1] = IntegralImageARGBInRect(&p.b, inner);
        }
        const std::size_t sizes[2] = {4 * (w + 1) * 7, 4 * (w + 1) * 5};
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(tables[0][k] && tables[1][k]);
            EXPECT_EQ(std::memcmp(tables[0][k], tables[1][k], sizes[k] * 4), 0) << w << " " << k;
            std::free(tables[0][k]);
            std::free(tables[1][k]);
        }
    }
    gHasSSE = saved;
}

TEST(IntegralTable, OnePlaneBuildersAgreeWithPlainSums) {
    OwnedBuf p(13, 7);
    p.random(3);
    const Rect inner{2, 3, 6, 11};
    std::uint32_t* grey = IntegralImage_gray(&p.b);
    std::uint32_t* greyIn = IntegralImageGrayInRect(&p.b, inner);
    std::uint32_t* green = IntegralImage_color1(&p.b, 4, 2);
    std::uint32_t* colour = IntegralImageARGBInRect(&p.b, inner);
    ASSERT_TRUE(grey && greyIn && green && colour);
    auto g = [&](std::size_t x, std::size_t y) {
        const UInt8* q = p.px(x, y);
        return (std::uint32_t(q[1]) + q[2] + q[3]) / 3;
    };
    std::uint32_t all = 0, allGreen = 0, in = 0, inBlue = 0;
    for (std::size_t y = 0; y < 7; ++y)
        for (std::size_t x = 0; x < 13; ++x) {
            all += g(x, y);
            allGreen += p.px(x, y)[2];
            if (x >= 3 && x < 11 && y >= 2 && y < 6) in += g(x, y), inBlue += p.px(x, y)[3];
        }
    EXPECT_EQ(grey[8 * 14 - 1], all);
    EXPECT_EQ(green[8 * 14 - 1], allGreen);
    EXPECT_EQ(greyIn[5 * 9 - 1], in);
    EXPECT_EQ(colour[3 * 45 + 5 * 9 - 1], inBlue);
    for (auto* t : {grey, greyIn, green, colour}) std::free(t);
    iImage_Buffer rec{nullptr, 5, 5};
    CreateiImageFromvImageRect(&rec, &p.b, inner);
    ASSERT_NE(rec.data, nullptr);
    EXPECT_EQ(rec.rows, 5);
    EXPECT_EQ(rec.columns, 9);
    UInt8 blue = 0;
    getIntegralImageRGB(&rec, Rect{0, 0, 4, 8}, nullptr, nullptr, &blue);
    EXPECT_EQ(blue, UInt8(inBlue / 32));
    ReleaseIntegralImage(&rec);
    // A rectangle outside the buffer leaves the record's size as it was.
    rec = iImage_Buffer{nullptr, 5, 5};
    CreateiImageFromvImageRect(&rec, &p.b, Rect{0, 0, 8, 13});
    EXPECT_EQ(rec.data, nullptr);
    EXPECT_EQ(rec.rows, 5);
    // A rectangle leaving the buffer, or a byte offset past the rows, makes no table.
    EXPECT_EQ(IntegralImageARGBInRect(&p.b, Rect{0, 0, 8, 13}), nullptr);
    EXPECT_EQ(IntegralImageGrayInRect(&p.b, Rect{0, -1, 7, 13}), nullptr);
    EXPECT_EQ(IntegralImage_color1(&p.b, 4, long(p.b.rowBytes)), nullptr);
    EXPECT_EQ(IntegralImage_color1(&p.b, 0, 1), nullptr);
}

TEST(IntegralTable, MosaicCellsRoundAndMoveInside) {
    // Red tells the column and green the row, so each cell's mean shows where it lies.
    OwnedBuf p(10, 10);
    for (std::size_t y = 0; y < 10; ++y)
        for (std::size_t x = 0; x < 10; ++x) p.set(x, y, 0, UInt8(x * 10), UInt8(y * 10), 0);
    float cells[9 * 4];
    getViamgeRGB(&p.b, cells, 3);
    // Cells of 3 pixels at 0, 3 and 7: means 10, 40 and 80; column 6 belongs to no cell.
    const float at[3] = {10, 40, 80};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const float* o = cells + 4 * (r * 3 + c);
            EXPECT_EQ(o[0], 0.0f);
            EXPECT_EQ(o[1], at[c]) << r << "," << c;
            EXPECT_EQ(o[2], at[r]) << r << "," << c;
        }
    UInt8 mosaic[9 * 4];
    getViamgeRGB(&p.b, mosaic, 3);
    EXPECT_EQ(mosaic[0], 255);
    EXPECT_EQ(mosaic[4 * 8 + 1], 80);
    // More cells than columns: cells one pixel wide, the last moved back inside.
    float wide[16 * 16 * 4];
    getViamgeRGB(&p.b, wide, 16);
    for (int c = 0; c < 16; ++c) {
        const float red = wide[4 * c + 1];
        EXPECT_GE(red, 0.0f);
        EXPECT_LE(red, 90.0f);
        EXPECT_EQ(float(int(red) / 10 * 10), red);
    }
    EXPECT_EQ(wide[4 * 15 + 1], 90.0f);
    float untouched[4] = {-1, -1, -1, -1};
    getViamgeRGB(&p.b, untouched, 0);
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST(BlockColourMatch, LevelsAndGreyPictures) {
    OwnedBuf a(60, 50), grey1(40, 40), grey2(40, 40);
    fillBlocks(a, 5);
    fillGrey(grey1, 100);
    fillGrey(grey2, 120);
    iImage_Buffer ra{}, rg1{}, rg2{};
    CreateiImageFromvImage(&ra, &a.b);
    CreateiImageFromvImage(&rg1, &grey1.b);
    CreateiImageFromvImage(&rg2, &grey2.b);
    // Against itself every block agrees while the similarity limit is at most 1.
    for (int level = -12; level <= 12; ++level)
        EXPECT_EQ(IntegralImage_match(&ra, &ra, float(level)), level <= 6 ? 1.0f : 0.0f) << level;
    // Grey pictures 20 apart: similarity 0.84, equal saturation.
    // Grey pictures 20 apart: similarity 1 - 60 / 382.5 = 0.84, equal saturation; the limit 0.6 + 0.06
    // × level passes it up to level 4.
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(IntegralImage_match(&rg1, &rg2, float(level)), level <= 4 ? 1.0f : 0.0f) << level;
    ReleaseIntegralImage(&ra);
    ReleaseIntegralImage(&rg1);
    ReleaseIntegralImage(&rg2);
}

TEST(BlockColourMatch, OneBlockDecides) {
    struct Case {
        const char* name;
        UInt8 a[3], b[3];
        float expected;
    } cases[] = {
        {"faint colours of other hues, lightness alike", {130, 120, 120}, {120, 120, 130}, 1.0f},
        {"saturated colours of other hues", {120, 60, 60}, {60, 60, 120}, 0.0f},
        {"same hue, other saturation", {200, 40, 40}, {140, 100, 100}, 0.0f},
        {"far apart", {250, 250, 250}, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        OwnedBuf a(40, 40), b(40, 40);
        fillGrey(a, 128);
        fillGrey(b, 128);
        for (std::size_t y = 8; y < 16; ++y)
            for (std::size_t x = 16; x < 24; ++x) {
                a.set(x, y, 255, c.a[0], c.a[1], c.a[2]);
                b.set(x, y, 255, c.b[0], c.b[1], c.b[2]);
            }
        iImage_Buffer ra{}, rb{};
        CreateiImageFromvImage(&ra, &a.b);
        CreateiImageFromvImage(&rb, &b.b);
        EXPECT_EQ(IntegralImage_match(&ra, &rb, 0), c.expected) << c.name;
        ReleaseIntegralImage(&ra);
        ReleaseIntegralImage(&rb);
    }
}

TEST(BlockColourMatch, MissingOrSmallerPicturesDoNotMatch) {
    OwnedBuf a(20, 20), small(10, 20);
    fillGrey(a, 50);
    fillGrey(small, 50);
    iImage_Buffer ra{}, rs{}, none{};
    CreateiImageFromvImage(&ra, &a.b);
    CreateiImageFromvImage(&rs, &small.b);
    EXPECT_EQ(IntegralImage_match(&ra, &rs, 0), 0.0f);
    EXPECT_EQ(IntegralImage_match(&ra, &none, 0), 0.0f);
    EXPECT_EQ(IntegralImage_match(&rs, &ra, 0), 1.0f); // the larger B is read over A's size
    ReleaseIntegralImage(&ra);
    ReleaseIntegralImage(&rs);
}

TEST(HistogramMatch, ScoresOfKnownPairs) {
    OwnedBuf a(64, 48), copy(64, 48), brighter(64, 48), black(64, 48), blueless(64, 48);
    fillBlocks(a, 7, 16, 200);
    std::memcpy(copy.b.data, a.b.data, a.b.rowBytes * a.b.height);
    for (std::size_t y = 0; y < 48; ++y)
        for (std::size_t x = 0; x < 64; ++x) {
            const UInt8* q = a.px(x, y);
            brighter.set(x, y, 255, UInt8(q[1] + 8), UInt8(q[2] + 8), UInt8(q[3] + 8));
            blueless.set(x, y, 255, q[1], q[2], 3);
            black.set(x, y, 255, 0, 0, 0);
        }
    EXPECT_FLOAT_EQ(IntegralImage_match(&a.b, &copy.b, 0), 2.0f);
    EXPECT_FLOAT_EQ(Shape_match(&a.b, &copy.b, 0), 1.0f);
    // A shift of one bin is taken back by the shift search: the histogram score stays 1.
    EXPECT_FLOAT_EQ(IntegralImage_match(&a.b, &brighter.b, 0) - Shape_match(&a.b, &brighter.b, 0), 1.0f);
    // Blue below 8 everywhere in B: blue is left out, red and green still agree.
    EXPECT_FLOAT_EQ(IntegralImage_match(&a.b, &blueless.b, 0) - Shape_match(&a.b, &blueless.b, 0), 1.0f);
    // Every channel left out: the histogram score is 0, not a division by zero.
    const float allOut = IntegralImage_match(&a.b, &black.b, 0);
    EXPECT_FALSE(std::isnan(allOut));
    EXPECT_FLOAT_EQ(allOut, Shape_match(&a.b, &black.b, 0));
    // B smaller than A is not read.
    OwnedBuf small(32, 48);
    EXPECT_EQ(IntegralImage_match(&a.b, &small.b, 0), 0.0f);
    EXPECT_EQ(Shape_match(&a.b, &small.b, 0), 0.0f);
}

TEST(HistogramMatch, PeakPenaltyOnlyNearTwiceAsLong) {
    // Bright stripes across the long side: two in A, three in B. Near a 2:1 shape the differing
    // peak count costs 0.1 for each missing peak; at 100 × 80 it is not looked at.
    auto stripes = [](OwnedBuf& p, std::initializer_list<int> at) {
        fillGrey(p, 20);
        for (int x0 : at)
            for (std::size_t y = 0; y < p.b.height; ++y)
                for (int x = x0; x < x0 + 6; ++x) p.set(std::size_t(x), y, 255, 230, 230, 230);
    };
    OwnedBuf a2(100, 50), b2(100, 50), a8(100, 80), b8(100, 80);
    stripes(a2, {20, 70});
    stripes(b2, {20, 46, 70});
    stripes(a8, {20, 70});
    stripes(b8, {20, 46, 70});
    // Profiles are the same per column in both sizes, so the scores differ by the penalty alone.
    EXPECT_NEAR(Shape_match(&a8.b, &b8.b, 0) - Shape_match(&a2.b, &b2.b, 0), 0.1f, 1e-5);
}

TEST(SpiralSearch, FindsTheTemplateAnywhereInTheRange) {
    OwnedBuf image(120, 60), wide(200, 20);
    fillBlocks(image, 11);
    fillBlocks(wide, 12);
    struct Case {
        const char* name;
        const OwnedBuf* image;
        std::size_t left, top, w, h;
        long step;
        short v, h2;
    } cases[] = {
        // range 100 × 40 around (50, 20)
        {"centre", &image, 50, 20, 20, 20, 1, 0, 0},
        {"up left", &image, 43, 9, 20, 20, 2, -11, -7},
        {"bottom right corner", &image, 99, 39, 20, 20, 4, 19, 49},
        {"step wider than the template", &image, 32, 25, 4, 20, 5, 5, -26}, // range 116 × 40
        // range 190 × 10 around (95, 5): the leftmost column lies outside the rings that still
        // touch the range at both sides.
        {"leftmost column of a wide range", &wide, 0, 5, 10, 10, 1, 0, -95},
    };
    for (const Case& c : cases) {
        vImage_Buffer t = part(*c.image, c.left, c.top, c.w, c.h);
        const Point p = vImageDeSearch(&c.image->b, &t, c.step);
        EXPECT_EQ(p.v, c.v) << c.name;
        EXPECT_EQ(p.h, c.h2) << c.name;
    }
    // A template that does not fit gives (0, 0).
    vImage_Buffer big = part(image, 0, 0, 120, 60);
    const Point none = vImageDeSearch(&wide.b, &big, 1);
    EXPECT_EQ(none.v, 0);
    EXPECT_EQ(none.h, 0);
}

TEST(PictureSearch, FindsThePictureAtEveryScale) {
    q7n::test::BlockTextureWorld world(32, 21, Rect{0, 0, 160, 200});
    struct Case {
        const char* name;
        short left, top, w, h; // the picture's place in the world
        short dh, dv;          // how far the search rectangle is moved off it
    } cases[] = {
        {"40 x 40, a quarter first", 60, 50, 40, 40, 5, -3},
        {"20 x 40, a half first", 60, 50, 20, 40, -4, 6},
        {"40 x 20, a half first", 70, 40, 40, 20, 7, 2},
        {"12 x 40, directly", 80, 60, 12, 40, -3, -5},
        {"40 x 12, directly", 80, 60, 40, 12, 2, 4},
        // The search and refinement rectangles reach past the world's top left corner.
        {"at the world's corner", 2, 3, 40, 40, -6, -5},
    };
    for (const Case& c : cases) {
        const Rect place{c.top, c.left, short(c.top + c.h), short(c.left + c.w)};
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        SetGWorld(world.w, nullptr);
        PicHandle pic = OpenPicture(&place);
        ClosePicture();
        SetGWorld(port, device);
        ASSERT_NE(pic, nullptr) << c.name;
        Rect search{short(place.top - 12), short(place.left - 12), short(place.bottom + 12),
                    short(place.right + 12)};
        OffsetRect(&search, c.dh, c.dv);
        const Point p = vImageDeSearch(pic, Rect{0, 0, c.h, c.w}, world.w, search, 1);
        EXPECT_EQ(p.h, -c.dh) << c.name;
        EXPECT_EQ(p.v, -c.dv) << c.name;
        KillPicture(pic);
    }
    const Point none = vImageDeSearch(nullptr, Rect{0, 0, 20, 20}, world.w, Rect{0, 0, 50, 50}, 1);
    EXPECT_EQ(none.h, 0);
    EXPECT_EQ(none.v, 0);
}

} // namespace
