/*
 * Runs the picture filters on small made-up pictures and checks their results pixel by pixel:
 * blurs, edge and Sobel kernels, erosion and dilation, Canny, and two filters that work on a
 * rectangle of a graphics world. The buffer tests fill an OwnedBuf, let a filter change it in
 * place and read it back as four bytes a pixel, alpha first and then red, green and blue. Alpha
 * mostly gets a value of its own, so that a filter touching it shows. The world tests reach 16-bit
 * and 32-bit pixels through pixAddr. The plain and the vector code are told apart by the global
 * gHasSSE, which has to be put back after a test.
 */
#include <gtest/gtest.h>

#include "checks/matching/canny_impl.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/tests/test_buffers.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::OwnedBuf;

namespace {

// Alpha is 77 whatever the grey is, so that an edge filter which must clear the colours can be
// seen to leave alpha alone.
void fillUniform(OwnedBuf& b, UInt8 v) {
    for (std::size_t y = 0; y < b.b.height; ++y)
        for (std::size_t x = 0; x < b.b.width; ++x) b.set(x, y, 77, v, v, v);
}

} // namespace

TEST(BlurKernel, SizesAndDivisors) {
    struct Case {
        // Only some sizes have a kernel of their own: 10 gives one 11 wide, while 32, 0 and 8 fall
        // back to the 3 × 3 one with divisor 6.
        int size, n, divisor, centre;
    } cases[] = {{5, 5, 20, 4}, {7, 7, 52, 8}, {9, 9, 85, 5}, {10, 11, 146, 6}, {31, 31, 2736, 16},
                 {3, 3, 6, 2},  {32, 3, 6, 2}, {0, 3, 6, 2},  {8, 3, 6, 2}};
    for (const Case& c : cases) {
        KernelParam k = blurKernel(c.size);
        EXPECT_EQ(k.kernelWidth, c.n) << c.size;
        EXPECT_EQ(k.kernelHeight, c.n) << c.size;
        EXPECT_EQ(k.divisor, c.divisor) << c.size;
        // The kernel is stored row by row, so for n = 5 the centre is at 2 * 5 + 2 = 12.
        EXPECT_EQ(k.kernel[(c.n / 2) * c.n + c.n / 2], c.centre) << c.size;
        EXPECT_EQ(k.kernel[0], 0) << "corners are 0";
        int sum = 0;
        for (int i = 0; i < c.n * c.n; ++i) sum += k.kernel[i];
        // The weights must add up to the divisor, or a blur would brighten or darken even a
        // uniform picture. For 3 × 3 that is 2 at the centre and 1 on each of the four sides: 6.
        EXPECT_EQ(sum, c.divisor);
    }
}

TEST(Blur, UniformPictureStaysForEverySize) {
    for (int size : {3, 5, 7, 9, 12, 31}) {
        // At size 31 the kernel reaches 15 pixels each way, more than the whole 13 × 11 picture,
        // so every pixel here depends on how the blur fills in what lies outside.
        OwnedBuf b(13, 11);
        fillUniform(b, 143);
        auto before = b.bytes();
        vImageBlur(&b.b, size);
        EXPECT_EQ(b.bytes(), before) << size;
    }
}

// The division rounds half up: a single pixel of 1 under the 3 × 3 kernel gives 2/6 at its centre
// (0) and 1/6 beside it (0); a 3 gives 6/6 = 1 and 3/6 = 0.5 → 1 beside it.
TEST(Blur, RoundingHalfUp) {
    OwnedBuf b(3, 3);
    b.set(1, 1, 255, 3, 1, 0);
    vImageBlur(&b.b, 3);
    EXPECT_EQ(b.px(1, 1)[1], 1);
    EXPECT_EQ(b.px(0, 1)[1], 1) << "3/6 rounds up";
    EXPECT_EQ(b.px(0, 1)[2], 0) << "1/6 rounds down";
    // The corner pixel sees the centre only through the kernel's corner, whose weight is 0.
    EXPECT_EQ(b.px(0, 0)[1], 0);
    EXPECT_EQ(b.px(1, 1)[0], 255) << "alpha unchanged";
    EXPECT_EQ(b.px(0, 0)[0], 0);
}

TEST(Blur, VectorEqualsPlain) {
    q7n::test::ScopedValue sse(gHasSSE, gHasSSE);
    for (int size : {3, 5, 7, 9, 11})
        for (int w : {1, 2, 3, 5, 17, 33}) {
            // None of the widths is a multiple of four, so pixels are left over beyond whole
            // groups of four, and the narrowest rows have no whole group at all.
            OwnedBuf src(std::size_t(w), 9);
            src.random(unsigned(size * 100 + w));
            std::vector<std::uint8_t> out[2];
            for (int v = 0; v < 2; ++v) {
                // The first run is forced to the plain code; the second takes what the processor
                // offers. Where detectSSE gives 0 both runs are plain and the comparison holds
                // trivially.
                sse.set(v ? detectSSE() : 0);
                OwnedBuf b(std::size_t(w), 9);
                std::memcpy(b.b.data, src.b.data, src.b.height * src.b.rowBytes);
                vImageBlur(&b.b, size);
                // The edge filter runs on the blurred pixels, so one comparison of the bytes
                // covers both filters.
                vImageEdge(&b.b, 110);
                out[v] = b.bytes();
            }
            EXPECT_EQ(out[0], out[1]) << size << " " << w;
        }
}

TEST(Edge, UniformGivesZeroForEveryKind) {
    // The outermost pixels are checked too: a filter that took the outside as black would find an
    // edge along the frame of the picture.
    for (int kind : {0, 5, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}) {
        OwnedBuf b(12, 12);
        fillUniform(b, 200);
        vImageEdge(&b.b, kind);
        for (std::size_t y = 0; y < 12; ++y)
            for (std::size_t x = 0; x < 12; ++x) {
                EXPECT_EQ(b.px(x, y)[1], 0) << kind;
                EXPECT_EQ(b.px(x, y)[0], 77) << "alpha unchanged";
            }
    }
    KernelParam k108 = edgeKernel(108), k0 = edgeKernel(0);
    // Kinds 108 and 0 must give the same kernel. The comparison is of the whole structure, so
    // entries beyond the kernel's own size have to agree as well.
    EXPECT_EQ(0, std::memcmp(&k108, &k0, sizeof k0));
}

TEST(Edge, NonFreeMakesTheDestinationBlock) {
    OwnedBuf s(6, 4);
    s.random(1);
    auto before = s.bytes();
    // An empty destination asks the function to make the block itself. The block then belongs to
    // the caller, and FreeOnExit releases it when the test ends.
    vImage_Buffer d{nullptr, 0, 0, 0};
    ASSERT_TRUE(vImageEdgeNonFree(&s.b, &d, 100));
    q7n::test::FreeOnExit f{d};
    EXPECT_EQ(d.rowBytes, s.b.rowBytes);
    EXPECT_EQ(s.bytes(), before);
    // Only now is the source filtered in place, as the reference for the copy; its unchanged state
    // has been checked before.
    vImageEdge(&s.b, 100);
    // 24 bytes are the 6 pixels of a row; any padding behind them is not compared.
    for (std::size_t y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(s.px(0, y), static_cast<UInt8*>(d.data) + y * d.rowBytes, 24));
}

// Blurring into another block gives what the in-place blur leaves, for every kernel family, and
// leaves the source as it was.
TEST(Blur, NonFreeEqualsTheBlurInPlace) {
    // The refused destination is one column narrower, 22 against 23: a given block has to match
    // the source's size and is not replaced by a new one.
    for (int size : {3, 5, 7, 9, 15}) {
        SCOPED_TRACE(size);
        OwnedBuf s(23, 17), d(23, 17), refused(22, 17);
        s.random(unsigned(size));
        const auto before = s.bytes();
        ASSERT_TRUE(vImageBlurNonFree(&s.b, &d.b, size));
        EXPECT_EQ(s.bytes(), before);
        EXPECT_FALSE(vImageBlurNonFree(&s.b, &refused.b, size)) << "another size";
        vImageBlur(&s.b, size);
        for (std::size_t y = 0; y < 17; ++y)
            ASSERT_EQ(0, std::memcmp(s.px(0, y), d.px(0, y), 23 * 4)) << "row " << y;
    }
}

TEST(Sobel, StepGivesTheTwoColumnsBesideIt) {
    for (bool whiteRight : {true, false}) {
        OwnedBuf b(10, 6);
        for (std::size_t y = 0; y < 6; ++y)
            for (std::size_t x = 0; x < 10; ++x) {
                // The step lies between columns 4 and 5, and only their 3-wide neighbourhoods
                // contain both sides of it. Both directions of the step must give 255, so the sign
                // of the gradient may not matter.
                UInt8 v = (x >= 5) == whiteRight ? 255 : 0;
                b.set(x, y, 255, v, v, v);
            }
        Sobel4(&b.b);
        for (std::size_t x = 0; x < 10; ++x) EXPECT_EQ(b.px(x, 3)[1], (x == 4 || x == 5) ? 255 : 0) << x;
    }
}

TEST(Sobel2, KernelChoice) {
    // A horizontal step: only the vertical-gradient (Y) kernels respond.
    struct Case {
        // Modes 0 and 1 choose opposite kernels for the same direction: -1 sees the step in mode 1
        // but not in mode 0, and 0 the other way round. Mode 2 sees it for both directions tried.
        int direction, mode;
        bool seesHorizontalEdge;
    } cases[] = {{-1, 1, true}, {-1, 0, false}, {0, 1, false}, {1, 1, false},
                 {0, 2, true},  {5, 2, true},   {0, 0, true}};
    for (const Case& c : cases) {
        OwnedBuf b(6, 8);
        for (std::size_t y = 0; y < 8; ++y)
            for (std::size_t x = 0; x < 6; ++x)
                b.set(x, y, 255, y >= 4 ? 255 : 0, y >= 4 ? 255 : 0, y >= 4 ? 255 : 0);
        Sobel2(&b.b, c.direction, c.mode);
        // Row 3 is the last dark row, directly above the step between rows 3 and 4.
        EXPECT_EQ(b.px(2, 3)[1], c.seesHorizontalEdge ? 255 : 0) << c.direction << "," << c.mode;
    }
}

TEST(Morphology, SizesAreMadeOddAndLimited) {
    struct Case {
        // An even size grows to the next odd one: 2 becomes 3 with a reach of 1, 4 becomes 5 with
        // a reach of 2. The reach stops at 16, so 40 acts as 33. The unequal first case would show
        // width and height being swapped.
        int w, h, reachX, reachY;
    } cases[] = {{2, 4, 1, 2}, {3, 3, 1, 1}, {40, 40, 16, 16}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        OwnedBuf b(41, 41);
        fillUniform(b, 200);
        b.set(20, 20, 200, 10, 10, 10);
        ASSERT_EQ(vImageErode(&b.b, c.w, c.h), 0);
        // The window of ±18 goes two pixels beyond the largest reach, so the limit itself is seen,
        // and still stays inside the 41 × 41 picture.
        for (int dy = -18; dy <= 18; ++dy)
            for (int dx = -18; dx <= 18; ++dx) {
                bool in = std::abs(dx) <= c.reachX && std::abs(dy) <= c.reachY;
                ASSERT_EQ(b.px(std::size_t(20 + dx), std::size_t(20 + dy))[1], in ? 10 : 200)
                    << c.w << "x" << c.h << " at " << dx << "," << dy;
            }
    }
    OwnedBuf b(5, 5);
    b.random(4);
    auto before = b.bytes();
    EXPECT_NE(vImageDilate(&b.b, 0, 3), 0);
    EXPECT_EQ(b.bytes(), before) << "a size below 1 changes nothing";
}

TEST(Morphology, OpeningAndClosing) {
    OwnedBuf a(9, 9), s(9, 9);
    fillUniform(a, 0);
    a.set(4, 4, 77, 255, 255, 255); // a lone bright pixel vanishes in an opening
    auto before = a.bytes();
    auto scratch = s.bytes();
    // With 0 as the last argument neither the picture nor the scratch buffer may change.
    vImageErodeDilate(&a.b, &s.b, 0);
    EXPECT_EQ(a.bytes(), before);
    EXPECT_EQ(s.bytes(), scratch);
    vImageErodeDilate(&a.b, &s.b, 1);
    EXPECT_EQ(a.px(4, 4)[1], 0);
    fillUniform(a, 255);
    a.set(4, 4, 77, 0, 0, 0); // a lone dark pixel vanishes in a closing
    vImageDilateErode(&a.b, &s.b, 2);
    EXPECT_EQ(a.px(4, 4)[1], 255);
}

TEST(Canny, ZeroFrameAndEdges) {
    OwnedBuf b(16, 12);
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            b.set(x, y, 99, x >= 8 ? 250 : 0, x >= 8 ? 250 : 0, x >= 8 ? 250 : 0);
    vImageCanny(&b.b, 20, 60);
    int edges = 0;
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 16; ++x) {
            // The step runs through the top and bottom rows as well, so those would hold edge
            // pixels if the frame were not cleared.
            bool frame = x == 0 || y == 0 || x == 15 || y == 11;
            if (frame) {
                EXPECT_EQ(b.px(x, y)[1], 0) << x << "," << y;
            }
            EXPECT_EQ(b.px(x, y)[0], 99);
            edges += b.px(x, y)[1] == 255;
        }
    EXPECT_GT(edges, 0);
}

TEST(Canny, WeakPixelsJoinExactlyOneStrongLine) {
    // 5 × 5 magnitudes; the centre is weak (between low 10 and high 50).
    auto run = [](std::vector<std::pair<int, int>> strong) {
        std::vector<float> m(25, 0.0f);
        // Index 12 is x = 2, y = 2 in the 5 × 5 field. The other pixels are 0 or, at the places
        // passed in, 90 and thus strong.
        m[12] = 30;
        for (auto [x, y] : strong) m[std::size_t(y * 5 + x)] = 90;
        std::vector<std::uint8_t> e(25);
        q7n::matching::cannyThreshold(m.data(), 5, 5, 10, 50, e.data());
        return e[12];
    };
    EXPECT_EQ(run({{1, 2}, {3, 2}}), 255) << "on a horizontal line";
    EXPECT_EQ(run({{1, 2}, {3, 2}, {2, 1}, {2, 3}}), 0) << "at a crossing";
    EXPECT_EQ(run({{1, 2}}), 0) << "one strong neighbour is no line";
}

TEST(TentBlur, SixteenBitWorldUniformStays) {
    Rect bounds{0, 0, 10, 12};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0), noErr);
    PixBases pb;
    newSetPixBaseParam(GetGWorldPixMap(w), &pb);
    // 0x4210 is 16 in each of the three 5-bit channels, a middle grey; 0x7FFF is 31 in each,
    // white.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) store16(pixAddr(&pb, x, y), 0x4210);
    store16(pixAddr(&pb, 5, 5), 0x7FFF);
    EXPECT_EQ(vI_blur(w, Rect{2, 2, 8, 8}, 4, 3), 0);
    EXPECT_EQ(load16(pixAddr(&pb, 0, 0)), 0x4210) << "outside the rectangle";
    // This pixel is inside the rectangle but three pixels from the bright one on both axes, and
    // must still have the uniform value.
    EXPECT_EQ(load16(pixAddr(&pb, 2, 2)), 0x4210);
    EXPECT_NE(load16(pixAddr(&pb, 5, 5)), 0x7FFF) << "the bright pixel is spread";
    DisposeGWorld(w);
}

TEST(Sobel2DePercent, SharesOfTheRectangle) {
    Rect bounds{0, 0, 20, 20};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixBases pb;
    newSetPixBaseParam(GetGWorldPixMap(w), &pb);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            store32(pixAddr(&pb, x, y), ((x / 5 + y / 5) & 1) ? 0xFFFFFFFF : 0xFF000000);
    float r = Sobel2_DePercent(w, bounds, false);
    EXPECT_GT(r, 0.0f);
    EXPECT_LE(r, 1.0f);
    // The same picture in a 16-bit world gives the same share, and drawing writes the edge
    // picture back into it.
    GWorldPtr w16 = nullptr;
    ASSERT_EQ(NewGWorld(&w16, 16, &bounds, nullptr, nullptr, 0), noErr);
    PixBases pb16;
    newSetPixBaseParam(GetGWorldPixMap(w16), &pb16);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) store16(pixAddr(&pb16, x, y), ((x / 5 + y / 5) & 1) ? 0x7FFF : 0);
    EXPECT_FLOAT_EQ(Sobel2_DePercent(w16, bounds, true), r);
    // The 32-bit world is measured a second time, now with drawing, so the first call without
    // drawing must have left a picture that gives the same share.
    EXPECT_FLOAT_EQ(Sobel2_DePercent(w, bounds, true), r);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const UInt32 p = load32(pixAddr(&pb, x, y));
            // Keeps the top five bits of each channel and drops alpha, as a 16-bit pixel holds
            // them: 255 becomes 31, so white turns into 0x7FFF.
            const unsigned narrowed = ((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31);
            EXPECT_EQ(load16(pixAddr(&pb16, x, y)), narrowed) << x << "," << y;
        }
    DisposeGWorld(w16);
    DisposeGWorld(w);
}
