/*
 * Checks the per-pixel operations, buffer copies, region fills and local binary patterns on
 * buffers small enough to work out by hand. Most of the operations change their buffer in place,
 * so tests either fill a separate buffer for each variant or keep a copy of the bytes to compare
 * with. Others allocate the result, which the test then releases with std::free or a scope guard.
 * Pixels are four bytes with alpha first, so index 1 is red, 2 green and 3 blue. The error codes
 * and the handling of empty and overhanging rectangles are checked as part of the behaviour.
 */
#include <gtest/gtest.h>

#include <set>

#include "checks/matching/buffer_copies.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/tests/test_buffers.h"
#include "platform/system/system_globals.h"

using q7n::test::FreeOnExit;
using q7n::test::OwnedBuf;

TEST(PointOps, GreyAndBlackWhite) {
    // The first case has grey 127 and still turns white at threshold 128, so the two functions do
    // not share one rounded brightness. Grey is cut off rather than rounded, which takes 1 to 0
    // and 2 to 1.
    struct Case {
        UInt8 r, g, b, grey, bw128;
    } cases[] = {{127, 128, 129, 127, 255},
                 {255, 255, 255, 255, 255},
                 {1, 1, 1, 0, 0},
                 {2, 2, 2, 1, 0},
                 {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        OwnedBuf a(1, 1), b(1, 1);
        a.set(0, 0, 7, c.r, c.g, c.b);
        b.set(0, 0, 7, c.r, c.g, c.b);
        vImageGray(&a.b);
        vImageBW(&b.b, 128);
        EXPECT_EQ(a.px(0, 0)[1], c.grey) << int(c.r);
        EXPECT_EQ(a.px(0, 0)[0], 7);
        EXPECT_EQ(b.px(0, 0)[3], c.bw128) << int(c.r);
    }
    int dropped = 0;
    // Equal channels should ideally keep their value, but truncation makes some come out one
    // lower. Counting them over the whole range pins the exact arithmetic, which the few cases
    // above cannot do.
    for (int v = 0; v < 256; ++v) {
        OwnedBuf a(1, 1);
        a.set(0, 0, 0, UInt8(v), UInt8(v), UInt8(v));
        vImageGray(&a.b);
        dropped += a.px(0, 0)[1] == v - 1;
    }
    EXPECT_EQ(dropped, 65);
    OwnedBuf lo(1, 1), hi(1, 1);
    // The threshold may lie outside the byte range on purpose: 0 turns even black white, and 256
    // leaves even 255 black.
    vImageBW(&lo.b, 0);
    hi.set(0, 0, 0, 255, 255, 255);
    vImageBW(&hi.b, 256);
    EXPECT_EQ(lo.px(0, 0)[1], 255);
    EXPECT_EQ(hi.px(0, 0)[1], 0);
}

TEST(PointOps, GammaAndSaturation) {
    OwnedBuf g(256, 1), h(256, 1), s0(256, 1), gr(256, 1), s1(256, 1);
    for (int v = 0; v < 256; ++v) {
        g.set(std::size_t(v), 0, 3, UInt8(v), UInt8(v), UInt8(v));
        h.set(std::size_t(v), 0, 3, UInt8(v), UInt8(v), UInt8(v));
        UInt8 r = UInt8(v), gg = UInt8(v * 7), b = UInt8(255 - v);
        s0.set(std::size_t(v), 0, 3, r, gg, b);
        gr.set(std::size_t(v), 0, 3, r, gg, b);
        s1.set(std::size_t(v), 0, 3, r, gg, b);
    }
    // The snapshot has to be taken before the calls below, because they overwrite their buffers.
    auto original = s1.bytes();
    vImage_Gamma(&g.b, 1.0);
    vImage_Gamma(&h.b, 2.0);
    vImageSatu(&s0.b, 0.0);
    vImageGray(&gr.b);
    vImageSatu(&s1.b, 1.0);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(g.px(std::size_t(v), 0)[2], v);
    // 128 / 255 squared and scaled back by 255 is about 64.25, so gamma 2 gives 64.
    EXPECT_EQ(h.px(128, 0)[1], 64);
    EXPECT_EQ(s0.bytes(), gr.bytes()) << "factor 0 is the grey";
    EXPECT_EQ(s1.bytes(), original) << "factor 1 leaves colours";
}

TEST(PointOps, Classifications) {
    OwnedBuf b(256, 1);
    for (int v = 0; v < 256; ++v) b.set(std::size_t(v), 0, 0, UInt8(v), UInt8(v), UInt8(v));
    // With scale 0 the green and blue classes are off: values from 50 to 200 all become 128, both
    // limits included, and only three different words remain.
    vimageWGB(&b.b, 0, 200, 50, 0.0);
    std::set<UInt32> seen;
    for (int v = 0; v < 256; ++v) {
        const UInt8* p = b.px(std::size_t(v), 0);
        UInt32 w = UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
        seen.insert(w);
        UInt32 want = v > 200 ? 0xFFFFFFFF : v < 50 ? 0xFF000000 : 0xFF808080;
        EXPECT_EQ(w, want) << v;
    }
    EXPECT_EQ(seen.size(), 3u);
    // Five levels with a scale: green above base + upper × scale, blue below base + lower × scale.
    OwnedBuf f(4, 1);
    const UInt8 g[4] = {50, 60, 110, 130};
    for (int i = 0; i < 4; ++i) f.set(std::size_t(i), 0, 0, g[i], g[i], g[i]);
    // The white limit is 80 + 40 and the black one 80 - 40; the scale halves both distances for
    // green and blue. So 50 is blue, 60 lies exactly on the limit and stays grey, 110 is green and
    // 130 is white.
    vimageWGB(&f.b, 80, 40, -40, 0.5); // W 120, K 40, green 100, blue 60
    EXPECT_EQ(f.px(0, 0)[3], 255) << "blue";
    EXPECT_EQ(f.px(0, 0)[1], 0);
    EXPECT_EQ(f.px(1, 0)[1], 128) << "60 is not below 60";
    EXPECT_EQ(f.px(2, 0)[2], 255) << "green";
    EXPECT_EQ(f.px(2, 0)[1], 0);
    EXPECT_EQ(f.px(3, 0)[1], 255) << "white";
}

TEST(PointOps, WeightedMarginAndDominantColour) {
    OwnedBuf b(2, 1), ref(2, 1), weight(2, 1);
    ref.set(0, 0, 0, 100, 100, 100);
    ref.set(1, 0, 0, 100, 100, 100);
    b.set(0, 0, 0, 75, 75, 75);
    b.set(1, 0, 0, 75, 75, 75);
    weight.set(1, 0, 0, 255, 0, 0); // full weight halves the lower margin
    // The black limit is 100 - 40 = 60 without weight. Weight 255 halves the distance to 20 and
    // raises the limit to 80, so the same value 75 is classed differently in the two pixels.
    vimageWGB(&b.b, &ref.b, &weight.b, 50, -40);
    EXPECT_EQ(b.px(0, 0)[1], 128) << "75 is not below 60";
    EXPECT_EQ(b.px(1, 0)[1], 0) << "75 is below 80";

    OwnedBuf d(10, 1);
    for (int x = 0; x < 10; ++x) {
        UInt8 v = x < 6 ? 10 : 200;
        d.set(std::size_t(x), 0, 0, v, v, v);
    }
    // The most frequent colour turns white whatever its brightness: six pixels of 10 beat four of
    // 200, and the brighter ones become black.
    vimageMostRGBisWhite(&d.b);
    EXPECT_EQ(d.px(0, 0)[1], 255);
    EXPECT_EQ(d.px(9, 0)[1], 0);
    EXPECT_EQ(d.px(9, 0)[0], 255);
    long lit = 0, dark = 0;
    vimageCount_BW(&d.b, &lit, &dark);
    EXPECT_EQ(lit, 6);
    EXPECT_EQ(dark, 4);
    // The start values of -1 show that grey input, which has no real hue, still gets 0 written for
    // hue and chroma.
    float hue = -1, chroma = -1, luma = -1;
    rgb2hsl2(90, 90, 90, &hue, &chroma, &luma);
    EXPECT_EQ(hue, 0.0f);
    EXPECT_EQ(chroma, 0.0f);
}

TEST(PointOps, StretchAndEqualise) {
    OwnedBuf b(4, 1);
    const UInt8 v[4] = {50, 60, 70, 100};
    for (int x = 0; x < 4; ++x) b.set(std::size_t(x), 0, 255, v[x], 80, v[x]);
    // Each channel is stretched by its own range. Red runs from 50 to 100, so 60 gives 2575 / 50 =
    // 51; green has no range, which would mean a division by zero, and is left as it is.
    ContrastStretch(&b.b);
    EXPECT_EQ(b.px(0, 0)[1], 0);
    EXPECT_EQ(b.px(3, 0)[1], 255);
    EXPECT_EQ(b.px(1, 0)[1], 51) << "(10 × 255 + 25) / 50";
    EXPECT_EQ(b.px(1, 0)[2], 80) << "a channel of one value stays";
    // This works on the stretched values 0, 51, 102 and 255, but only their order counts: four
    // different values are spread evenly in steps of 255 / 3 = 85.
    Equalization(&b.b);
    EXPECT_EQ(b.px(0, 0)[3], 0);
    EXPECT_EQ(b.px(1, 0)[3], 85);
    EXPECT_EQ(b.px(3, 0)[3], 255);
}

TEST(Copies, CopiesAndClips) {
    OwnedBuf s(4, 3);
    s.random(9);
    // The height comes before the width in this structure, so this is three rows of no pixels.
    // copyVimage refuses it, while vImageCopy succeeds and hands over a buffer to release.
    vImage_Buffer zeroWidth{s.b.data, 3, 0, s.b.rowBytes};
    vImage_Buffer d{nullptr, 0, 0, 0};
    EXPECT_FALSE(copyVimage(&zeroWidth, &d));
    ASSERT_TRUE(vImageCopy(&zeroWidth, &d));
    std::free(d.data);
    ASSERT_TRUE(copyVimage(&s.b, &d));
    EXPECT_EQ(0, std::memcmp(d.data, s.b.data, 3 * s.b.rowBytes));
    std::free(d.data);
    // Gives a buffer of the same kind with zero bytes instead of the source's pixels.
    ASSERT_TRUE(copyVimageClear(&s.b, &d));
    EXPECT_EQ(static_cast<UInt8*>(d.data)[5], 0);
    std::free(d.data);

    vImage_Buffer c;
    ASSERT_TRUE(vImageCopy(&s.b, &c));
    // A rectangle wholly outside makes the clip fail and leaves the buffer as it was, so it can be
    // clipped again.
    EXPECT_FALSE(vImaClip(&c, Rect{10, 10, 20, 20}));
    EXPECT_EQ(c.width, 4u);
    // Cut to the 4 × 3 picture, the rectangle keeps rows 1 and 2 and columns 0 and 1. The 8 bytes
    // of a row are padded to 16.
    ASSERT_TRUE(vImaClip(&c, Rect{1, -5, 10, 2}));
    // The guard is made after the clip, once c describes its final buffer.
    FreeOnExit f{c};
    EXPECT_EQ(c.height, 2u);
    EXPECT_EQ(c.width, 2u);
    EXPECT_EQ(c.rowBytes, 16u);
    EXPECT_EQ(0, std::memcmp(c.data, s.px(0, 1), 8));
}

TEST(Copies, PasteAndCut) {
    OwnedBuf s(5, 5), d(5, 5, 4, 0xEE);
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 5; ++x) s.set(x, y, 1, UInt8(x), UInt8(y), 0);
    // The point is v -2, h -3, so the first two rows and three columns fall off: destination (0,
    // 0) shows source (3, 2), and only two columns are written.
    vImagePaste(&s.b, &d.b, Point{-2, -3});
    EXPECT_EQ(d.px(0, 0)[1], 3);
    EXPECT_EQ(d.px(0, 0)[2], 2);
    EXPECT_EQ(d.px(2, 0)[0], 0xEE) << "outside the pasted part";

    OwnedBuf c(8, 2, 4, 0xEE);
    // The top edge picks source row 1. The negative left edge does not move the picture but takes
    // four columns off the width, 8 - 4 = 4; the zero bottom and right edges do not make the copy
    // empty.
    vImageCopyBits(&s.b, &c.b, Rect{1, -4, 0, 0});
    EXPECT_EQ(c.px(0, 0)[1], 0) << "source column 0 to destination column 0";
    EXPECT_EQ(c.px(0, 0)[2], 1);
    EXPECT_EQ(c.px(3, 1)[1], 3);
    EXPECT_EQ(c.px(3, 1)[2], 2);
    EXPECT_EQ(c.px(4, 0)[0], 0xEE) << "rightmost four columns untouched";

    OwnedBuf p(3, 3, 4, 0xEE);
    // The pixels are copied one to one even though the rectangles differ in size, and whatever
    // lies beyond the 3 × 3 destination is cut off.
    vImagePaste(&s.b, &p.b, Rect{1, 1, 5, 5}, Rect{1, 1, 10, 10});
    EXPECT_EQ(p.px(1, 1)[1], 1);
    EXPECT_EQ(p.px(2, 2)[2], 2);
    EXPECT_EQ(p.px(0, 0)[0], 0xEE);
}

TEST(Copies, AreaPaintAndMax) {
    OwnedBuf a(6, 4), b(6, 4);
    a.random(1);
    EXPECT_EQ(vImageCopyArea_ARGB8888(&a.b, &b.b, 2, 1, 0, 0, 4, 3), 0) << "ends on the edge";
    EXPECT_EQ(0, std::memcmp(b.px(0, 2), a.px(2, 3), 16));
    // Columns 3 to 6 would need a seventh column. An area that overhangs is refused with -21773
    // and not clipped, and a negative start is treated the same way.
    EXPECT_EQ(vImageCopyArea_ARGB8888(&a.b, &b.b, 3, 1, 0, 0, 4, 3), -21773);
    EXPECT_EQ(vImageCopyArea_ARGB8888(&a.b, &b.b, -1, 0, 0, 0, 1, 1), -21773);
    EXPECT_EQ(vImageCopyArea_ARGB8888(&a.b, &b.b, 0, 0, 0, 0, 2, 0), 0);

    auto before = b.bytes();
    // This rectangle is ordered left, top, right, bottom, unlike Rect. Equal edges are a valid
    // empty area that paints nothing, while crossed or overhanging edges are errors and must also
    // leave the pixels unchanged.
    EXPECT_EQ(vImagePaintRect_ARGB8888(&b.b, LongRect{1, 2, 3, 2}, 1, 2, 3, 4), 0);
    EXPECT_EQ(b.bytes(), before);
    EXPECT_EQ(vImagePaintRect_ARGB8888(&b.b, LongRect{3, 0, 1, 2}, 1, 2, 3, 4), -21773);
    EXPECT_EQ(vImagePaintRect_ARGB8888(&b.b, LongRect{4, 0, 7, 2}, 1, 2, 3, 4), -21773) << "reaches outside";
    EXPECT_EQ(b.bytes(), before);
    EXPECT_EQ(vImagePaintRect_ARGB8888(&b.b, LongRect{1, 1, 3, 2}, 1, 2, 3, 4), 0);
    EXPECT_EQ(b.px(2, 1)[3], 4);
    EXPECT_EQ(vImagePaint_ARGB8888(&a.b, 9, 8, 7, 6), 0);
    EXPECT_EQ(a.px(5, 3)[0], 9);

    OwnedBuf m(6, 3);
    // Buffers of different height, here 4 and 3 rows, are refused with -21774.
    EXPECT_EQ(vImageAddMax_ARGB8888(&a.b, &m.b), -21774);
    EXPECT_EQ(vImageCopyData(&a.b, &m.b, 4), -21774);
    OwnedBuf n(6, 4);
    n.set(0, 0, 0, 200, 1, 1);
    // Each colour takes the larger of the two values, 200 over 8 and 7 over 1, but alpha is set to
    // 255 and not to the larger 9.
    EXPECT_EQ(vImageAddMax_ARGB8888(&a.b, &n.b), 0);
    EXPECT_EQ(n.px(0, 0)[0], 255);
    EXPECT_EQ(n.px(0, 0)[1], 200);
    EXPECT_EQ(n.px(0, 0)[2], 7);
}

TEST(Copies, Scale) {
    vImage_Buffer b;
    OwnedBuf s(5, 5, 4, 0x40);
    ASSERT_TRUE(vImageCopy(&s.b, &b));
    ASSERT_TRUE(vImageScale(&b, 0.5));
    FreeOnExit f{b};
    EXPECT_EQ(b.width, 2u) << "2.5 goes to 2";
    EXPECT_EQ(b.height, 2u);
    EXPECT_EQ(b.rowBytes, 16u);
    EXPECT_EQ(static_cast<UInt8*>(b.data)[5], 0x40);
    void* sq = vImage_square_ARGB_data(&s.b, 3);
    ASSERT_NE(sq, nullptr);
    // A row of three pixels is padded from 12 to 16 bytes, so this offset is the last byte of the
    // last pixel. The returned block belongs to the caller.
    EXPECT_EQ(static_cast<UInt8*>(sq)[2 * 16 + 11], 0x40);
    std::free(sq);
}

TEST(Fills, RegionsAndLabels) {
    OwnedBuf b(12, 4);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 12; ++x) b.set(x, y, 0, 50, 50, 50);
    for (std::size_t x = 0; x <= 10; ++x) b.set(x, 1, 0, 0, 200, 200); // red 0 line
    b.set(11, 2, 0, 0, 200, 200);                                      // touches the line at a corner
    std::vector<UInt16> labels(48, 0);
    long n = -1;
    // The fill starts at (5, 1) and takes pixels whose red is 0. Eleven lie on the line and the
    // twelfth touches it only at a corner, so diagonal neighbours count. The returned rectangle
    // excludes its bottom and right edges.
    Rect r = vImageFill(&b.b, labels.data(), 1, 5, 1, 0, 0xFF0000, true, &n);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 3);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(b.px(3, 1)[1], 255) << "painted";
    // The line is now red 255 and would match the new value, but the shared labels mark it as
    // taken. With nothing filled the rectangle holds no usable area, so the count has to be read.
    Rect none = vImageFill(&b.b, labels.data(), 2, 5, 1, 255, 0, false, &n);
    EXPECT_EQ(n, 0) << "taken pixels are not taken again";
    EXPECT_EQ(none.bottom, -31999);
    std::vector<UInt16> l2(48, 0);
    b.set(0, 3, 0, 0, 200, 200);
    // This variant needs all three channels to have the value, while vImageFill goes by red alone
    // and finds the pixel.
    vImageFill_3RGB(&b.b, l2.data(), 1, 0, 3, 0, 0, false, &n);
    EXPECT_EQ(n, 0) << "only its red byte is 0";
    vImageFill(&b.b, l2.data(), 1, 0, 3, 0, 0, false, &n);
    EXPECT_EQ(n, 1);
}

// Each neighbour brighter than the centre sets its own bit; equal ones set none, so the flat area
// gives 0 apart from the pixels around the bright one. Pixel (3, 3) still sees the old 200
// although (2, 2) itself becomes 0, so the codes must come from the values before the call.
TEST(LBP, BrightPixel) {
    OwnedBuf b(5, 5);
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 5; ++x) b.set(x, y, 0, 10, 10, 10);
    b.set(2, 2, 0, 200, 200, 200);
    vImage_LBP(&b.b);
    EXPECT_EQ(b.px(2, 2)[1], 0);
    EXPECT_EQ(b.px(1, 1)[1], 8) << "lower-right neighbour";
    EXPECT_EQ(b.px(2, 1)[1], 4) << "below";
    EXPECT_EQ(b.px(3, 3)[1], 128) << "upper-left";
    EXPECT_EQ(b.px(0, 0)[0], 0) << "frame";
    UInt32* h = vImage_LBP_Histgram(&b.b);
    ASSERT_NE(h, nullptr);
    std::free(h);
}
