/*
 * Checks the copies between image worlds: the live frame into the view, whole-world copies and
 * swaps, half turns, depth changes, buffers and clipped bitmap copies. Worlds are filled with
 * repeatable noise, and two that start from the same number are equal, so comparing all their
 * bytes after two ways of copying also exposes stray writes. The live copy takes its worlds and
 * zoom from globals, which LiveWorlds sets and clears. PoolOf chooses between one thread and
 * several tasks, and ScopedValue switches the SSE flag for a scope.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/pixels/tests/noise_world.h"
#include "imaging/tasks/world_copies.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "tests/support/pool_guard.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;
using q7n::test::PoolOf;
using q7n::test::ScopedValue;

namespace {

// Points the live-copy globals at a test's worlds without owning them. Declare it after those
// worlds: it is then destroyed first, and the globals are cleared before the worlds go away.
struct LiveWorlds {
    LiveWorlds(GWorldPtr frame, GWorldPtr view, SInt16 zoom) {
        gVDWorld = frame;
        gWorld = view;
        gNowDZoom2 = zoom;
    }
    ~LiveWorlds() {
        gVDWorld = gWorld = nullptr;
        gNowDZoom2 = -1;
        gZoomRect = Rect{0, 0, 0, 0};
    }
};

// The half-scale copy: view pixel (x, y) is frame pixel (2x, 2y) from the frame's top-left.
TEST(WorldCopiesLive, HalfScaleTakesEverySecondPixel) {
    for (short depth : {16, 32})
        for (UInt8 sse : {0, 1}) {
            ScopedValue flag(gHasSSE, sse);
            // The view has 41 columns, an odd count that leaves single pixels over after any step
            // of an even number of pixels. Its last column, 40, reads frame column 80.
            NoiseWorld frame(depth, Rect{0, 0, 41, 83}, 5), view(depth, Rect{0, 0, 20, 41}, 6);
            LiveWorlds live(frame.w, view.w, -1);
            EXPECT_EQ(VDWorld2World(), -1);
            int bpp = depth / 8;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 41; ++x)
                    ASSERT_EQ(std::memcmp(view.at(x, y), frame.at(2 * x, 2 * y), std::size_t(bpp)), 0)
                        << depth << " sse " << int(sse) << " " << x << "," << y;
        }
}

// A frame smaller than twice the view fills only the part of the view it covers.
TEST(WorldCopiesLive, ViewLargerThanTheFrameIsWrittenOnlyWhereCovered) {
    NoiseWorld frame(32, Rect{0, 0, 9, 9}, 1), view(32, Rect{0, 0, 10, 10}, 2);
    auto before = view.bytes();
    LiveWorlds live(frame.w, view.w, 0);
    VDWorld2World();
    // Nine frame columns cover five view columns, as view column 4 reads frame column 8, the last
    // one. Halving 9 and rounding down would lose it.
    EXPECT_EQ(std::memcmp(view.at(4, 4), frame.at(8, 8), 4), 0);
    EXPECT_EQ(std::memcmp(view.at(5, 0), before.data() + 5 * 4, 4), 0); // column 5 would read column 10
    // Row 5 would need frame row 10, so all 40 bytes of its ten pixels must keep their noise.
    EXPECT_EQ(std::memcmp(view.row(5), before.data() + 5 * view.rowBytes(), 40), 0);
}

TEST(WorldCopiesLive, OneToOneCropFromTheZoomOrigin) {
    NoiseWorld frame(32, Rect{0, 0, 50, 60}, 7), view(32, Rect{0, 0, 10, 12}, 8);
    LiveWorlds live(frame.w, view.w, 1);
    // Rect lists top, left, bottom, right, so the crop starts at column 30, row 20, and has the
    // view's 10 rows and 12 columns.
    gZoomRect = Rect{20, 30, 30, 42};
    EXPECT_EQ(VDWorld2World(), 1);
    for (int y = 0; y < 10; ++y) ASSERT_EQ(std::memcmp(view.row(y), frame.at(30, 20 + y), 12 * 4), 0);
    // The centred form always copies at half scale and keeps the zoom state.
    VDWorld2WorldToCenter();
    EXPECT_EQ(gNowDZoom2, 1);
    EXPECT_EQ(std::memcmp(view.at(3, 2), frame.at(6, 4), 4), 0);
}

TEST(WorldCopiesLive, PooledCopyEqualsOneThread) {
    for (short depth : {16, 32}) {
        NoiseWorld frame(depth, Rect{0, 0, 97, 130}, 11), single(depth, Rect{0, 0, 48, 65}, 1),
            pooled(depth, Rect{0, 0, 48, 65}, 1);
        {
            PoolOf none(1);
            VDWorld2World(frame.w, single.w);
        }
        for (int tasks : {2, 3, 4, 8}) {
            PoolOf pool(tasks);
            // Restores the noise that single started from; otherwise the result of the previous
            // task count would still be there and could hide rows that were not copied.
            pooled.fill(1);
            VDWorld2World(frame.w, pooled.w);
            EXPECT_EQ(single.bytes(), pooled.bytes()) << depth << " on " << tasks;
        }
    }
}

TEST(WorldCopiesLive, NothingWhenFrameIsTheView) {
    NoiseWorld w(32, Rect{0, 0, 4, 4});
    auto before = w.bytes();
    // A half-scale copy would put pixel (2, 0) into (1, 0), so unchanged bytes show that nothing
    // was copied.
    LiveWorlds live(w.w, w.w, -1);
    VDWorld2World();
    EXPECT_EQ(w.bytes(), before);
}

TEST(WorldCopiesLive, RowKernelsMatchTheirPlainTwins) {
    std::vector<UInt8> src(4 * 2 * 64 + 16);
    // Since 7 is odd, 256 bytes in a row all differ, so a pixel taken from the wrong place is
    // noticed.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = UInt8(i * 7 + 3);
    for (long count = 1; count <= 40; ++count) {
        // The 0xEE filling reaches past the longest row of 160 bytes, so a kernel writing beyond
        // count pixels makes the buffers differ. Running every count from 1 to 40 covers the
        // different row ends.
        std::vector<UInt8> a(4 * 64 + 8, 0xEE), b = a;
        SSE_VDWorld2WorldLoop16x2(src.data(), a.data(), count);
        // Keeps the first two bytes of every four, that is pixels 0, 2, 4 and so on of a 16-bit
        // row.
        for (long x = 0; x < count; ++x) std::memcpy(b.data() + 2 * x, src.data() + 4 * x, 2);
        ASSERT_EQ(a, b) << "16x2 " << count;
        std::fill(a.begin(), a.end(), 0xEE);
        b = a;
        SSE_VDWorld2WorldLoop32x2(src.data(), a.data(), count);
        for (long x = 0; x < count; ++x) std::memcpy(b.data() + 4 * x, src.data() + 8 * x, 4);
        ASSERT_EQ(a, b) << "32x2 " << count;
    }
}

TEST(WorldCopies, PooledCopyAndSwapEqualOneThread) {
    for (short depth : {16, 32}) {
        NoiseWorld a(depth, Rect{0, 0, 37, 29}, 2), single(depth, Rect{0, 0, 37, 29}, 3),
            pooled(depth, Rect{0, 0, 37, 29}, 3);
        {
            PoolOf none(1);
            CopyWorld(a.w, single.w);
        }
        {
            PoolOf pool(4);
            CopyWorld(a.w, pooled.w);
        }
        EXPECT_EQ(single.bytes(), pooled.bytes());
        NoiseWorld x(depth, Rect{0, 0, 37, 29}, 9), y(depth, Rect{0, 0, 37, 29}, 10);
        auto bx = x.pixels(), by = y.pixels();
        PoolOf pool(3);
        SwapWorld(x.w, y.w);
        EXPECT_EQ(x.pixels(), by);
        EXPECT_EQ(y.pixels(), bx);
    }
}

// A smaller destination gets the source's top rows, pooled or not, and nothing outside it.
TEST(WorldCopies, CopyIntoASmallerWorldStaysInside) {
    // Only 17 rows fit. Bands cut from the source's 40 rows would send tasks 2 and 3 to rows 20 to
    // 39, below the end of the destination.
    NoiseWorld a(32, Rect{0, 0, 40, 20}, 2), b1(32, Rect{0, 0, 17, 11}, 3), b2(32, Rect{0, 0, 17, 11}, 3);
    {
        PoolOf none(1);
        CopyWorld(a.w, b1.w);
    }
    PoolOf pool(4);
    CopyWorld(a.w, b2.w);
    EXPECT_EQ(b1.bytes(), b2.bytes());
    for (int y = 0; y < 17; ++y) ASSERT_EQ(std::memcmp(b2.row(y), a.row(y), 11 * 4), 0);
}

TEST(WorldCopies, VecCopyNarrows32To16) {
    NoiseWorld a(32, Rect{0, 0, 3, 9}), b(16, Rect{0, 0, 3, 9});
    UInt8* p = a.at(2, 1);
    p[1] = 0xFF;
    p[2] = 0x0F;
    p[3] = 0x80;
    for (UInt8 sse : {0, 1}) {
        ScopedValue flag(gHasSSE, sse);
        VecCopyWorld(a.w, b.w);
        // Each channel drops its low three bits: 0xFF gives 31, 0x0F gives 1 and 0x80 gives 16.
        // Rounding to nearest would turn 0x0F into 2. The noise in the first byte must not reach
        // the result, whose top bit is 0.
        EXPECT_EQ(load16(b.at(2, 1)), (31 << 10) | (1 << 5) | 16);
    }
}

TEST(WorldCopies, HalfTurnOfTwoPixels) {
    NoiseWorld a(32, Rect{0, 0, 1, 2}), b(32, Rect{0, 0, 1, 2});
    store32(a.at(0, 0), 0xAA000001);
    store32(a.at(1, 0), 0xBB000002);
    CopyWorld180(a.w, b.w, Rect{0, 0, 1, 2}, Rect{0, 0, 1, 2});
    EXPECT_EQ(load32(b.at(0, 0)), 0xBB000002u);
    EXPECT_EQ(load32(b.at(1, 0)), 0xAA000001u);
    // A destination that would reach outside the world is refused.
    auto before = b.bytes();
    // Columns 1 to 2 of a world two pixels wide: the copy is dropped as a whole, not clipped to
    // column 1.
    CopyWorld180(a.w, b.w, Rect{0, 0, 1, 2}, Rect{0, 1, 1, 3});
    EXPECT_EQ(b.bytes(), before);
}

TEST(WorldCopies, ScaleReductionTakesEvenRowsAndColumns) {
    NoiseWorld a(16, Rect{0, 0, 480, 640}, 4), b(16, Rect{0, 0, 240, 320}, 5);
    Rect rs{0, 0, 480, 640}, rd{0, 0, 240, 320};
    CopyBitsScale(a.pm(), b.pm(), &rs, &rd, srcCopy, nullptr);
    // The row step of 7 visits both odd and even destination rows, and the column step of 5 does
    // the same for columns.
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5) ASSERT_EQ(load16(b.at(x, y)), load16(a.at(2 * x, 2 * y)));
}

TEST(WorldCopies, PlainRowCopyOf16BitMaps) {
    NoiseWorld a(16, Rect{0, 0, 8, 8}, 1), b(16, Rect{0, 0, 8, 8}, 2);
    Rect rs{1, 2, 5, 7}, rd{3, 0, 7, 5};
    auto before = b.bytes();
    myCopyBits(a.pm(), b.pm(), &rs, &rd, srcCopy, nullptr);
    // Five columns of 16 bits make 10 bytes; source row 1 from column 2 lands in row 3 from column
    // 0.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(b.at(0, 3 + y), a.at(2, 1 + y), 10), 0);
    EXPECT_EQ(std::memcmp(b.row(0), before.data(), std::size_t(b.rowBytes()) * 3), 0);
}

TEST(WorldCopies, SixteenTo32RoundsToNearest) {
    NoiseWorld a(16, Rect{0, 0, 1, 3}), b(32, Rect{0, 0, 1, 3});
    store16(a.at(0, 0), 0x7FFF);
    store16(a.at(1, 0), UInt16(3 << 10 | 7 << 5 | 24));
    store16(a.at(2, 0), 28);
    CopyGWorld16To32(a.w, b.w);
    EXPECT_EQ(load32(b.at(0, 0)), 0xFFFFFFFFu);
    // Channels are scaled by 255 / 31: 3 gives 24.7 and so 25, 7 gives 57.6 and so 58, 24 gives
    // 197.4 and so 197.
    EXPECT_EQ(load32(b.at(1, 0)), 0xFF000000u | 25u << 16 | 58u << 8 | 197u);
    // 28 * 255 / 31 is 230.3. Filling the low bits by repeating the high ones would give 231, so
    // this value tells the two methods apart.
    EXPECT_EQ(b.at(2, 0)[3], 230);
}

TEST(WorldCopies, BufferRoundTrip) {
    NoiseWorld a(32, Rect{0, 0, 5, 10}, 3);
    vImage_Buffer buf;
    GWorld2vImage(a.w, &buf);
    ASSERT_NE(buf.data, nullptr);
    // Ten pixels need 40 bytes but the buffer's rows are 64 apart, so rows are addressed by each
    // side's own row length and only the 40 pixel bytes are compared.
    EXPECT_EQ(buf.rowBytes, 64u);
    GWorldPtr back = vImage2GWorld(&buf);
    ASSERT_NE(back, nullptr);
    PixMapHandle pm = GetGWorldPixMap(back);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm), a.row(y), 40), 0);
    // The caller frees both results: the world first, then the buffer's memory with DisposePtr.
    DisposeGWorld(back);
    DisposePtr(static_cast<Ptr>(buf.data));
    EXPECT_EQ(vImage2GWorld(nullptr), nullptr);
}

TEST(WorldCopies, WholeMemoryCopyOfEqualWorlds) {
    NoiseWorld a(16, Rect{0, 0, 6, 7}, 1), b(16, Rect{0, 0, 6, 7}, 2);
    CopyGWorld(a.w, b.w);
    EXPECT_EQ(a.bytes(), b.bytes());
}

} // namespace

namespace {

// Passes a colour map where QuickDraw's interface asks for a BitMap. The pointer is borrowed and
// must not be used after w is gone.
const BitMap* bitsOf(const NoiseWorld& w) {
    return reinterpret_cast<const BitMap*>(*w.pm());
}

// A source sticking out on the left is clipped alone; the copy emulation then scales it into the
// whole destination.
TEST(WorldCopies, SourceOutsideTheMapIsClippedAlone) {
    NoiseWorld a(16, Rect{0, 0, 8, 8}, 1), b1(16, Rect{0, 0, 8, 8}, 2), b2(16, Rect{0, 0, 8, 8}, 2);
    Rect rs{0, -4, 4, 4}, rd{0, 0, 4, 8};
    myCopyBits(a.pm(), b1.pm(), &rs, &rd, srcCopy, nullptr);
    // Cutting the source to columns 0 to 4 leaves 4 columns for a destination of 8, so the picture
    // is stretched to double width. Clipping both sides would instead fill just columns 4 to 8 at
    // the original size.
    Rect clipped{0, 0, 4, 4};
    QDCopyBits(bitsOf(a), bitsOf(b2), &clipped, &rd, srcCopy, nullptr);
    EXPECT_EQ(b1.bytes(), b2.bytes());
}

TEST(WorldCopies, PooledQuickDrawCopyEqualsOneCall) {
    for (short depth : {16, 32}) {
        NoiseWorld a(depth, Rect{0, 0, 30, 20}, 1), b1(32, Rect{0, 0, 30, 20}, 2),
            b2(32, Rect{0, 0, 30, 20}, 2);
        // Both rectangles have 28 rows and 16 columns, so nothing is scaled and the bands pair up:
        // task 1 copies source rows 8 to 14 into rows 7 to 13. At depth 16 the copy also widens
        // the pixels to 32 bits.
        Rect rs{1, 2, 29, 18}, rd{0, 0, 28, 16};
        {
            PoolOf none(1);
            MPCopyBits(bitsOf(a), bitsOf(b1), &rs, &rd, srcCopy, nullptr);
        }
        PoolOf pool(4);
        MPCopyBits(bitsOf(a), bitsOf(b2), &rs, &rd, srcCopy, nullptr);
        EXPECT_EQ(b1.bytes(), b2.bytes()) << depth;
    }
}

} // namespace
