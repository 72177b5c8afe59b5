/*
 * Checks the image records of the buffer layer: how they are created, shared, cut out, converted,
 * halved, read and erased. Most tests write a pattern whose value tells its position, run one
 * operation and compare the bytes with values worked out in the test. Records live in a small
 * owner that disposes of them at scope end, and worlds come from the NoiseWorld helper. The alpha
 * sharing switch, the allocator and the SSE flag are process-wide, so a test that changes one has
 * to put it back before the next test runs.
 */
#include "imaging/iutil/iutil_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;

namespace {

// Owns one record for the length of a scope. It starts zeroed so that disposing of a record that
// was never created finds type 0 and null planes. Copying is forbidden because two owners would
// release the same planes.
struct BufRec {
    BufRec() { std::memset(&r, 0, sizeof r); }
    ~BufRec() { Iutil_DisposeImage(&r); }
    BufRec(const BufRec&) = delete;
    BufRec& operator=(const BufRec&) = delete;
    Iutil_BufferRec* operator->() { return &r; }
    Iutil_BufferRec* get() { return &r; }
    Iutil_BufferRec r;
};

// Address of pixel (x, y). Rows are stepped by rowBytes, which is longer than the pixels need, and
// bytes is the size of one pixel in this buffer: 1 for a byte plane, 2 for 1-5-5-5, 4 for ARGB or
// float.
UInt8* bufAt(const vImage_Buffer& b, int x, int y, int bytes) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * bytes;
}

// Sharing is a process-wide switch: every test that turns it on leaves it off.
struct SharingSwitch {
    SharingSwitch() { Iutil_SetShareAChannel(1); }
    ~SharingSwitch() { Iutil_SetShareAChannel(0); }
};

int gAllocationsLeft = 0;
// Grants as many requests as gAllocationsLeft says and refuses the rest: with 2, the first two
// succeed and the third gets null. A request for 0 bytes is raised to 1 so that null can only mean
// refusal.
void* allocateUntilExhausted(std::size_t bytes) {
    if (gAllocationsLeft-- <= 0) return nullptr;
    return std::calloc(bytes ? bytes : 1, 1);
}

} // namespace

// The expected lengths all fit a row of (width / 16 + 1) * 16 pixels, so at least one spare pixel
// follows each row. Width 15 gives 16 pixels, 16 already gives 32, and 100 gives 112, which is 448
// bytes at 4 bytes each.
TEST(IutilRecords, RowLengthsAndKinds) {
    struct Case {
        std::uint32_t width;
        Iutil_type type;
        std::size_t rowBytes;
    };
    for (const Case& c :
         {Case{15, Iutil_Planer8, 16}, Case{16, Iutil_Planer8, 32}, Case{0, Iutil_Planer8, 16},
          Case{16, Iutil_PlanerF, 128}, Case{100, Iutil_ARGB8888, 448}, Case{15, Iutil_ARGB1555, 32}}) {
        BufRec r;
        ASSERT_EQ(Iutil_CreateImage(r.get(), 3, c.width, c.type), 0);
        EXPECT_EQ(r->type, c.type);
        // All five buffers carry the geometry whatever the kind; only the data pointers tell which
        // of them are in use.
        for (const vImage_Buffer* b : {&r->image, &r->planeA, &r->planeR, &r->planeG, &r->planeB}) {
            EXPECT_EQ(b->rowBytes, c.rowBytes) << c.width << " " << c.type;
            EXPECT_EQ(b->width, c.width);
            EXPECT_EQ(b->height, 3u);
        }
        const bool planar = (c.type & Iutil_PlanerBit) != 0;
        EXPECT_EQ(r->image.data == nullptr, planar);
        EXPECT_EQ(r->planeR.data == nullptr, !planar);
    }
}

TEST(IutilRecords, BadKindsAndFailedAllocations) {
    BufRec r;
    // The fill makes any write visible: a refused kind must return -50, the Toolbox's parameter
    // error, and leave every byte of the record as it was.
    std::memset(r.get(), 0x5A, sizeof(Iutil_BufferRec));
    Iutil_BufferRec copy;
    std::memcpy(&copy, r.get(), sizeof copy);
    for (Iutil_type t : {Iutil_type(0), Iutil_type(3), Iutil_type(0x1000), Iutil_type(0x1005)}) {
        EXPECT_EQ(Iutil_CreateImage(r.get(), 4, 4, t), -50);
        EXPECT_EQ(std::memcmp(r.get(), &copy, sizeof copy), 0);
    }
    // The filled record describes no real image, so its type is cleared before it can be taken for
    // one and its wild pointers released.
    r->type = 0;

    // Every allocation of a planar creation failing in turn: -108, the record empty, nothing
    // leaked (the leak checker sees the rest), with sharing off and on.
    for (UInt8 share : {0, 1}) {
        Iutil_SetShareAChannel(share);
        // A planar image needs four planes, so 0 to 3 granted requests make the first, second,
        // third and fourth allocation fail in turn.
        for (int allowed = 0; allowed < 4; ++allowed) {
            gAllocationsLeft = allowed;
            q7n::iutil::setAllocator(allocateUntilExhausted);
            EXPECT_EQ(Iutil_CreateImage(r.get(), 8, 8, Iutil_PlanerF), -108) << allowed;
            q7n::iutil::setAllocator(nullptr);
            EXPECT_EQ(r->type, 0);
            EXPECT_EQ(r->planeR.data, nullptr);
            // Switching off and on again drops any alpha buffer the layer kept from this round.
            // Otherwise the next round could reuse it, need one request fewer and succeed with
            // three.
            Iutil_SetShareAChannel(0);
            Iutil_SetShareAChannel(share);
        }
        Iutil_SetShareAChannel(0);
    }
    // A size that cannot be expressed is out of memory, not a wrapped-around small block.
    EXPECT_EQ(Iutil_CreateImage(r.get(), 0xFFFFFFFFu, 0xFFFFFFF0u, Iutil_PlanerF), -108);
    EXPECT_EQ(r->type, 0);
}

// With sharing on, a larger planar image replaces the shared buffer; the first image's alpha
// plane stays readable and writable, and each image releases its own reference.
TEST(IutilRecords, SharedAlphaStaysAliveForItsImages) {
    // Declared before the records, so it is destroyed after them and the images give up their
    // references first.
    SharingSwitch on;
    BufRec small, large, smaller;
    // The order of creation matters: 4 x 4 makes the shared buffer, 2 x 2 fits into it, and 64 x
    // 64 does not and forces a new one.
    ASSERT_EQ(Iutil_CreateImage(small.get(), 4, 4, Iutil_Planer8), 0);
    ASSERT_EQ(Iutil_CreateImage(smaller.get(), 2, 2, Iutil_Planer8), 0);
    EXPECT_EQ(smaller->planeA.data, small->planeA.data); // reused
    ASSERT_EQ(Iutil_CreateImage(large.get(), 64, 64, Iutil_Planer8), 0);
    EXPECT_NE(large->planeA.data, small->planeA.data); // replaced
    // The two references are those of small and smaller; the layer itself has moved on to the
    // larger buffer.
    EXPECT_EQ(q7n::iutil::sharedAlphaReferences(small->planeA.data), 2);
    std::memset(small->planeA.data, 7, small->planeA.rowBytes * small->planeA.height);
    EXPECT_EQ(static_cast<UInt8*>(small->planeA.data)[5], 7);
    // Copying between images that share the plane leaves it; copying between the two buffers works.
    EXPECT_EQ(Iutil_CopyvImage(smaller.get(), smaller.get()), 0);

    BufRec f;
    ASSERT_EQ(Iutil_CreateImage(f.get(), 4, 4, Iutil_PlanerF), 0);
    EXPECT_NE(f->planeA.data, small->planeA.data); // one buffer per kind
    // Switching sharing off frees the layer's buffers but not the images' planes.
    Iutil_SetShareAChannel(0);
    // The old value still being there, and the writes that follow, show that the planes outlive
    // the layer's own hold on them.
    EXPECT_EQ(static_cast<UInt8*>(small->planeA.data)[5], 7);
    static_cast<UInt8*>(large->planeA.data)[0] = 1;
    reinterpret_cast<float*>(f->planeA.data)[0] = 1.0f;
}

TEST(IutilRecords, HollowOutWritesOnlyTheOverlap) {
    BufRec src, dst;
    const Rect whole{10, 20, 14, 24};
    ASSERT_EQ(Iutil_CreateImageFromRect(src.get(), &whole, Iutil_ARGB8888), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            UInt8* p = bufAt(src->image, x, y, 4);
            // Red holds the column plus 1 and green the row plus 1, so every pixel is recognisable
            // and none can be mistaken for the zeros of an uncovered one.
            p[0] = 255, p[1] = UInt8(x + 1), p[2] = UInt8(y + 1), p[3] = 9;
        }
    const Rect r{8, 22, 12, 27}; // two rows above, three columns to the right outside
    ASSERT_EQ(Iutil_CreateHollowOutImage(src.get(), dst.get(), &r, nullptr, 0), 0);
    EXPECT_EQ(dst->type, Iutil_ARGB8888);
    EXPECT_EQ(dst->top, 8);
    EXPECT_EQ(dst->left, 22);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const UInt8* p = bufAt(dst->image, x, y, 4);
            // Back to the shared coordinates: pixel (0, 2) of the cut-out is row 10, column 22,
            // which is column 2, row 0 of the source, so red must be 3 and green 1. Only rows 10
            // and 11 with columns 22 and 23 overlap.
            const int sv = 8 + y, sh = 22 + x;
            if (sv >= 10 && sh < 24) {
                EXPECT_EQ(p[1], sh - 20 + 1) << x << "," << y;
                EXPECT_EQ(p[2], sv - 10 + 1) << x << "," << y;
            } else {
                // Alpha is included: uncovered pixels are zero in all four bytes, not opaque
                // black.
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
            }
        }
    // Wholly outside: an empty image of the rectangle, still 0.
    BufRec away;
    const Rect far{100, 100, 102, 103};
    EXPECT_EQ(Iutil_CreateHollowOutImage(src.get(), away.get(), &far, nullptr, 0), 0);
    BufRec none, planar;
    EXPECT_EQ(Iutil_CreateHollowOutImage(none.get(), away.get(), &far, nullptr, 0), -50);
    ASSERT_EQ(Iutil_CreateImage(planar.get(), 2, 2, Iutil_Planer8), 0);
    EXPECT_EQ(Iutil_CreateHollowOutImage(planar.get(), away.get(), &far, nullptr, 0), -50);

    // The pickup procedure keeps only the matching word.
    BufRec pick;
    // The word is read in host order through memcpy, the same way the results are read below. No
    // two source pixels are equal, so only (1, 2) can match, and it comes out as the replacement
    // value while its neighbour becomes 0.
    std::uint32_t word;
    std::memcpy(&word, bufAt(src->image, 1, 2, 4), 4);
    ASSERT_EQ(Iutil_CreateHollowOutPickupImage(src.get(), pick.get(), &whole, word, 0xABCDEFu), 0);
    std::uint32_t got;
    std::memcpy(&got, bufAt(pick->image, 1, 2, 4), 4);
    EXPECT_EQ(got, 0xABCDEFu);
    std::memcpy(&got, bufAt(pick->image, 2, 2, 4), 4);
    EXPECT_EQ(got, 0u);
}

// The 1-5-5-5 channel arithmetic, from a 16-bit world into every kind.
TEST(IutilRecords, ChannelsFrom1555) {
    NoiseWorld w(16, Rect{0, 0, 1, 4});
    const unsigned channels[4] = {31, 16, 15, 1};
    const UInt8 bytes[4] = {255, 132, 123, 8};
    for (int x = 0; x < 4; ++x) {
        const unsigned c = channels[x];
        // The same value goes into red, green and blue and the top bit stays clear; alpha is
        // nevertheless expected to be 255 below. The world stores the word high byte first.
        const unsigned word = c << 10 | c << 5 | c;
        w.at(x, 0)[0] = UInt8(word >> 8);
        w.at(x, 0)[1] = UInt8(word);
    }
    // Through the hollow-out of the world as well as the record conversions.
    BufRec hollow, p8;
    const Rect r{0, 0, 1, 4};
    ASSERT_EQ(Iutil_GWorldToHollowOutvImageCreate(w.w, hollow.get(), &r), 0);
    ASSERT_EQ(Iutil_GWorldTovImageCreate(w.w, p8.get(), Iutil_Planer8), 0);
    for (int x = 0; x < 4; ++x) {
        const UInt8* p = bufAt(hollow->image, x, 0, 4);
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], bytes[x]);
        EXPECT_EQ(p[3], bytes[x]);
        EXPECT_EQ(bufAt(p8->planeG, x, 0, 1)[0], bytes[x]);
        EXPECT_EQ(bufAt(p8->planeA, x, 0, 1)[0], 255);
    }
}

// World -> record -> world through every kind gives the world back (8-bit channels survive the
// byte and float kinds, 1-5-5-5 words every kind).
TEST(IutilRecords, WorldRoundTripsThroughEveryKind) {
    for (short depth : {16, 32})
        for (Iutil_type t : {Iutil_ARGB1555, Iutil_ARGB8888, Iutil_Planer8, Iutil_PlanerF}) {
            if (depth == 32 && t == Iutil_ARGB1555) continue; // narrows by design
            NoiseWorld src(depth, Rect{3, 4, 12, 21}, 21);
            // Noise would put random values into alpha; the round trip is only claimed for opaque
            // pixels.
            if (depth == 32)
                for (int v = 3; v < 12; ++v)
                    for (int h = 4; h < 21; ++h) src.at(h, v)[0] = 255;
            BufRec rec;
            ASSERT_EQ(Iutil_GWorldTovImageCreate(src.w, rec.get(), t), 0);
            EXPECT_EQ(rec->top, 3);
            EXPECT_EQ(rec->left, 4);
            GWorldPtr out = nullptr;
            ASSERT_EQ(Iutil_vImageToGWorld(rec.get(), &out, depth), 0);
            EXPECT_EQ((**GetGWorldPixMap(out)).bounds.left, 4);
            // A world of the same bounds and depth receives the result so that both sides are read
            // by the same helper. The block copy of 9 rows relies on the two worlds having equal
            // row lengths.
            NoiseWorld back(depth, Rect{3, 4, 12, 21});
            std::memcpy((**back.pm()).baseAddr, (**GetGWorldPixMap(out)).baseAddr,
                        std::size_t(back.rowBytes()) * 9);
            EXPECT_EQ(back.pixels(), src.pixels()) << depth << " " << t;
            DisposeGWorld(out);
        }
    // A pixel map smaller than the record is refused rather than written past.
    BufRec big;
    ASSERT_EQ(Iutil_CreateImage(big.get(), 20, 20, Iutil_ARGB8888), 0);
    NoiseWorld small(32, Rect{0, 0, 10, 10});
    // The bytes are kept from before the call, so a refusal that had already written part of the
    // picture would show.
    const auto before = small.bytes();
    EXPECT_EQ(Iutil_vImageToPixMap(big.get(), small.pm()), -50);
    EXPECT_EQ(small.bytes(), before);
    EXPECT_EQ(Iutil_PixMapTovImage(small.pm(), big.get()), -50);
    // The pointer already holds the 10 x 10 world on entry; both calls must be refused and the
    // helper still owns that world.
    GWorldPtr wrong = small.w;
    EXPECT_EQ(Iutil_vImageToGWorld(big.get(), &wrong, 32), -50);
    EXPECT_EQ(Iutil_vImageToGWorld(big.get(), &wrong, 8), -50);
}

TEST(IutilRecords, RecordConversions) {
    BufRec argb, pf, p8, w1555;
    ASSERT_EQ(Iutil_CreateImage(argb.get(), 2, 3, Iutil_ARGB8888), 0);
    ASSERT_EQ(Iutil_CreateImage(pf.get(), 2, 3, Iutil_PlanerF), 0);
    for (int i = 0; i < 6; ++i) {
        UInt8* p = bufAt(argb->image, i % 3, i / 3, 4);
        // Pixel 5, at column 2 of row 1, gets red 200, green 250 and blue 5; the checks below
        // follow it through the float, byte and 1-5-5-5 kinds.
        p[0] = 255, p[1] = UInt8(i * 40), p[2] = UInt8(255 - i), p[3] = UInt8(i);
    }
    ASSERT_EQ(Iutil_CopyvImage(argb.get(), pf.get()), 0);
    for (int i = 0; i < 6; ++i) {
        const UInt8* p = bufAt(argb->image, i % 3, i / 3, 4);
        EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(bufAt(pf->planeR, i % 3, i / 3, 4)), p[1] / 255.0f);
        EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(bufAt(pf->planeB, i % 3, i / 3, 4)), p[3] / 255.0f);
    }
    ASSERT_EQ(Iutil_CreateImage(p8.get(), 2, 3, Iutil_Planer8), 0);
    ASSERT_EQ(Iutil_CopyvImage(pf.get(), p8.get()), 0);
    EXPECT_EQ(bufAt(p8->planeR, 2, 1, 1)[0], 200);
    ASSERT_EQ(Iutil_CreateImage(w1555.get(), 2, 3, Iutil_ARGB1555), 0);
    ASSERT_EQ(Iutil_CopyvImage(pf.get(), w1555.get()), 0);
    const UInt8* word = bufAt(w1555->image, 2, 1, 2);
    // Each channel loses its low three bits: 200 becomes 25, 250 becomes 31 and 5 becomes 0. The
    // top bit is expected clear although alpha was 255.
    EXPECT_EQ(unsigned(word[0] << 8 | word[1]), (200u >> 3) << 10 | (250u >> 3) << 5 | (5u >> 3));
    BufRec other;
    // 3 x 2 has as many pixels as 2 x 3, so this shows that height and width are compared, not the
    // pixel count.
    ASSERT_EQ(Iutil_CreateImage(other.get(), 3, 2, Iutil_Planer8), 0);
    EXPECT_EQ(Iutil_CopyvImage(argb.get(), other.get()), -50);
    EXPECT_EQ(Iutil_CopyvImage(nullptr, other.get()), -50);
}

TEST(IutilRecords, HalvingErasingAndReading) {
    BufRec src, half;
    // The odd size makes the halving drop the last row and column: 5 x 5 becomes 2 x 2.
    ASSERT_EQ(Iutil_CreateImage(src.get(), 5, 5, Iutil_Planer8), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) bufAt(src->planeG, x, y, 1)[0] = UInt8(x * 10 + y * 3 + (x & 1));
    ASSERT_EQ(Iutil_ReduceImage(src.get(), half.get()), 0);
    EXPECT_EQ(half->planeG.width, 2u);
    EXPECT_EQ(half->planeG.height, 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            int sum = 0;
            // k walks the 2 x 2 block under one result pixel. The first block holds 0, 11, 3 and
            // 14, which add up to 28 and give 7.
            for (int k = 0; k < 4; ++k) sum += bufAt(src->planeG, 2 * x + k % 2, 2 * y + k / 2, 1)[0];
            EXPECT_EQ(bufAt(half->planeG, x, y, 1)[0], sum >> 2);
        }
    BufRec interleaved;
    ASSERT_EQ(Iutil_CreateImage(interleaved.get(), 4, 4, Iutil_ARGB8888), 0);
    BufRec unused;
    EXPECT_EQ(Iutil_ReduceImage(interleaved.get(), unused.get()), -50);

    // Pickup moves the point by the origin and returns 0 outside.
    bufAt(src->planeR, 1, 2, 1)[0] = 0x11;
    bufAt(src->planeG, 1, 2, 1)[0] = 0x22;
    bufAt(src->planeB, 1, 2, 1)[0] = 0x33;
    // The planes are packed as red, green, blue below a zero top byte; alpha is not part of the
    // value.
    EXPECT_EQ(Iutil_PickupValue32(src.get(), 1, 2), 0x112233u);
    // A Point lists v first, so these lie one row above, one column past the right edge, one row
    // below and one column to the left: the nearest misses on each side.
    for (Point p : {Point{-1, 0}, Point{0, 5}, Point{5, 0}, Point{0, -1}})
        EXPECT_EQ(Iutil_PickupValue32(src.get(), p.h, p.v), 0u);

    // Erase: red, green, blue zeroed inside the rectangle, a rectangle past the edge trimmed.
    Iutil_Fill(src.get(), 0xFF);
    // Rows and columns 3 and 4 are all that is left of the rectangle in a 5 x 5 image, so (4, 4)
    // is erased and (2, 4) keeps its fill.
    Iutil_EraseRect(src.get(), Rect{3, 3, 9, 9});
    EXPECT_EQ(bufAt(src->planeB, 4, 4, 1)[0], 0);
    EXPECT_EQ(bufAt(src->planeB, 2, 4, 1)[0], 0xFF);
    Iutil_Clear(src.get());
    EXPECT_EQ(bufAt(src->planeR, 0, 0, 1)[0], 0);

    // Worlds: big-endian words as numbers, 0 outside.
    NoiseWorld w32(32, Rect{0, 0, 2, 2}), w16(16, Rect{0, 0, 2, 2});
    const UInt8 px[4] = {0x80, 1, 2, 3};
    std::memcpy(w32.at(1, 1), px, 4);
    // Unlike the record's pickup, the world's value keeps the first byte, here 0x80, at the top.
    EXPECT_EQ(PickupGWorldValue32(w32.w, 1, 1), 0x80010203u);
    EXPECT_EQ(PickupGWorldValue32(w32.w, 2, 1), 0u);
    w16.at(0, 1)[0] = 0x12, w16.at(0, 1)[1] = 0x34;
    EXPECT_EQ(PickupGWorldValue16(w16.w, 0, 1), 0x1234u);
    // A world of the wrong depth reads as 0, the same answer as a point outside.
    EXPECT_EQ(PickupGWorldValue16(w32.w, 0, 1), 0u);

    // The byte swap turns each pixel's bytes round and back.
    BufRec swap;
    ASSERT_EQ(Iutil_CreateImage(swap.get(), 1, 1, Iutil_ARGB8888), 0);
    std::memcpy(swap->image.data, px, 4);
    Iutil_HostToBig(swap.get());
    // The bytes 80 01 02 03 become 03 02 01 80; the second call reverses them again, so the pair
    // must restore the original.
    EXPECT_EQ(static_cast<UInt8*>(swap->image.data)[0], 3);
    Iutil_BigToHost(swap.get());
    EXPECT_EQ(std::memcmp(swap->image.data, px, 4), 0);
    EXPECT_TRUE(Iutil_IsOS104orLater());

    // The rectangle is not initialised here, so the zero has to be written by the call itself,
    // even for a null record.
    Rect r;
    Iutil_GetRect(nullptr, &r);
    EXPECT_EQ(r.bottom, 0);
}

// The vector widening gives the plain loop's bytes for every word, at every row length.
TEST(IutilRecords, VectorWideningMatchesPlain) {
    const Rect whole{0, 0, 128, 256}; // every 15-bit word once, spare bit clear and set
    NoiseWorld w(16, whole);
    for (int v = 0; v < 128; ++v)
        for (int h = 0; h < 256; ++h) {
            const unsigned word = unsigned(v * 256 + h) * 2 + unsigned(v & 1);
            w.at(h, v)[0] = UInt8(word >> 8);
            w.at(h, v)[1] = UInt8(word);
        }
    // An SSE register holds eight 16-bit pixels: 256 fills whole registers, 255 and 9 leave a
    // remainder, and 7 and 1 never fill one, so the handling of row ends is covered too.
    for (short width : {256, 255, 9, 7, 1}) {
        const Rect r{0, 0, 128, width};
        BufRec plain, vec;
        {
            // Both cut-outs use the same world and rectangle and differ only in this flag, so any
            // difference in the bytes comes from the choice of loop.
            q7n::test::ScopedValue<UInt8> sse(gHasSSE, 0);
            ASSERT_EQ(Iutil_GWorldToHollowOutvImageCreate(w.w, plain.get(), &r), 0);
        }
        {
            q7n::test::ScopedValue<UInt8> sse(gHasSSE, 1);
            ASSERT_EQ(Iutil_GWorldToHollowOutvImageCreate(w.w, vec.get(), &r), 0);
        }
        for (int y = 0; y < 128; ++y)
            ASSERT_EQ(
                std::memcmp(bufAt(plain->image, 0, y, 4), bufAt(vec->image, 0, y, 4), std::size_t(width) * 4),
                0)
                << width << " row " << y;
    }
}
