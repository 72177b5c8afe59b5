/*
 * Pins down the results of the image operations behind IC matching and of the focus bar, on
 * buffers whose pixels hold alpha, red, green and blue in that byte order. Small images with
 * hand-worked values check exact levels and edges, while generated ones are compared with OpenCV,
 * with vImage, or between the plain and vector paths. Some operations write over the buffer they
 * get, so a test that needs the same input twice copies it first; others hand back new memory that
 * the test must free. The vector flag, the lighting flags and the live frame are globals, which
 * the tests set through ScopedValue objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include <opencv2/imgproc.hpp>

#include "checks/matching/focus_view.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/tests/test_buffers.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::FreeOnExit;
using q7n::test::OwnedBuf;
using q7n::test::ScopedValue;

// Equal channels make the mean exactly g, so a level can be compared with g directly. The cast
// keeps only the low byte, so g must lie in 0 to 255.
void icSetGrey(OwnedBuf& b, std::size_t x, std::size_t y, int g) {
    b.set(x, y, 255, std::uint8_t(g), std::uint8_t(g), std::uint8_t(g));
}

TEST(IcImageOps, QuarterTurnsAndMirror) {
    // A 3 × 2 image with a distinct red byte per pixel: r = 10 × row + column.
    OwnedBuf src(3, 2);
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 3; ++x) src.set(x, y, 200, std::uint8_t(10 * y + x), 0, 0);
    // reds holds w × h values for the turned image, so pixel (x, y) is found at y × w + x with the
    // new width, not the source's.
    struct Case {
        int mode;
        std::size_t w, h;
        std::vector<int> reds; // row by row
    } cases[] = {
        {0, 2, 3, {10, 0, 11, 1, 12, 2}}, // clockwise: the first row is the first column read upward
        {1, 2, 3, {2, 12, 1, 11, 0, 10}}, // counter-clockwise
        {2, 3, 2, {12, 11, 10, 2, 1, 0}}, // any other mode: a half turn
        {7, 3, 2, {12, 11, 10, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        vImage_Buffer dst;
        // dst is unset before the call, which fills in its size, stride and pixels. The owner
        // comes after the assertion so that a failed turn never leaves it an unset pointer to
        // free.
        ASSERT_EQ(vImageRotate90(&src.b, &dst, c.mode), 0);
        FreeOnExit owner{dst};
        ASSERT_EQ(dst.width, c.w);
        ASSERT_EQ(dst.height, c.h);
        for (std::size_t y = 0; y < c.h; ++y)
            for (std::size_t x = 0; x < c.w; ++x) {
                // Rows are stepped by rowBytes because a row may be longer than 4 × width bytes.
                const auto* p = static_cast<const std::uint8_t*>(dst.data) + y * dst.rowBytes + 4 * x;
                EXPECT_EQ(p[1], c.reds[y * c.w + x]) << x << ", " << y;
                EXPECT_EQ(p[0], 200);
            }
    }
    vImage_Buffer mirror;
    ASSERT_EQ(vImageHorizontal_Reflections(&src.b, &mirror), 0);
    FreeOnExit owner{mirror};
    // The second source row has reds 10, 11, 12, so mirrored it starts with 12 and ends with 10,
    // whose red is at byte 4 × 2 + 1.
    const auto* row1 = static_cast<const std::uint8_t*>(mirror.data) + mirror.rowBytes;
    EXPECT_EQ(row1[1], 12);
    EXPECT_EQ(row1[4 * 2 + 1], 10);
}

TEST(IcImageOps, GreyAndTwoTones) {
    OwnedBuf b(4, 1);
    b.set(0, 0, 7, 127, 127, 127); // grey 127
    b.set(1, 0, 7, 128, 128, 128); // grey 128
    b.set(2, 0, 7, 255, 129, 0);   // (255 + 129 + 0) / 3 = 128
    b.set(3, 0, 7, 1, 1, 2);       // 4 / 3 = 1
    OwnedBuf g(4, 1);
    // The copy is taken before vimageBW writes over b. Its 16 bytes are the four pixels of the
    // only row.
    std::memcpy(g.b.data, b.b.data, 16);
    vimageGray(&g.b);
    EXPECT_EQ(g.px(2, 0)[1], 128);
    EXPECT_EQ(g.px(2, 0)[3], 128);
    EXPECT_EQ(g.px(3, 0)[2], 1);
    EXPECT_EQ(g.px(3, 0)[0], 7) << "alpha stays";

    // The mean of the channels decides, not any single one: the third pixel has blue 0 but mean
    // 128 and turns white. Alpha goes from 7 to 255 in both tones, unlike in the grey conversion.
    EXPECT_EQ(vimageBW(&b.b, 127), 1);
    const std::uint8_t black[4] = {255, 0, 0, 0}, white[4] = {255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(b.px(0, 0), black, 4), 0) << "127 is not above 127";
    EXPECT_EQ(std::memcmp(b.px(1, 0), white, 4), 0);
    EXPECT_EQ(std::memcmp(b.px(2, 0), white, 4), 0);
    EXPECT_EQ(std::memcmp(b.px(3, 0), black, 4), 0);
}

// The Otsu level agrees with the library's on generated grey images of two or three populations,
// and passes over levels with no variance.
TEST(IcImageOps, OtsuAgreesWithTheLibrary) {
    // The fixed seed gives the same images on each run with the same library, so a failing k can
    // be repeated.
    std::mt19937 rng(17);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const std::size_t w = 40 + rng() % 60, h = 30 + rng() % 50;
        OwnedBuf b(w, h);
        cv::Mat grey(int(h), int(w), CV_8UC1);
        const int populations = 2 + k % 2;
        std::vector<int> means(static_cast<std::size_t>(populations)),
            spreads(static_cast<std::size_t>(populations));
        for (int i = 0; i < populations; ++i) {
            // Means fall in 20 to 219 and spreads in 3 to 32, so populations may overlap heavily
            // or nearly coincide.
            means[std::size_t(i)] = int(rng() % 200) + 20;
            spreads[std::size_t(i)] = int(rng() % 30) + 3;
        }
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t i = rng() % std::size_t(populations);
                std::normal_distribution<double> d(means[i], spreads[i]);
                // A normal distribution has tails outside the byte range; without the clamp the
                // cast would wrap, say, 260 to 4 and move a bright pixel to the dark end.
                const int g = std::clamp(int(std::lround(d(rng))), 0, 255);
                icSetGrey(b, x, y, g);
                grey.at<std::uint8_t>(int(y), int(x)) = std::uint8_t(g);
            }
        cv::Mat out;
        // With THRESH_OTSU the given level 0 is ignored and the computed one is returned. The
        // comparison below allows one level of difference.
        const double theirs = cv::threshold(grey, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        EXPECT_NEAR(OtsuThreshold(&b.b), theirs, 1.0);
    }
    OwnedBuf flat(8, 8);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x) icSetGrey(flat, x, y, 90);
    EXPECT_EQ(OtsuThreshold(&flat.b), 0) << "one grey: no variance above 0";
    // Two greys: the first level of the largest variance (every level between them ties).
    for (std::size_t x = 0; x < 8; ++x) icSetGrey(flat, x, 0, 200);
    // Now 8 pixels are 200 and 56 are 90. Each level from 90 to 199 splits them the same way, so
    // the answer depends on keeping the first maximum.
    EXPECT_EQ(OtsuThreshold(&flat.b), 90);
}

TEST(IcImageOps, AutomaticTwoTonesAtOtsuPlusOffset) {
    OwnedBuf b(2, 1);
    icSetGrey(b, 0, 0, 50);
    icSetGrey(b, 1, 0, 60);
    // Otsu level 50: with offset 0 only 60 is above; with +10 neither.
    OwnedBuf c(2, 1);
    std::memcpy(c.b.data, b.b.data, 8);
    EXPECT_EQ(vImage_autoBW(&b.b, 0), 1);
    EXPECT_EQ(b.px(0, 0)[1], 0);
    EXPECT_EQ(b.px(1, 0)[1], 255);
    // The level becomes 50 + 10 = 60, and 60 is not above 60, so the brighter pixel turns black as
    // well.
    vImage_autoBW(&c.b, 10);
    EXPECT_EQ(c.px(1, 0)[1], 0);
}

TEST(IcImageOps, BodyFilterBinarisesBothAtTheFirstImagesLevel) {
    OwnedBuf a(4, 1), b(4, 1);
    // The 100 in b tells whose level is used. By b's own values the best split sets 230 alone,
    // since 3 × 1 × 183.3² exceeds 2 × 2 × 145², giving level 100 and a black pixel there; a's
    // level 20 makes it white.
    const int as[4] = {20, 20, 220, 220}, bs[4] = {19, 21, 100, 230};
    for (std::size_t x = 0; x < 4; ++x) {
        icSetGrey(a, x, 0, as[x]);
        icSetGrey(b, x, 0, bs[x]);
    }
    filterBodyBW(&a.b, &b.b, 1, 0.f, 0);
    const int wantA[4] = {0, 0, 255, 255}, wantB[4] = {0, 255, 255, 255}; // level 20, a's Otsu level
    for (std::size_t x = 0; x < 4; ++x) {
        EXPECT_EQ(a.px(x, 0)[1], wantA[x]) << x;
        EXPECT_EQ(b.px(x, 0)[1], wantB[x]) << x;
    }
    // Manual: level × 255 truncated (0.5 → 127), b alone.
    OwnedBuf m(2, 1);
    icSetGrey(m, 0, 0, 127);
    icSetGrey(m, 1, 0, 128);
    // With the automatic mode off, the first image may be null. 127 and 128 lie on either side of
    // the truncated level; rounding 127.5 up to 128 would turn both black.
    filterBodyBW(nullptr, &m.b, 0, 0.5f, 0);
    EXPECT_EQ(m.px(0, 0)[1], 0);
    EXPECT_EQ(m.px(1, 0)[1], 255);
    // Automatic without a: b is only blurred, never binarised.
    OwnedBuf only(8, 8);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x) icSetGrey(only, x, y, 77);
    // A flat grey comes out of a blur unchanged, while binarising would leave 0 or 255, so 77
    // shows that the second step was skipped.
    filterBodyBW(nullptr, &only.b, 1, 0.f, 1);
    EXPECT_EQ(only.px(4, 4)[1], 77);
}

// On machines with RGB lighting the body filter reads one colour: blue with the blue side lamp,
// else red. An image bright in that colour only becomes two tones by it.
TEST(IcImageOps, BodyBinarisationReadsTheLitColour) {
    // The left half differs from the right only in blue, 240 against 10. Read by red, the image is
    // 10 everywhere and the halves cannot be told apart; their grey means still differ, 86 against
    // 10.
    struct Case {
        SInt32 rgb, blue;
        std::uint8_t edge; // a pixel of the blue half next to the dark half, after the filter
    } cases[] = {{1, 1, 255}, {1, 0, 0}, {0, 0, 255}};
    for (const Case& c : cases) {
        ScopedValue rgb(gMMCBIs198_RGB, c.rgb);
        ScopedValue blue(gSideLedIsBlue, c.blue);
        OwnedBuf b(32, 32);
        for (std::size_t y = 0; y < 32; ++y)
            for (std::size_t x = 0; x < 32; ++x) b.set(x, y, 255, 10, 10, x < 16 ? 240 : 10);
        vImage_autoBW_for_Body(&b.b);
        // Column 14 is two pixels from the dark half, which starts at 16, and row 16 is far from
        // the top and bottom.
        EXPECT_EQ(b.px(14, 16)[3], c.edge) << c.rgb << c.blue;
        EXPECT_EQ(b.px(14, 16)[1], b.px(14, 16)[3]);
    }
}

TEST(IcImageOps, ProfilesAreNormalisedAndADarkChannelGivesZero) {
    OwnedBuf b(3, 2);
    b.set(0, 0, 0, 1, 0, 0);
    b.set(1, 0, 0, 2, 0, 0);
    b.set(2, 0, 0, 3, 0, 0);
    b.set(0, 1, 0, 1, 0, 0);
    b.set(1, 1, 0, 0, 0, 0);
    b.set(2, 1, 0, 3, 0, 0); // red total 10
    // A profile value cannot be negative, so -1 would show that the peak was never written.
    float peak = -1;
    // The caller frees the returned array. Each entry is a column's red sum over the total: (1 +
    // 1) / 10, (2 + 0) / 10 and (3 + 3) / 10. By rows it is 6 / 10 and 4 / 10.
    float* x = vImageSampling_X(&b.b, &peak, 1);
    ASSERT_TRUE(x);
    EXPECT_FLOAT_EQ(x[0], 0.2f);
    EXPECT_FLOAT_EQ(x[1], 0.2f);
    EXPECT_FLOAT_EQ(x[2], 0.6f);
    EXPECT_FLOAT_EQ(peak, 0.6f);
    std::free(x);
    float* y = vImageSampling_Y(&b.b, &peak, 1);
    ASSERT_TRUE(y);
    EXPECT_FLOAT_EQ(y[0], 0.6f);
    EXPECT_FLOAT_EQ(y[1], 0.4f);
    EXPECT_FLOAT_EQ(peak, 0.6f);
    std::free(y);
    for (bool columns : {true, false}) {
        peak = -1;
        // Green is 0 in every pixel, so dividing by its total would give NaN; the profile and its
        // peak must be 0 instead.
        float* z = columns ? vImageSampling_X(&b.b, &peak, 2) : vImageSampling_Y(&b.b, &peak, 2);
        ASSERT_TRUE(z);
        for (std::size_t i = 0; i < (columns ? 3u : 2u); ++i) EXPECT_EQ(z[i], 0.0f);
        EXPECT_EQ(peak, 0.0f);
        std::free(z);
    }
    // Channels count the bytes of a pixel from 0, so 4 lies past the last one and gives null, with
    // nothing to free.
    EXPECT_EQ(vImageSampling_X(&b.b, &peak, 4), nullptr);
}

TEST(IcImageOps, RoundRectPathCutsTheCorners) {
    OwnedBuf b(40, 30);
    CGContextRef c = q7n::cg::createContext(b.b, 32, nullptr);
    ASSERT_TRUE(c);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextBeginPath(c);
    // The rectangle covers 5 to 35 by 5 to 25, with equal margins above and below, so the checks
    // hold whichever way y runs. With a corner radius of 8, the arc's centre is at (13, 13), and
    // pixel (6, 6) lies about 9.2 from it, outside the arc.
    addRoundRectPath(c, CGRectMake(5, 5, 30, 20), 8);
    CGContextFillPath(c);
    CGContextRelease(c);
    EXPECT_GT(b.px(20, 15)[1], 200) << "the middle is filled";
    EXPECT_GT(b.px(20, 6)[1], 200) << "the middle of an edge is filled";
    EXPECT_EQ(b.px(6, 6)[1], 0) << "a corner is cut by its arc";
    EXPECT_EQ(b.px(33, 23)[1], 0);
    EXPECT_EQ(b.px(2, 15)[1], 0) << "nothing outside";
}

TEST(FocusBar, LevelsFollowTheLiveFrame) {
    using q7n::matching::FocusView;
    FocusView view;
    int redraws = 0;
    view.needsDisplay = [&] { ++redraws; };
    {
        ScopedValue none(gVDWorld, GWorldPtr(nullptr));
        EXPECT_FALSE(view.calcFocusLevel());
    }
    GWorldPtr frame = nullptr;
    const Rect bounds{0, 0, 40, 40};
    ASSERT_EQ(NewGWorld(&frame, 32, &bounds, nullptr, nullptr, 0), noErr);
    // A checkerboard of black and white squares of 2 × 2 pixels gives the frame strong edges all
    // over.
    for (int v = 0; v < 40; ++v)
        for (int h = 0; h < 40; ++h)
            store32(pixelAddress(GetGWorldPixMap(frame), h, v),
                    ((h / 2 + v / 2) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    ScopedValue live(gVDWorld, frame);
    EXPECT_TRUE(view.calcFocusLevel()) << "a sharp frame raises the maximum from 0";
    const float sharp = view.focusLevel();
    EXPECT_GT(sharp, 0);
    EXPECT_EQ(view.maxFocusLevel(), sharp);
    EXPECT_FALSE(view.calcFocusLevel()) << "the same level is no new maximum";
    // The same frame is repainted in one grey, without edges: the level drops to 0 while the
    // maximum is kept until clear().
    for (int v = 0; v < 40; ++v)
        for (int h = 0; h < 40; ++h) store32(pixelAddress(GetGWorldPixMap(frame), h, v), 0xFF808080u);
    EXPECT_FALSE(view.calcFocusLevel());
    EXPECT_EQ(view.focusLevel(), 0);
    EXPECT_EQ(view.maxFocusLevel(), sharp);
    view.clear();
    EXPECT_EQ(view.maxFocusLevel(), 0);
    // Five calls were made on the view, four with a live frame set. The count fits one redraw for
    // each of those four and none for the call without a frame.
    EXPECT_EQ(redraws, 4);
    DisposeGWorld(frame);
}

TEST(FocusBar, BarGeometry) {
    using q7n::matching::FocusView;
    struct Case {
        float level, max;
        double barHeight;
    } cases[] = {
        {0, 0, 1},    // no maximum yet: still a bar 1 high
        {0, 50, 1},   // never lower than 1
        {25, 50, 45}, // half of the full scale 0.9 × 100
        {50, 50, 90}, // at the maximum: the full scale
        {80, 50, 98}, // above it (a maximum set by hand): cut 1 below the top
    };
    for (const Case& c : cases) {
        // The view is 20 wide and 100 high. For level 80 with maximum 50 the scale gives 80 / 50 ×
        // 90 = 144, which is cut to 98 so that a bar starting at 1 ends at 99.
        const auto g = FocusView::geometry(20, 100, c.level, c.max);
        EXPECT_DOUBLE_EQ(g.barHeight, c.barHeight) << c.level << " / " << c.max;
        EXPECT_DOUBLE_EQ(g.barX, 1);
        EXPECT_DOUBLE_EQ(g.barY, 1);
        EXPECT_DOUBLE_EQ(g.barWidth, 18);
        EXPECT_DOUBLE_EQ(g.maxLineY, 90);
    }
}

} // namespace

namespace {

// The turns, vector and plain, give the bytes of the vector layer's quarter turn (opaque black
// background), at sizes around the block and tile edges.
TEST(IcImageOps, TurnsMatchTheVectorLayer) {
    for (UInt8 sse : {UInt8(0), UInt8(2)})
        for (std::size_t w : {1u, 3u, 4u, 31u, 32u, 33u, 70u})
            for (std::size_t h : {1u, 5u, 8u, 32u, 65u})
                for (int mode : {0, 1, 2}) {
                    SCOPED_TRACE(testing::Message()
                                 << w << " x " << h << " mode " << mode << " sse " << int(sse));
                    ScopedValue vector(gHasSSE, sse);
                    OwnedBuf src(w, h);
                    // The seed depends on the size alone, so all modes and both flag settings turn
                    // the same picture.
                    src.random(unsigned(w * 100 + h));
                    vImage_Buffer ours;
                    ASSERT_EQ(vImageRotate90(&src.b, &ours, mode), 0);
                    FreeOnExit owner{ours};
                    // The reference takes its size from our result, where width and height are
                    // already exchanged for a quarter turn.
                    OwnedBuf ref(ours.width, ours.height);
                    const Pixel_8888 black = {255, 0, 0, 0};
                    // Mode 0 turns clockwise, and the vector layer counts counter-clockwise, so it
                    // corresponds to 270 degrees there.
                    const std::uint8_t turn = mode == 0 ? kRotate270DegreesCounterClockwise
                                                        : (mode == 1 ? kRotate90DegreesCounterClockwise
                                                                     : kRotate180DegreesCounterClockwise);
                    ASSERT_EQ(
                        vImageRotate90_ARGB8888(&src.b, &ref.b, turn, black, kvImageBackgroundColorFill), 0);
                    // Only the 4 × width pixel bytes of a row are compared, as the two buffers may
                    // differ in stride and in what lies past the pixels.
                    for (std::size_t y = 0; y < ours.height; ++y)
                        ASSERT_EQ(std::memcmp(static_cast<std::uint8_t*>(ours.data) + y * ours.rowBytes,
                                              ref.px(0, y), 4 * ours.width),
                                  0)
                            << "row " << y;
                }
}

TEST(IcImageOps, OtsuVectorAndPlainCountsAgree) {
    // 15, 16 and 17 test both sides of a 16-pixel step, and 1 a row far shorter than it.
    for (std::size_t w : {1u, 15u, 16u, 17u, 100u}) {
        OwnedBuf b(w, 23);
        b.random(unsigned(w));
        ScopedValue plain(gHasSSE, UInt8(0));
        const int p = OtsuThreshold(&b.b);
        // The flag is switched between two calls on the same pixels. Only the final levels are
        // compared, so a small difference in counts that leaves the level alone would not show
        // here.
        gHasSSE = 2;
        EXPECT_EQ(OtsuThreshold(&b.b), p) << w;
    }
}

} // namespace
