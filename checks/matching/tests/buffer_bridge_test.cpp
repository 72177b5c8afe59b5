/*
 * Checks the conversion of pixels between 16 and 32 bits, the division of rows into bands for
 * parallel tasks, the copying of parts of worlds and buffers, and byte shifts in 16-byte blocks.
 * Two global settings, the vector level and the number of band tasks, are varied through scoped
 * objects that restore them. Plain code and a single task deliver the reference bytes and
 * therefore run first; the other settings must reproduce them exactly. Small pictures with
 * hand-computed values pin down the rounding, the alpha and the clipping.
 */
#include <gtest/gtest.h>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/tests/test_buffers.h"
#include "imaging/pixels/pixels.h"
#include "imaging/vimage/bands_impl.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::FreeOnExit;
using q7n::test::OwnedBuf;
using q7n::test::ScopedValue;

namespace {

struct TaskCount {
    // The member initialiser runs before the constructor body, so saved holds the count from
    // before the change.
    int saved = q7n::vimage::bandTaskCount();
    explicit TaskCount(int n) { q7n::vimage::setBandTaskCount(n); }
    ~TaskCount() { q7n::vimage::setBandTaskCount(saved); }
};

// The vector levels this processor can run.
std::vector<UInt8> levels() {
    // Level 0, the plain code, must stay first: VectorEqualsPlainOnOddWidths takes its reference
    // from it before it compares the others. Levels above what detectSSE reports are left out
    // because the processor could not execute them.
    std::vector<UInt8> l{0};
    if (detectSSE() >= 1) l.push_back(1);
    if (detectSSE() >= 3) l.push_back(3);
    return l;
}

} // namespace

// Going to 32 bits, a 5-bit value is shifted up by three, so 31 becomes 248 and not 255, and alpha
// is 255 whatever bit 15 says. Going back drops the low three bits and leaves bit 15 clear, which
// is why 0x8000 returns as 0.
TEST(PixelConversion, RulesOfBothDirections) {
    struct Case {
        UInt8 hi, lo;
        UInt8 a, r, g, b;
        UInt16 back;
    } cases[] = {
        {0x7F, 0xFF, 255, 248, 248, 248, 0x7FFF}, {0x80, 0x00, 255, 0, 0, 0, 0x0000},
        {0x7C, 0x00, 255, 248, 0, 0, 0x7C00},     {0x03, 0xE0, 255, 0, 248, 0, 0x03E0},
        {0x00, 0x1F, 255, 0, 0, 248, 0x001F},
    };
    for (UInt8 level : levels()) {
        ScopedValue sse(gHasSSE, level);
        for (const Case& c : cases) {
            OwnedBuf s16(1, 1, 2), d32(1, 1, 4), r16(1, 1, 2);
            s16.px(0, 0, 2)[0] = c.hi;
            s16.px(0, 0, 2)[1] = c.lo;
            Rect r{0, 0, 1, 1};
            SSE_vImage16to32(&s16.b, &d32.b, r, r);
            const UInt8* p = d32.px(0, 0);
            EXPECT_EQ(p[0], c.a);
            EXPECT_EQ(p[1], c.r);
            EXPECT_EQ(p[2], c.g);
            EXPECT_EQ(p[3], c.b);
            SSE_vImage32to16(&d32.b, &r16.b, r, r);
            EXPECT_EQ(load16(r16.px(0, 0, 2)), c.back);
        }
        OwnedBuf s32(1, 1, 4), d16(1, 1, 2);
        // Alpha 9 is dropped. Red 7 >> 3 is 0, green 8 >> 3 is 1 and blue 255 >> 3 is 31, so the
        // word is (1 << 5) + 31 = 0x3F; the values are cut, not rounded.
        s32.set(0, 0, 9, 7, 8, 255);
        Rect r{0, 0, 1, 1};
        SSE_vImage32to16(&s32.b, &d16.b, r, r);
        EXPECT_EQ(load16(d16.px(0, 0, 2)), 0x003F) << "red 0, green 1, blue 31";
    }
}

// Unlike the SSE_ conversions, this one stretches 0 to 31 over 0 to 255 with rounding, so 16 gives
// 16 · 255 / 31 = 131.6, hence 132. Bit 15 becomes alpha 0 or 255.
TEST(PixelConversion, FullRange1555) {
    OwnedBuf s(3, 1, 2), d(3, 1, 4);
    const UInt8 words[3][2] = {{0x80, 0x00}, {0x7F, 0xFF}, {0xC2, 0x10}}; // 0xC210: red 16, green 16, blue 16
    for (int x = 0; x < 3; ++x) std::memcpy(s.px(std::size_t(x), 0, 2), words[x], 2);
    ASSERT_EQ(vImageConvert_ARGB1555BEtoARGB8888(&s.b, &d.b), 0);
    const UInt8 want[3][4] = {{255, 0, 0, 0}, {0, 255, 255, 255}, {255, 132, 132, 132}};
    for (int x = 0; x < 3; ++x) EXPECT_EQ(0, std::memcmp(d.px(std::size_t(x), 0), want[x], 4)) << x;
    // A destination of another width than the source is refused with an error code.
    OwnedBuf wrong(2, 1, 4);
    EXPECT_EQ(vImageConvert_ARGB1555BEtoARGB8888(&s.b, &wrong.b), -21774);
}

// Every vector level gives the plain bytes on odd widths, converts exactly the rectangle and leaves
// the pixels right of it and the spare bytes alone.
TEST(PixelConversion, VectorEqualsPlainOnOddWidths) {
    // Odd widths leave a remainder after the vector steps, which the code must finish pixel by
    // pixel with the same result.
    for (int w = 1; w <= 33; w += 2) {
        OwnedBuf src16(w + 3, 4, 2), src32(w + 3, 4, 4);
        src16.random(unsigned(w));
        src32.random(unsigned(w) + 100);
        // Rows 1 to 3 and columns 1 to w. Row 0, column 0 and the two columns on the right stay
        // outside and must keep their filling.
        Rect r{1, 1, 4, short(1 + w)};
        std::vector<std::uint8_t> plain32, plain16;
        for (UInt8 level : levels()) {
            ScopedValue sse(gHasSSE, level);
            OwnedBuf d32(w + 3, 4, 4, 0xAB), d16(w + 3, 4, 2, 0xCD);
            SSE_vImage16to32(&src16.b, &d32.b, r, r);
            SSE_vImage32to16(&src32.b, &d16.b, r, r);
            if (level == 0) {
                plain32 = d32.bytes();
                plain16 = d16.bytes();
                EXPECT_EQ(d32.px(std::size_t(w) + 1, 1)[0], 0xAB) << "right of the rectangle";
                EXPECT_EQ(d16.px(std::size_t(w) + 1, 2, 2)[1], 0xCD);
                EXPECT_EQ(d32.px(0, 2)[3], 0xAB) << "left of the rectangle";
            } else {
                // Comparing all bytes of the buffers covers the surroundings of the rectangle as
                // well as the converted pixels.
                EXPECT_EQ(d32.bytes(), plain32) << "width " << w << " level " << int(level);
                EXPECT_EQ(d16.bytes(), plain16) << "width " << w << " level " << int(level);
            }
        }
    }
}

TEST(PixelConversion, OneTaskAndEightTasksGiveTheSameBytes) {
    // The row counts lie below, at and above the eight tasks; with fewer rows than tasks some
    // bands are empty.
    for (int rows : {1, 3, 7, 8, 9, 61}) {
        OwnedBuf src(37, std::size_t(rows), 2);
        src.random(unsigned(rows));
        Rect r{0, 0, short(rows), 37};
        std::vector<std::uint8_t> one;
        for (int tasks : {1, 8}) {
            TaskCount tc(tasks);
            // The fillings differ from 0, so rows that a band skipped would show up as a
            // difference between the two runs.
            OwnedBuf d(37, std::size_t(rows), 4, 0x11), back(37, std::size_t(rows), 2, 0x22);
            SSE_vImage16to32(&src.b, &d.b, r, r);
            SSE_vImage32to16(&d.b, &back.b, r, r);
            auto all = d.bytes();
            auto b2 = back.bytes();
            all.insert(all.end(), b2.begin(), b2.end());
            // The single task comes first in the list and supplies the reference for the run with
            // eight.
            if (tasks == 1) {
                one = all;
            } else {
                EXPECT_EQ(all, one) << rows << " rows";
            }
        }
    }
}

TEST(Bands, CoverEveryRowOnce) {
    for (int h : {0, 1, 5, 8, 9, 100})
        for (int n : {1, 2, 3, 8}) {
            std::vector<int> hits(std::size_t(h), 0);
            int next = 10;
            for (int i = 0; i < n; ++i) {
                auto b = q7n::vimage::bandOf(10, h, n, i);
                // A band must start where the one before it ended, so there is neither a gap nor
                // an overlap, also when a band is empty.
                EXPECT_EQ(b.top, next);
                next = b.bottom;
                for (int y = b.top; y < b.bottom; ++y) hits[std::size_t(y - 10)]++;
            }
            EXPECT_EQ(next, 10 + h);
            for (int c : hits) EXPECT_EQ(c, 1);
        }
    // For 10 rows and 4 bands, band 1 runs from 10 / 4 = 2 up to but not including 20 / 4 = 5.
    EXPECT_EQ(q7n::vimage::bandOf(0, 10, 4, 1).top, 2); // [i·h/n, (i+1)·h/n)
    EXPECT_EQ(q7n::vimage::bandOf(0, 10, 4, 1).bottom, 5);
}

TEST(WorldConversion, RectangleOfWorldsRoundTrips) {
    // The worlds do not start at 0, 0, so an address computed without subtracting the top left
    // corner of the bounds would miss its pixel.
    Rect bounds{5, 7, 25, 40};
    GWorldPtr w16 = nullptr, w32 = nullptr, back = nullptr;
    ASSERT_EQ(NewGWorld(&w16, 16, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&w32, 32, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&back, 16, &bounds, nullptr, nullptr, 0), noErr);
    PixBases pb;
    newSetPixBaseParam(GetGWorldPixMap(w16), &pb);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            store16(pixAddr(&pb, x, y), UInt16((x * 37 + y * 11) & 0x7FFF));
    Rect r{8, 9, 20, 30};
    SSE_16to32World(w16, w32, r);
    SSE_32to16World(w32, back, r);
    PixBases p32, pbk;
    newSetPixBaseParam(GetGWorldPixMap(w32), &p32);
    newSetPixBaseParam(GetGWorldPixMap(back), &pbk);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            bool in = y >= r.top && y < r.bottom && x >= r.left && x < r.right;
            UInt16 v = load16(pixAddr(&pb, x, y));
            // Nothing is written to back outside r, so its pixels there still have the 0 of the
            // new world.
            EXPECT_EQ(load16(pixAddr(&pbk, x, y)), in ? v : 0) << x << "," << y;
            if (in) {
                // The mask removes the low three bits of each colour, which the world conversion
                // leaves at 0.
                EXPECT_EQ(load32(pixAddr(&p32, x, y)), _16to32(short(v)) & 0xFFF8F8F8);
            }
        }
    // A destination rectangle elsewhere in the world.
    SSE_16to32WorldWorld(w16, w32, Rect{5, 7, 6, 9}, Rect{24, 38, 25, 40});
    // The source is row 5, columns 7 and 8, and the target row 24, columns 38 and 39, so the pixel
    // at (39, 24) comes from (8, 5).
    EXPECT_EQ(load32(pixAddr(&p32, 39, 24)), _16to32(short(load16(pixAddr(&pb, 8, 5)))) & 0xFFF8F8F8);
    DisposeGWorld(w16);
    DisposeGWorld(w32);
    DisposeGWorld(back);
}

TEST(BufferBridge, HeaderAndCopyOfWorlds) {
    Rect bounds{0, 0, 20, 30};
    GWorldPtr w16 = nullptr, w32 = nullptr;
    ASSERT_EQ(NewGWorld(&w16, 16, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&w32, 32, &bounds, nullptr, nullptr, 0), noErr);
    vImage_Buffer h;
    // The header takes its height and width from the rectangle, 15 - 10 and 22 - 10, but its data
    // from the start of the world. Whoever uses it has to add the offset of the corner.
    EXPECT_EQ(GWorld2vImage_Buffer(w32, Rect{10, 10, 15, 22}, &h), GetPixRowBytes(GetGWorldPixMap(w32)));
    EXPECT_EQ(h.data, GetPixBaseAddr(GetGWorldPixMap(w32))) << "the first pixel, not the rectangle's corner";
    EXPECT_EQ(h.height, 5u);
    EXPECT_EQ(h.width, 12u);

    PixBases pb;
    newSetPixBaseParam(GetGWorldPixMap(w16), &pb);
    // Column 3 of row 2 is the top left corner of the rectangle copied below, so this white pixel
    // must come first in the copy.
    store16(pixAddr(&pb, 3, 2), 0x7FFF);
    vImage_Buffer c;
    ASSERT_EQ(CopyWorld2Vimage(w16, Rect{2, 3, 4, 6}, &c), noErr);
    FreeOnExit f{c};
    EXPECT_EQ(c.width, 3u);
    EXPECT_EQ(c.rowBytes, 32u) << "(4 × 3 + 31) & ~15";
    EXPECT_EQ(load32(c.data), 0xFFF8F8F8u);
    EXPECT_EQ(load32(static_cast<UInt8*>(c.data) + 4), 0xFF000000u);
    vImage_Buffer none;
    // An empty rectangle is an error, and data is set to null so that the caller has nothing to
    // free.
    EXPECT_EQ(CopyWorld2Vimage(w16, Rect{2, 2, 2, 6}, &none), paramErr);
    EXPECT_EQ(none.data, nullptr);
    DisposeGWorld(w16);
    DisposeGWorld(w32);
}

TEST(BufferBridge, ClippedCopies) {
    OwnedBuf src(10, 8, 4);
    src.random(3);
    vImage_Buffer d{nullptr, 0, 0, 0};
    EXPECT_FALSE(vimage2vimage(&src.b, &d, Rect{20, 20, 30, 30}));
    EXPECT_EQ(d.data, nullptr) << "nothing allocated";
    // Clipped to the 10 by 8 source, rows -2 to 2 become 0 to 2 and columns 7 to 14 become 7 to 9.
    // The copy starts at the clipped corner, so its first pixel is (7, 0).
    ASSERT_TRUE(vimage2vimage(&src.b, &d, Rect{-2, 7, 3, 15}));
    FreeOnExit f{d};
    EXPECT_EQ(d.height, 3u);
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(0, std::memcmp(d.data, src.px(7, 0), 12));
    // The third row is found through the copy's own rowBytes, which may be larger than the 12
    // bytes of its pixels.
    EXPECT_EQ(0, std::memcmp(static_cast<UInt8*>(d.data) + 2 * d.rowBytes, src.px(7, 2), 12));

    OwnedBuf s16(6, 2, 2);
    s16.tight(2);
    // Red and blue 31 with green 0 become 248, 0 and 248 in the copy, whose first pixel this is.
    store16(s16.px(4, 1, 2), 0x7C1F);
    vImage_Buffer e;
    ASSERT_TRUE(vimage2vimage16to32(&s16.b, &e, Rect{1, 4, 2, 6}));
    FreeOnExit g{e};
    EXPECT_EQ(load32(e.data), 0xFFF800F8u);
    EXPECT_FALSE(vimage2vimage16to32(&s16.b, &e, Rect{2, 0, 2, 6}));
}

TEST(BufferBridge, ByteShifts) {
    struct Case {
        short count;
        bool shifts;
    } cases[] = {{2, true}, {4, true}, {14, true}, {3, false}, {16, false}, {0, false}, {-2, false}};
    for (const Case& c : cases) {
        // The blocks are aligned to 16 bytes, as aligned SSE loads and stores require.
        alignas(16) UInt8 l[16], r[16];
        for (int i = 0; i < 16; ++i) l[i] = r[i] = UInt8(i + 1);
        SSEByteShiftLeft(l, c.count);
        SSEByteShiftRight(r, c.count);
        for (int i = 0; i < 16; ++i) {
            int n = c.shifts ? c.count : 0;
            // Left moves bytes to higher indices and right to lower ones, with zeros moving in.
            // For a count of 4, l[4] is 1 and l[3] is 0, while r[0] is 5 and r[12] is 0.
            EXPECT_EQ(l[i], i - n >= 0 ? i - n + 1 : 0) << c.count;
            EXPECT_EQ(r[i], i + n < 16 ? i + n + 1 : 0) << c.count;
        }
    }
}
