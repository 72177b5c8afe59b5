/*
 * Exercises the vector image calls on tiny buffers whose results can be worked out by hand, and
 * compares the two convolution paths with each other. Img supplies the pixels and the buffer
 * header; a test fills a source, makes the call and reads single bytes of the destination back
 * through at(). The refusal checks expect one particular result code for each bad argument. Only
 * the divisor test changes shared state: it switches gHasSSE to choose the convolution path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/vimage/vimage.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

namespace {

// A zeroed image that owns its bytes, with b as the header handed to the calls. Rows are 16 bytes
// longer than their pixels, so code that takes rowBytes for 4 * width reads or writes the wrong
// place. b points into px, so px must not be resized afterwards.
struct Img {
    std::vector<std::uint8_t> px;
    vImage_Buffer b;
    Img(std::size_t w, std::size_t h) : px(h * (4 * w + 16), 0) {
        b = vImage_Buffer{px.data(), h, w, 4 * w + 16};
    }
    std::uint8_t* at(std::size_t x, std::size_t y) { return px.data() + y * b.rowBytes + 4 * x; }
};

// Every call given this colour extends the edge, so its value never reaches a result.
const Pixel_8888 kBlack = {0, 0, 0, 0};

} // namespace

// Random kernels whose sums stay within the 16-bit vector path, every divisor up to 128: the
// vector and plain paths give the same bytes.
TEST(Convolve, VectorEqualsPlainForEveryDivisor) {
    std::mt19937 rng(7);
    q7n::test::ScopedValue sse(gHasSSE, gHasSSE);
    for (int d = 1; d <= 128; ++d) {
        // 13 pixels make 52 bytes a row: three vector steps of 16 and a tail of 4 bytes, so both
        // loops of the vector path run.
        Img src(13, 7);
        for (auto& v : src.px) v = std::uint8_t(rng());
        std::int16_t k[9];
        // The absolute coefficients add up to at most 128. At divisor 128 the worst case is 255 *
        // 128 + 64 = 32704, still below the 32768 limit of the 16-bit sums. A coefficient that
        // would exceed what is left becomes 0.
        int budget = 128;
        for (auto& c : k) {
            int v = int(rng() % 33) - 16;
            if (std::abs(v) > budget) v = 0;
            budget -= std::abs(v);
            c = std::int16_t(v);
        }
        std::vector<std::uint8_t> out[2];
        for (int v = 0; v < 2; ++v) {
            // The vector path needs gHasSSE of at least 1, so 0 forces the plain one.
            sse.set(v ? detectSSE() : 0);
            Img dst(13, 7);
            ASSERT_EQ(
                vImageConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, 3, 3, d, kBlack, kvImageEdgeExtend),
                0);
            // The whole block is kept, row padding included, so a stray write past a row by one
            // path would show up too.
            out[v] = dst.px;
        }
        EXPECT_EQ(out[0], out[1]) << "divisor " << d;
    }
}

TEST(Convolve, EdgeModesAndRefusals) {
    Img src(3, 1), dst(3, 1);
    // The pixels are 30, 60 and 90 in all four channels.
    for (int x = 0; x < 3; ++x) std::memset(src.at(std::size_t(x), 0), 30 * (x + 1), 4);
    const std::int16_t k[3] = {1, 1, 1};
    const Pixel_8888 bg = {90, 90, 90, 90};
    struct Case {
        vImage_Flags flags;
        std::uint8_t left;
    } cases[] = {{kvImageEdgeExtend, 40},          // (30 + 30 + 60) / 3
                 {kvImageBackgroundColorFill, 60}, // (90 + 30 + 60) / 3
                 {kvImageCopyInPlace, 30},
                 {kvImageTruncateKernel, 30}}; // (30 + 60 + 1) / 3
    for (const Case& c : cases) {
        ASSERT_EQ(vImageConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, 1, 3, 3, bg, c.flags), 0);
        EXPECT_EQ(dst.at(0, 0)[1], c.left) << c.flags;
        // The middle pixel has both neighbours, so each mode gives (30 + 60 + 90 + 1) / 3 = 60.
        EXPECT_EQ(dst.at(1, 0)[1], 60);
    }
    EXPECT_EQ(vImageConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, 1, 2, 3, bg, kvImageEdgeExtend),
              kvImageInvalidKernelSize);
    // Exactly one edge mode must be set: no flag is refused here, two together below.
    EXPECT_EQ(vImageConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, 1, 3, 3, bg, 0),
              kvImageInvalidEdgeStyle);
    EXPECT_EQ(vImageConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, 1, 3, 3, bg,
                                      kvImageEdgeExtend | kvImageCopyInPlace),
              kvImageInvalidEdgeStyle);
}

TEST(Morphology, FlatKernelsOnly) {
    Img src(5, 5), dst(5, 5);
    // One bright pixel in the middle: a 3 x 3 maximum carries it one step, to (1, 1), but not two,
    // to (0, 0).
    src.at(2, 2)[1] = 200;
    const unsigned char flat[9] = {};
    const unsigned char bumpy[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(vImageDilate_ARGB8888(&src.b, &dst.b, 0, 0, flat, 3, 3, kvImageNoFlags), 0);
    EXPECT_EQ(dst.at(1, 1)[1], 200);
    EXPECT_EQ(dst.at(0, 0)[1], 0);
    EXPECT_EQ(vImageErode_ARGB8888(&src.b, &dst.b, 0, 0, bumpy, 3, 3, kvImageNoFlags),
              kvImageInvalidParameter);
    EXPECT_EQ(vImageErode_ARGB8888(&src.b, &dst.b, 0, 0, flat, 2, 3, kvImageNoFlags),
              kvImageInvalidKernelSize);
}

TEST(TentConvolve, WeightsAndUniformity) {
    Img src(5, 1), dst(5, 1);
    src.at(2, 0)[1] = 160;
    ASSERT_EQ(vImageTentConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, 1, 3, nullptr, kvImageEdgeExtend),
              0);
    // (2 * 160 + 2) / 4 = 80 at the centre; one pixel away the weight is 1, so (160 + 2) / 4 = 40.
    EXPECT_EQ(dst.at(2, 0)[1], 80) << "weights 1 2 1 over 4";
    EXPECT_EQ(dst.at(1, 0)[1], 40);
    EXPECT_EQ(dst.at(0, 0)[1], 0);
}

TEST(Histograms, CountsAndTables) {
    Img a(4, 2);
    // Blue is 9 in the top row and 0 in the bottom one, which splits the 8 pixels 4 and 4; alpha
    // stays 0 in all 8.
    for (std::size_t x = 0; x < 4; ++x) a.at(x, 0)[3] = 9;
    std::vector<vImagePixelCount> h(1024);
    vImagePixelCount* hs[4] = {&h[0], &h[256], &h[512], &h[768]};
    ASSERT_EQ(vImageHistogramCalculation_ARGB8888(&a.b, hs, kvImageNoFlags), 0);
    EXPECT_EQ(hs[3][9], 4u);
    EXPECT_EQ(hs[3][0], 4u);
    EXPECT_EQ(hs[0][0], 8u);
    std::uint8_t t[256];
    for (int i = 0; i < 256; ++i) t[i] = std::uint8_t(255 - i);
    // Source and destination are the same buffer, and only blue has a table: 9 becomes 255 - 9 =
    // 246.
    ASSERT_EQ(vImageTableLookUp_ARGB8888(&a.b, &a.b, nullptr, nullptr, nullptr, t, kvImageNoFlags), 0);
    EXPECT_EQ(a.at(0, 0)[3], 246);
    EXPECT_EQ(a.at(0, 0)[0], 0) << "a missing table leaves the channel";
}

// One Richardson-Lucy step with the symbols' 3 x 3 kernel: flat areas stay flat, a blurred edge
// grows steeper (its dark side darker, its light side lighter), alpha is kept when asked and
// refused arguments change nothing.
TEST(VImageLayer, RichardsonLucySharpensEdgesAndKeepsFlatAreas) {
    // The weights add up to 6, the divisor passed below, so a flat area blurs to itself and its
    // correction is 1.
    const std::int16_t k[9] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
    Img src(12, 6), dst(12, 6);
    for (std::size_t y = 0; y < 6; ++y)
        for (std::size_t x = 0; x < 12; ++x) {
            // A blurred step from 200 down to 40 between columns 4 and 7; alpha 7.
            const int v = x < 5 ? 200 : x == 5 ? 150 : x == 6 ? 90 : 40;
            std::uint8_t* p = src.at(x, y);
            p[0] = 7, p[1] = p[2] = p[3] = std::uint8_t(v);
        }
    ASSERT_EQ(vImageRichardsonLucyDeConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, nullptr, 3, 3, 0, 0,
                                                      6, 0, kBlack, 1,
                                                      kvImageLeaveAlphaUnchanged | kvImageEdgeExtend),
              kvImageNoError);
    // One step reaches two columns each way, one per convolution. Column 1 therefore sees only 200
    // and column 10 only 40.
    EXPECT_EQ(dst.at(1, 2)[1], 200) << "flat light side";
    EXPECT_EQ(dst.at(10, 2)[2], 40) << "flat dark side";
    // Column 5 blurs to 890 / 6 = 148.3, a ratio of 1.011; the blurred ratios give 1.0117, and 150
    // * 1.0117 rounds to 152. Column 6 falls from 90 to 86 in the same way.
    EXPECT_GT(dst.at(5, 2)[1], 150) << "the light shoulder brighter";
    EXPECT_LT(dst.at(6, 2)[1], 90) << "the dark shoulder darker";
    EXPECT_EQ(dst.at(6, 2)[0], 7) << "alpha kept";
    EXPECT_EQ(vImageRichardsonLucyDeConvolve_ARGB8888(&src.b, &dst.b, nullptr, 0, 0, k, nullptr, 2, 3, 0, 0,
                                                      6, 0, kBlack, 1, kvImageEdgeExtend),
              kvImageInvalidKernelSize);
    EXPECT_EQ(vImageRichardsonLucyDeConvolve_ARGB8888(&src.b, &dst.b, nullptr, 1, 0, k, nullptr, 3, 3, 0, 0,
                                                      6, 0, kBlack, 1, kvImageEdgeExtend),
              kvImageInvalidOffset_X);
}
