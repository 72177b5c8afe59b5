/*
 * Checks the OpenCV-based matching helpers and two pixel routines that work on GWorlds, with small
 * pictures whose results can be worked out by hand. Buffers are built pixel by pixel, passed to
 * the function under test and read back as raw bytes, words or cv::Mat elements. Several functions
 * write into their arguments, so a buffer or threshold must be set again before it serves another
 * call. The shading and channel-sum tests create their own GWorlds and dispose of them at the end,
 * and the latter switches global settings to reach both code paths and both colours.
 */
#include <gtest/gtest.h>

#include "checks/matching/doal_red.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/open_cv_utility_impl.h"
#include "checks/matching/shade_wrap.h"
#include "checks/matching/tests/test_buffers.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::OwnedBuf;

TEST(OpenCvBridge, SixteenBitPixelsToBgr) {
    OwnedBuf b(2, 1, 2);
    b.tight(2);
    store16(b.px(0, 0, 2), 0x7C00);
    store16(b.px(1, 0, 2), 0x03E0);
    cv::Mat m;
    vImage2IpImage(&b.b, m);
    ASSERT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 248));
    EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 248, 0));
    // A destination that already has one channel asks for grey, while the empty Mat above received
    // three-channel BGR.
    cv::Mat g(1, 2, CV_8UC1);
    vImage2IpImage(&b.b, g);
    EXPECT_EQ(g.at<UInt8>(0, 0), 74) << "0.299 × 248 truncated";
    OwnedBuf back(2, 1);
    BGRIpImage2ARGB(m, &back.b);
    EXPECT_EQ(load32(back.px(0, 0)), 0xFFF80000u);
}

// The smaller side decides, and an even value goes down to the next odd one: 40 × 200 gives 39.
// Without a given largest size the limit is 63, so 100 × 100 gives 63, and 4 × 4 is raised to 5.
TEST(OpenCvBridge, AdaptiveBlockSizes) {
    struct Case {
        int w, h, largest, block;
    } cases[] = {{40, 200, 0, 39},   {100, 100, 0, 63},  {4, 4, 0, 5},
                 {100, 100, 31, 31}, {100, 100, 40, 39}, {100, 20, 0, 19}};
    for (const Case& c : cases) EXPECT_EQ(q7n::matching::adaptiveBlockSize(c.w, c.h, c.largest), c.block);
}

TEST(OpenCvBridge, HitSlots) {
    int count = 0;
    for (int hit = 0; hit < 6; ++hit) count = q7n::matching::countAfterHit(count, 4);
    EXPECT_EQ(count, 3) << "capacity 4 and six hits count 3";
}

namespace {

// A textured 12 × 12 pattern pasted into a 80 × 40 grey picture at the given places.
void paintPattern(OwnedBuf& img, int x0, int y0) {
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The highest value is 10 × 20 + 30 = 230, so the sum fits a byte; the diagonal term
            // keeps the pattern from repeating evenly.
            UInt8 v = UInt8(((x * 7 + y * 13) % 11) * 20 + (x == y ? 30 : 0));
            img.set(std::size_t(x0 + x), std::size_t(y0 + y), 255, v, UInt8(255 - v), UInt8(v / 2));
        }
}

} // namespace

TEST(OpenCvMatch, MultiHitAndCapacityOne) {
    OwnedBuf img(80, 40), tpl(12, 12);
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 80; ++x) img.set(x, y, 255, UInt8((x * 3 + y) % 40 + 60), 90, 100);
    paintPattern(img, 5, 8);
    paintPattern(img, 50, 20);
    paintPattern(tpl, 0, 0);
    // The level goes in as the threshold and comes back as the best score found, so a second
    // search needs a fresh variable.
    float level = 0.8f;
    CGPoint hits[8];
    float levels[8];
    int n = cvPatternMatching(&tpl.b, &img.b, &level, 8, hits, levels);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(level, 1.0f, 1e-3);
    EXPECT_EQ(hits[0].x, 5);
    EXPECT_EQ(hits[0].y, 8);
    EXPECT_EQ(hits[1].x, 50);
    EXPECT_EQ(hits[1].y, 20);
    // An exact copy scores about 1.0, so 2.0 is out of reach; with capacity 1 the best place is
    // still reported and its real score replaces the threshold.
    float high = 2.0f;
    EXPECT_EQ(cvPatternMatching(&tpl.b, &img.b, &high, 1, hits, levels), 1) << "capacity 1 always answers";
    EXPECT_LT(high, 2.0f);
    EXPECT_NEAR(cvPatternMatching_MatchLevel(&tpl.b, &tpl.b), 1.0, 1e-4);
}

TEST(OpenCvGeometry, RollAndResize) {
    OwnedBuf b(9, 7);
    b.random(5);
    // Alpha is made opaque before the snapshot is taken. The comparison below covers 36 bytes a
    // row, nine pixels of four bytes, and so leaves out row padding.
    for (std::size_t y = 0; y < 7; ++y)
        for (std::size_t x = 0; x < 9; ++x) b.px(x, y)[0] = 255;
    auto before = b.bytes();
    cv_Roll(&b.b, 0.0f);
    for (std::size_t y = 0; y < 7; ++y)
        EXPECT_EQ(0, std::memcmp(b.px(0, y), before.data() + y * b.b.rowBytes, 36));
    OwnedBuf w(20, 8, 4, 0x55);
    // Turned by 90 degrees, the 20 × 8 picture covers only about 8 of the 20 columns, in the
    // middle, so the corners have no source pixel.
    cv_Roll(&w.b, 90.0f, 1, 2, 3, 4);
    EXPECT_EQ(load32(w.px(0, 0)), 0x01020304u) << "corners get the fill";

    OwnedBuf s16(4, 4, 2), d32(8, 8);
    s16.tight(2);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x) store16(s16.px(x, y, 2), 0x7FFF);
    cv_Resize(&s16.b, &d32.b);
    // A five-bit 31 becomes 31 × 8 = 248, or F8, with alpha 255; going back, 248 / 8 is 31 again
    // and the top bit stays clear.
    EXPECT_EQ(load32(d32.px(7, 7)), 0xFFF8F8F8u);
    OwnedBuf d16(2, 2, 2);
    d16.tight(2);
    cv_Resize(&d32.b, &d16.b);
    EXPECT_EQ(load16(d16.px(1, 1, 2)), 0x7FFF);
}

TEST(OpenCvSmoothing, MedianRadius) {
    OwnedBuf b(5, 5, 4, 100);
    EXPECT_EQ(cvMedian(&b.b, 0), 0);
    // One bright pixel among equal ones can never be the median, so radius 2 must remove it.
    b.set(2, 2, 255, 255, 255, 255);
    EXPECT_EQ(cvMedian(&b.b, 2), 1);
    EXPECT_EQ(b.px(2, 2)[1], 100);
}

TEST(OpenCvMoments, CentroidAndGravity) {
    OwnedBuf b(10, 8);
    // Columns 3 to 7 and rows 2 to 4 are lit, so the mean position is (5, 3).
    for (std::size_t y = 2; y < 5; ++y)
        for (std::size_t x = 3; x < 8; ++x) b.set(x, y, 255, 255, 255, 255);
    CGPoint c = cv_centroid(&b.b);
    EXPECT_FLOAT_EQ(c.x, 5.0f);
    EXPECT_FLOAT_EQ(c.y, 3.0f);
    CGPoint pts[4];
    EXPECT_EQ(getGravityList(&b.b, pts, 255, 4), 1);
    EXPECT_EQ(pts[0].x, 5.0f);
    EXPECT_EQ(pts[0].y, 3.0f);
}

TEST(Shade, MeanRules) {
    Rect bounds{0, 0, 6, 6};
    GWorldPtr w16 = nullptr, w32 = nullptr;
    ASSERT_EQ(NewGWorld(&w16, 16, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&w32, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixBases p16, p32;
    newSetPixBaseParam(GetGWorldPixMap(w16), &p16);
    newSetPixBaseParam(GetGWorldPixMap(w32), &p32);
    store16(pixAddr(&p16, 2, 2), 0x7FFF);
    EXPECT_EQ(VecShade(GetGWorldPixMap(w16), Rect{0, 0, 2, 2}), 1);
    EXPECT_EQ(load16(pixAddr(&p16, 2, 2)), 0x7FFF) << "2 × 2 has no interior";
    // Only (2, 2) is lit, and it lies in the 3 × 3 neighbourhood of (1, 1). The factor 0x421 holds
    // a 1 in each five-bit channel, so 3 × 0x421 is 3 in all three.
    VecShade(GetGWorldPixMap(w16), bounds);
    EXPECT_EQ(load16(pixAddr(&p16, 1, 1)), 3 * 0x421) << "31 × 29 / 256 = 3";
    EXPECT_EQ(load16(pixAddr(&p16, 0, 0)), 0) << "the ring keeps its pixels";
    // Channel sums of 53 give 6.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) store16(pixAddr(&p16, x, y), UInt16((x == 0 && y == 0) ? 5 : 6));
    // The sum is 5 + 8 × 6 = 53, and 53 × 29 / 256 gives 6, where a truncated 53 / 9 would give 5.
    VecShade(GetGWorldPixMap(w16), Rect{0, 0, 3, 3});
    EXPECT_EQ(load16(pixAddr(&p16, 1, 1)) & 31, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) store32(pixAddr(&p32, x, y), 0x00FFFFFF);
    VecShade(GetGWorldPixMap(w32), bounds);
    EXPECT_EQ(load32(pixAddr(&p32, 2, 2)), 0xFFFFFFFFu);
    DisposeGWorld(w16);
    DisposeGWorld(w32);

    vyr::VImageWrap wrap;
    EXPECT_EQ(wrap.Alloc(32, 10, 5), 1);
    // Ten pixels need 40 bytes, and the row is rounded up to the next multiple of 16.
    EXPECT_EQ(wrap.image.rowBytes, 48u);
    OwnedBuf other(3, 3, 4, 0x33);
    vyr::VImageWrap borrowed;
    borrowed.Borrow(32, other.b);
    // A borrowed buffer still belongs to its lender, so Dealloc reports 0 and leaves the pixels
    // alone.
    EXPECT_EQ(borrowed.Dealloc(), 0);
    EXPECT_EQ(other.px(0, 0)[0], 0x33);
}

TEST(DoalRed, SumsTheLitChannel) {
    Rect bounds{0, 0, 2, 11};
    for (bool vector : {false, true}) {
        // Zero forces the plain path; eleven columns are one group of eight 16-bit pixels and
        // three left over, so the vector path must handle a remainder too.
        q7n::test::ScopedValue sse(gHasSSE, UInt8(vector ? detectSSE() : 0));
        q7n::test::ScopedValue led(gSideLedIsBlue, gSideLedIsBlue);
        for (int blue = 0; blue < 2; ++blue) {
            led.set(blue);
            GWorldPtr a, b, o;
            NewGWorld(&a, 16, &bounds, nullptr, nullptr, 0);
            NewGWorld(&b, 16, &bounds, nullptr, nullptr, 0);
            NewGWorld(&o, 16, &bounds, nullptr, nullptr, 0);
            PixBases pa, pb, po;
            newSetPixBaseParam(GetGWorldPixMap(a), &pa);
            newSetPixBaseParam(GetGWorldPixMap(b), &pb);
            newSetPixBaseParam(GetGWorldPixMap(o), &po);
            for (int x = 0; x < 11; ++x) {
                store16(pixAddr(&pa, x, 1), UInt16(20 << 10 | 7 << 5 | 20));
                store16(pixAddr(&pb, x, 1), UInt16(15 << 10 | 9 << 5 | 3));
            }
            VecMakeRedWorldByDOAL(a, b, o, bounds);
            // Only the lit channel is summed, the others come from the first world. Blue gives 20
            // + 3 = 23; red gives 20 + 15 = 35, which is held at 31.
            UInt16 want = blue ? UInt16(20 << 10 | 7 << 5 | 23) : UInt16(31 << 10 | 7 << 5 | 20);
            for (int x = 0; x < 11; ++x) EXPECT_EQ(load16(pixAddr(&po, x, 1)), want) << x;
            DisposeGWorld(a);
            DisposeGWorld(b);
            DisposeGWorld(o);
        }
    }
}
