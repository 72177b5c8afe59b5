/*
 * Checks a blur on off-screen worlds, the growth of its shared work world, and who owns the pixels
 * in the vImage wrapper. The blur tests fill a world, blur it in place and read it back, with
 * gHasSSE set for a scope to choose the path VecShade takes. The work world outlives a single
 * call, so its test compares against the size it finds instead of assuming a fresh one. The
 * wrapper test draws through a CGContext, then reads the bytes directly and through images made
 * from them.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checks/matching/shade_wrap.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

namespace {

// Copies whole rows, padding and the pixels outside the blurred rectangle included, so a
// comparison also catches a path that writes beyond its rectangle.
std::vector<UInt8> worldBytes(GWorldPtr w) {
    const PixMap& p = **GetGWorldPixMap(w);
    const auto* b = reinterpret_cast<const UInt8*>(p.baseAddr);
    return std::vector<UInt8>(b, b + std::size_t(p.rowBytes) * std::size_t(p.bounds.bottom - p.bounds.top));
}

// Random pixels (the spare bit and alpha included), blurred once by the vector path and once by
// the plain twin over rectangles of every width up to 33, at odd offsets inside the world.
TEST(ShadeBlur, VectorPathGivesThePlainBytes) {
    const UInt8 sse = detectSSE();
    if (!sse) GTEST_SKIP() << "no vector unit";
    for (short depth : {short(16), short(32)}) {
        for (short width = 1; width <= 33; ++width) {
            SCOPED_TRACE(::testing::Message() << depth << " bits, width " << width);
            const Rect bounds{0, 0, 12, 48};
            GWorldPtr a = nullptr, b = nullptr;
            ASSERT_EQ(NewGWorld(&a, depth, &bounds, nullptr, nullptr, 0), noErr);
            ASSERT_EQ(NewGWorld(&b, depth, &bounds, nullptr, nullptr, 0), noErr);
            // The seed depends on width and depth, so each case has its own pixels and still
            // repeats from run to run.
            std::mt19937 rng(unsigned(width * 7 + depth));
            PixMap& pa = **GetGWorldPixMap(a);
            PixMap& pb = **GetGWorldPixMap(b);
            auto* da = reinterpret_cast<UInt8*>(pa.baseAddr);
            auto* db = reinterpret_cast<UInt8*>(pb.baseAddr);
            for (std::size_t i = 0; i < std::size_t(pa.rowBytes) * 12; ++i) da[i] = db[i] = UInt8(rng());
            // Left edge 3 and top 1 keep the rectangle off the world's edges. At the greatest
            // width of 33 it ends at column 36 of 48, which leaves untouched pixels on every side.
            const Rect r{1, 3, 11, short(3 + width)};
            {
                // The inner scope puts gHasSSE back before the plain twin runs on the second
                // world.
                q7n::test::ScopedValue on(gHasSSE, sse);
                VecShade(GetGWorldPixMap(a), r);
            }
            CPU_Blur_1(GetGWorldPixMap(b), r);
            EXPECT_EQ(worldBytes(a), worldBytes(b));
            DisposeGWorld(a);
            DisposeGWorld(b);
        }
    }
}

TEST(ShadeBlur, RulesHoldOnBothPaths) {
    // Without a vector unit both values are 0 and the plain path is simply checked twice.
    for (UInt8 sse : {UInt8(0), detectSSE()}) {
        q7n::test::ScopedValue path(gHasSSE, sse);
        SCOPED_TRACE(int(sse));
        const Rect bounds{0, 0, 12, 20};
        GWorldPtr w16 = nullptr, w32 = nullptr;
        ASSERT_EQ(NewGWorld(&w16, 16, &bounds, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&w32, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixBases p16, p32;
        newSetPixBaseParam(GetGWorldPixMap(w16), &p16);
        newSetPixBaseParam(GetGWorldPixMap(w32), &p32);
        // Uniform full scale stays; red with the spare bit set stays within six bits.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                store16(pixAddr(&p16, x, y), 0x7FFF);
                store32(pixAddr(&p32, x, y), 0xFFFFFFFF);
            }
        VecShade(GetGWorldPixMap(w16), bounds);
        VecShade(GetGWorldPixMap(w32), bounds);
        EXPECT_EQ(load16(pixAddr(&p16, 5, 5)), 0x7FFF);
        EXPECT_EQ(load32(pixAddr(&p32, 5, 5)), 0xFFFFFFFFu);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) store16(pixAddr(&p16, x, y), 0xFFFF);
        VecShade(GetGWorldPixMap(w16), bounds);
        // The spare bit reads as a sixth bit of red, making it 63. A sum that spilled out of its
        // field would change this uniform picture.
        EXPECT_EQ(load16(pixAddr(&p16, 9, 5)), 0xFFFF);
        // One white pixel in black: a 3 × 3 block of 3 in each channel.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) store16(pixAddr(&p16, x, y), 0);
        store16(pixAddr(&p16, 10, 5), 0x7FFF);
        VecShade(GetGWorldPixMap(w16), bounds);
        for (int y = 3; y <= 7; ++y)
            for (int x = 8; x <= 12; ++x) {
                const bool inside = y >= 4 && y <= 6 && x >= 9 && x <= 11;
                // 0x421 has a 1 in each five-bit channel, so the expected word is 0xC63. The 3 is
                // 31 / 9 with the remainder dropped.
                EXPECT_EQ(load16(pixAddr(&p16, x, y)), inside ? 3 * 0x421 : 0) << x << ", " << y;
            }
        DisposeGWorld(w16);
        DisposeGWorld(w32);
    }
}

TEST(ShadeBlur, WorkWorldGrowsToTheNextEighthAndNeverShrinks) {
    const Rect first = (**GetGWorldPixMap(SSE_Blur_1_StaticWorld(Rect{0, 0, 10, 10}))).bounds;
    EXPECT_GE(first.right, 320);
    EXPECT_GE(first.bottom, 240);
    const Rect wide{0, 0, 100, 400};
    const Rect grown = (**GetGWorldPixMap(SSE_Blur_1_StaticWorld(wide))).bounds;
    // 400 is already a multiple of 8 and still grows to 408. The maximum covers a work world that
    // was wider before this test began.
    EXPECT_EQ(grown.right, std::max<short>(first.right, 408));
    // The requested height of 100 fits the existing one, so only the width may change.
    EXPECT_EQ(grown.bottom, first.bottom);
    const Rect after = (**GetGWorldPixMap(SSE_Blur_1_StaticWorld(Rect{0, 0, 5, 5}))).bounds;
    EXPECT_EQ(after.right, grown.right);
    EXPECT_EQ(after.bottom, grown.bottom);
}

} // namespace

namespace {

TEST(VImageWrap, ContextAndImageReachThePixels) {
    vyr::VImageWrap wrap;
    ASSERT_EQ(wrap.Alloc(32, 10, 5), 1);
    // Ten pixels of 4 bytes take 40 bytes, and the row is padded to 48. The offsets below must
    // therefore step by 48, not 40.
    EXPECT_EQ(wrap.image.rowBytes, 48u);
    auto* px = static_cast<UInt8*>(wrap.image.data);
    std::fill_n(px, 48 * 5, UInt8(0));
    CGContextRef c = wrap.CreateContext();
    ASSERT_NE(c, nullptr);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    // Two columns from x 2, rows 1 and 2 from the bottom: rows 2 and 3 from the top.
    CGContextFillRect(c, CGRectMake(2, 1, 2, 2));
    CGContextRelease(c);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) {
            const UInt8* p = px + y * 48 + x * 4;
            const bool inside = x >= 2 && x < 4 && y >= 2 && y < 4;
            // Opaque red shows as 255 in bytes 0 and 1, so the pixels lie in memory as alpha, red,
            // green, blue.
            EXPECT_EQ(p[0], inside ? 255 : 0) << x << ", " << y;
            EXPECT_EQ(p[1], inside ? 255 : 0) << x << ", " << y;
            EXPECT_EQ(p[2] | p[3], 0) << x << ", " << y;
        }
    // An image over owned pixels keeps them after the wrapper lets go.
    CGImageRef owned = wrap.CreateCGImage();
    ASSERT_NE(owned, nullptr);
    // The wrapper lets go before the image is read, so the read below succeeds only if the image
    // keeps the pixels alive itself.
    wrap.Dealloc();
    std::uint8_t row[40];
    q7n::cg::readPremultipliedRow(owned, 2, row);
    // Byte 8 is the alpha of pixel 2, the first filled column, and byte 9 its red.
    EXPECT_EQ(row[8], 255);
    EXPECT_EQ(row[9], 255);
    CGImageRelease(owned);

    // A borrowed wrapper's image and Dealloc leave the pixels with their owner.
    std::vector<UInt8> theirs(16 * 2, 0x33);
    vyr::VImageWrap borrowed;
    borrowed.Borrow(32, vImage_Buffer{theirs.data(), 2, 4, 16});
    CGImageRef image = borrowed.CreateCGImage();
    ASSERT_NE(image, nullptr);
    // The same address shows that the image refers to the borrowed pixels and does not copy them.
    EXPECT_EQ(q7n::cg::imagePixels(image), theirs.data());
    CGImageRelease(image);
    EXPECT_EQ(borrowed.Dealloc(), 0);
    EXPECT_EQ(theirs[0], 0x33);
    EXPECT_EQ(borrowed.image.data, nullptr);
}

} // namespace
