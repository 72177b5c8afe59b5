// Quarter, half and any-angle turns of pixel maps and worlds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "model/objects/tests/store_fixture.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/fixed_point.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/system/hooks.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

// A pixel map of any depth over its own noise-filled block (offscreen worlds have no 8-bit form).
struct PtMap {
    // Rows are padded up to a multiple of 16 bytes: 70 pixels at depth 8 give (70 + 15) & ~15 =
    // 80. The block must get its full size before baseAddr is taken, because a later resize could
    // move it. The same seed gives the same noise.
    PtMap(short depth, Rect bounds, unsigned seed) {
        const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        rowBytes = (width * depth / 8 + 15) & ~15;
        bytes.resize(std::size_t(rowBytes) * std::size_t(height));
        std::mt19937 rng(seed);
        for (UInt8& b : bytes) b = UInt8(rng());
        pm.baseAddr = reinterpret_cast<Ptr>(bytes.data());
        pm.rowBytes = rowBytes;
        pm.bounds = bounds;
        pm.pixelSize = depth;
    }
    // baseAddr points into bytes and ptr points at pm, both inside this object. A copy would still
    // refer to the first object's pixels, so copying is ruled out.
    PtMap(const PtMap&) = delete;
    PtMap& operator=(const PtMap&) = delete;
    // A handle is a pointer to a pointer, so this returns the address of the ptr member. It is
    // valid only while the PtMap lives.
    PixMapHandle map() { return &ptr; }
    // Returns a copy of the pixel's bytes, so a value read before a turn stays as it was. Needs a
    // depth of at least 8, since pixelSize / 8 is the byte count.
    std::vector<UInt8> px(int h, int v) {
        const UInt8* p = pixelAddress(map(), h, v);
        return {p, p + pm.pixelSize / 8};
    }
    // Gathers the pixels row by row without the row padding, so areas of maps with different row
    // lengths can be compared directly.
    std::vector<UInt8> area(const Rect& r) {
        std::vector<UInt8> out;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) {
                auto p = px(h, v);
                out.insert(out.end(), p.begin(), p.end());
            }
        return out;
    }

    std::vector<UInt8> bytes;
    int rowBytes = 0;
    PixMap pm{};
    PixMap* ptr = &pm;
};

// Makes a noise-filled world for depth 16 or 32, which the caller must dispose of or hand on.
// Equal depth, bounds and seed give equal pixels, and tests that compare two worlds rely on this.
GWorldPtr ptWorld(short depth, Rect bounds, unsigned seed) {
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = bounds.top; v < bounds.bottom; ++v)
        for (int h = bounds.left; h < bounds.right; ++h)
            for (int b = 0; b < depth / 8; ++b) pixelAddress(pm, h, v)[b] = UInt8(rng());
    // The toolbox copy makes alpha opaque and clears the 16-bit spare bit; noise that already has
    // them survives a plain copy unchanged.
    for (int v = bounds.top; v < bounds.bottom; ++v)
        for (int h = bounds.left; h < bounds.right; ++h)
            pixelAddress(pm, h, v)[0] = depth == 32 ? 255 : pixelAddress(pm, h, v)[0] & 0x7F;
    return w;
}

// Takes whole row slices without padding, so pixel (x, y) of a full-width copy starts at (y *
// width + x) * bytes per pixel. The second address is one past the row's last wanted pixel and is
// not read.
std::vector<UInt8> worldArea(GWorldPtr w, const Rect& r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const int bpp = (**pm).pixelSize / 8;
    std::vector<UInt8> out;
    for (int v = r.top; v < r.bottom; ++v)
        out.insert(out.end(), pixelAddress(pm, r.left, v), pixelAddress(pm, r.right, v));
    (void)bpp;
    return out;
}

struct Shape {
    short depth;
    Rect sr; // inside a map of its own
};
const Shape ptShapes[] = {
    {8, {3, 5, 40, 70}}, {16, {3, 5, 40, 70}}, {32, {3, 5, 40, 70}}, {32, {0, 0, 1, 1}},
    {16, {0, 0, 1, 33}}, {8, {2, 1, 35, 2}},   {32, {0, 0, 65, 97}}, // over tile edges
};

// The target rectangle of a quarter turn: width and height swap and the corner is given. {3, 5,
// 40, 70} is 65 wide and 37 high, so with top 4 and left 6 it becomes {4, 6, 69, 43}.
Rect ptExchanged(const Rect& sr, short top, short left) {
    return Rect{top, left, short(top + sr.right - sr.left), short(left + sr.bottom - sr.top)};
}

TEST(PixTurns, QuarterTurnsBackAndFourTimesAreIdentities) {
    for (const Shape& c : ptShapes) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << c.sr.right - c.sr.left);
        const Rect big{0, 0, 120, 120};
        PtMap a(c.depth, big, 1), b(c.depth, big, 2);
        const auto before = a.area(c.sr);
        const Rect dr = ptExchanged(c.sr, 4, 6);
        turnCCW90Pix(a.map(), b.map(), &c.sr, &dr);
        // The source is wiped before turning back. Otherwise a turn that wrote nothing would leave
        // the old pixels in place and the comparison would still succeed.
        std::memset(a.bytes.data(), 0, a.bytes.size());
        turnCW90Pix(b.map(), a.map(), &dr, &c.sr);
        EXPECT_EQ(a.area(c.sr), before);
        // Four counter-clockwise turns through two maps.
        Rect r1 = dr;
        // Each turn reads what the one before wrote, with the two rectangles changing roles, so
        // the order matters. After two turns a holds the half-turned picture, and only the fourth
        // brings the noise back to its first position.
        turnCCW90Pix(a.map(), b.map(), &c.sr, &r1);
        turnCCW90Pix(b.map(), a.map(), &r1, &c.sr);
        turnCCW90Pix(a.map(), b.map(), &c.sr, &r1);
        turnCCW90Pix(b.map(), a.map(), &r1, &c.sr);
        EXPECT_EQ(a.area(c.sr), before);
    }
}

TEST(PixTurns, QuarterTurnsFollowTheirOwnDirections) {
    // A map 4 wide and 3 high, turned into one 3 wide and 4 high. Turning there and back would
    // also succeed if both functions had their directions swapped, so here each is checked by
    // itself.
    PtMap s(32, {0, 0, 3, 4}, 7), t(32, {0, 0, 4, 3}, 8);
    const Rect sr{0, 0, 3, 4}, dr{0, 0, 4, 3};
    turnCCW90Pix(s.map(), t.map(), &sr, &dr);
    // Top row read left to right becomes the left column read upwards.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.px(0, 3 - x), s.px(x, 0)) << x;
    turnCW90Pix(s.map(), t.map(), &sr, &dr);
    // Top row becomes the right column read downwards.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.px(2, x), s.px(x, 0)) << x;
}

// Every pixel of a quarter turn lands where its direction puts it, with vector blocks and with the
// plain pixel loop, over areas that end inside a tile and inside a block, off the maps' corners,
// and with the target's pixels outside the turned area left as they were.
TEST(PixTurns, QuarterTurnsPutEveryPixelInItsPlaceWithAndWithoutVectors) {
    const Rect areas[] = {{0, 0, 4, 4}, {1, 2, 70, 35}, {3, 5, 40, 70}, {0, 0, 65, 97}, {7, 3, 9, 100}};
    // Read before the loop overrides gHasSSE. The first pass keeps the value found here and the
    // second forces zero. Where the flag is already zero, both passes take the plain loop.
    const UInt8 vector = gHasSSE;
    for (UInt8 sse : {vector, UInt8(0)})
        for (short depth : {short(32), short(16), short(8)})
            for (const Rect& sr : areas)
                for (bool ccw : {true, false}) {
                    SCOPED_TRACE(testing::Message() << (sse ? "vector" : "plain") << " depth " << depth
                                                    << " area " << sr.bottom - sr.top << " x "
                                                    << sr.right - sr.left << (ccw ? " ccw" : " cw"));
                    q7n::test::ScopedValue vectors(gHasSSE, sse);
                    const Rect big{0, 0, 110, 110};
                    PtMap a(depth, big, 3), b(depth, big, 4);
                    const auto before = b.bytes;
                    // The target corner (top 2, left 1) differs from the source corners, so mixing
                    // up source and target offsets shows as misplaced pixels. The longest area, 97
                    // wide, ends at row 99 and still fits in the 110 x 110 map.
                    const Rect dr = ptExchanged(sr, 2, 1);
                    (ccw ? turnCCW90Pix : turnCW90Pix)(a.map(), b.map(), &sr, &dr);
                    const int w = sr.right - sr.left, h = sr.bottom - sr.top;
                    long misplaced = 0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            // Source column x sets the target row and source row y the target
                            // column. For area {0, 0, 4, 4} the target is {2, 1, 6, 5}: the first
                            // pixel goes to row 5, column 1 (bottom left) counter-clockwise and to
                            // row 2, column 4 (top right) clockwise.
                            const int tv = ccw ? dr.bottom - 1 - x : dr.top + x;
                            const int th = ccw ? dr.left + y : dr.right - 1 - y;
                            if (b.px(th, tv) != a.px(sr.left + x, sr.top + y)) ++misplaced;
                        }
                    EXPECT_EQ(misplaced, 0);
                    // Pixels outside dr must still equal the saved noise. This catches a vector
                    // block that writes past the area's edge, which the check of the turned pixels
                    // alone would miss.
                    long touched = 0;
                    for (int v = big.top; v < big.bottom; ++v)
                        for (int hh = big.left; hh < big.right; ++hh) {
                            const Point pt{short(v), short(hh)};
                            if (PtInRect(pt, &dr)) continue;
                            const std::size_t at = std::size_t(v) * std::size_t(b.rowBytes) +
                                                   std::size_t(hh) * std::size_t(depth / 8);
                            if (std::memcmp(b.bytes.data() + at, before.data() + at,
                                            std::size_t(depth / 8)) != 0)
                                ++touched;
                        }
                    EXPECT_EQ(touched, 0);
                }
}

TEST(PixTurns, QuarterTurnsCopyNothingForMixedOrOddDepthsOrNoRows) {
    struct Case {
        short sd, td;
        Rect sr;
    };
    // Two cases mix depths, one in each direction, one has equal top and bottom and so no rows,
    // and one has pixels smaller than a byte. Each must leave the target as it was.
    const Case cases[] = {
        {16, 32, {0, 0, 4, 4}}, {32, 16, {0, 0, 4, 4}}, {32, 32, {2, 0, 2, 4}}, {1, 1, {0, 0, 4, 4}}};
    for (const Case& c : cases) {
        PtMap s(c.sd, {0, 0, 8, 8}, 1), t(c.td, {0, 0, 8, 8}, 2);
        const auto before = t.bytes;
        const Rect dr{0, 0, 4, 4};
        turnCCW90Pix(s.map(), t.map(), &c.sr, &dr);
        turnCW90Pix(s.map(), t.map(), &c.sr, &dr);
        // Both directions have run by now, and the whole block is compared, row padding included,
        // so a write anywhere in it shows.
        EXPECT_EQ(t.bytes, before) << c.sd << " " << c.td;
    }
}

TEST(PixTurns, RollWorldTurnsOnlyQuarterAndHalfAngles) {
    const Rect a{0, 0, 100, 200};
    for (short depth : {short(16), short(32)}) {
        // 90: 100 wide, 200 high, old top row is the new left column read upwards.
        GWorldPtr w = ptWorld(depth, a, 3);
        // The top row is saved before the call because doRollWorld takes the world over: the test
        // neither reads nor disposes of w afterwards, only of the result n.
        const auto top = worldArea(w, Rect{0, 0, 1, 200});
        GWorldPtr n = doRollWorld(w, 90);
        ASSERT_NE(n, nullptr);
        Rect b{};
        GetPortBounds(n, &b);
        EXPECT_EQ(b.right - b.left, 100);
        EXPECT_EQ(b.bottom - b.top, 200);
        PixMapHandle np = GetGWorldPixMap(n);
        const int bpp = depth / 8;
        // Old pixel x is looked for x rows above the bottom of the left column: x = 0 at row
        // b.bottom - 1 and x = 199 at b.top. Positions count from the new bounds, so the test does
        // not assume that they start at zero.
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(0, std::memcmp(pixelAddress(np, b.left, b.bottom - 1 - x), top.data() + x * bpp, bpp))
                << x;
        DisposeGWorld(n);

        // 180 and -180 reverse both ways; 270 and -90 agree.
        for (short half : {short(180), short(-180)}) {
            w = ptWorld(depth, a, 4);
            const auto all = worldArea(w, a);
            n = doRollWorld(w, half);
            ASSERT_NE(n, nullptr);
            np = GetGWorldPixMap(n);
            GetPortBounds(n, &b);
            // The first saved pixel, the old top left, must be at the bottom right, and the last
            // saved one at the top left. Together they show that rows and columns were both
            // reversed.
            EXPECT_EQ(0, std::memcmp(pixelAddress(np, b.right - 1, b.bottom - 1), all.data(), bpp));
            EXPECT_EQ(0, std::memcmp(pixelAddress(np, b.left, b.top), all.data() + all.size() - bpp, bpp));
            DisposeGWorld(n);
        }
        // Both worlds are made with seed 5 and so hold the same noise, which lets the two results
        // be compared byte for byte. The worlds passed in go to doRollWorld, leaving only w1 and
        // w2 to dispose of.
        GWorldPtr w1 = doRollWorld(ptWorld(depth, a, 5), 270), w2 = doRollWorld(ptWorld(depth, a, 5), -90);
        Rect b1{}, b2{};
        GetPortBounds(w1, &b1);
        GetPortBounds(w2, &b2);
        EXPECT_EQ(worldArea(w1, b1), worldArea(w2, b2));
        DisposeGWorld(w1);
        DisposeGWorld(w2);

        // 45 copies unturned (scaled) into the bounds turned about the exact centre; 450 into
        // exchanged bounds (stretched). Four plain quadrants show the orientation whatever the
        // scaling does.
        for (short odd : {short(45), short(450)}) {
            w = ptWorld(depth, a, 6);
            PixMapHandle wp = GetGWorldPixMap(w);
            for (int v = 0; v < 100; ++v)
                for (int h = 0; h < 200; ++h) {
                    // Byte 1 exists at both depths and carries the mark: the high digit tells left
                    // (1) from right (2), the low digit top (1) from bottom (2). Top left is 0x11,
                    // top right 0x21 and bottom left 0x12. Byte 0 stays zero, which also keeps the
                    // 16-bit spare bit clear.
                    UInt8* p = pixelAddress(wp, h, v);
                    std::memset(p, 0, std::size_t(bpp));
                    p[1] = UInt8((h < 100 ? 0x10 : 0x20) | (v < 50 ? 0x01 : 0x02));
                }
            n = doRollWorld(w, odd);
            ASSERT_NE(n, nullptr);
            GetPortBounds(n, &b);
            // The expected bounds come from turning the 200 x 100 rectangle about its centre, h
            // 100 and v 50, with the same angle that was given to doRollWorld.
            Rect want = a;
            fRollRect(100.0, 50.0, odd, &want);
            EXPECT_TRUE(EqualRect(&b, &want)) << odd;
            np = GetGWorldPixMap(n);
            // A quarter of the way in from the edges is the middle of a quadrant, well away from
            // the borders where scaling could mix two values.
            const int qw = (b.right - b.left) / 4, qh = (b.bottom - b.top) / 4;
            EXPECT_EQ(pixelAddress(np, b.left + qw, b.top + qh)[1], 0x11) << odd;
            EXPECT_EQ(pixelAddress(np, b.right - qw, b.top + qh)[1], 0x21) << odd;
            EXPECT_EQ(pixelAddress(np, b.left + qw, b.bottom - qh)[1], 0x12) << odd;
            DisposeGWorld(n);
        }
    }
}

TEST(PixTurns, HalfTurnInPlaceTwiceRestoresAndLeavesOthersAlone) {
    // The sizes are 59 x 37, 58 x 38, a single pixel and the whole world. An odd height leaves a
    // middle row that must be reversed within itself, while an even height has none.
    const Rect rects[] = {{3, 2, 40, 61}, {3, 2, 41, 60}, {5, 5, 6, 6}, {0, 0, 50, 70}};
    for (short depth : {short(16), short(32)})
        for (const Rect& r : rects) {
            GWorldPtr w = ptWorld(depth, {0, 0, 50, 70}, 9);
            const auto all = worldArea(w, {0, 0, 50, 70});
            Turn180gWorld16(w, r);
            PixMapHandle pm = GetGWorldPixMap(w);
            const int bpp = depth / 8, rb = (r.right - r.left) * 0 + 70 * bpp;
            // One pixel checked by its definition.
            const int x = r.left, y = r.top;
            // Two turns in place would also restore the picture if nothing had been done, so one
            // pixel is checked after the first. In the first rectangle, old pixel (2, 3) must now
            // be at (60, 39).
            EXPECT_EQ(0, std::memcmp(pixelAddress(pm, r.right - 1 - (x - r.left), r.bottom - 1 - (y - r.top)),
                                     all.data() + y * rb + x * bpp, bpp));
            Turn180gWorld16(w, r);
            // The whole world is compared, not just r, so a lasting change to pixels around the
            // rectangle would fail here too.
            EXPECT_EQ(worldArea(w, {0, 0, 50, 70}), all);
            DisposeGWorld(w);
        }
    // There is no 8-bit world: a bare 8-bit map behind a world is not reachable, so the depth
    // gate is shown on a one-bit world.
    GWorldPtr w = nullptr;
    const Rect b{0, 0, 8, 16};
    ASSERT_EQ(NewGWorld(&w, 1, &b, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    // Each row starts with a different byte: 1, 38, 75 and so on, with the last, 260, cut to 4.
    // Exchanged rows would therefore be noticed.
    for (int v = 0; v < 8; ++v) pixelAddress(pm, 0, v)[0] = UInt8(v * 37 + 1);
    std::vector<UInt8> before;
    for (int v = 0; v < 8; ++v) before.push_back(pixelAddress(pm, 0, v)[0]);
    Turn180gWorld16(w, b);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(pixelAddress(pm, 0, v)[0], before[std::size_t(v)]);
    DisposeGWorld(w);
}

TEST(PixTurns, AngledCopyAtHalfTurnReversesExactlyAndAtZeroCopies) {
    for (short depth : {short(8), short(16), short(32)}) {
        const Rect b{0, 0, 30, 40}, r{4, 6, 23, 31};
        PtMap s(depth, b, 11), t(depth, b, 12);
        // The expected position depends on r alone, although the last two arguments are 5 here and
        // 0 below. r is 25 wide and 19 high, so target (6, 4) must take source (30, 22).
        CopyBitsAngleA(s.map(), t.map(), &r, 180, 5, 5);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                ASSERT_EQ(t.px(x, y), s.px(r.right - 1 - (x - r.left), r.bottom - 1 - (y - r.top)))
                    << x << "," << y;
        // Full turns, negative ones included, must act like zero. Each angle gets a fresh noise
        // map, so pixels left from an earlier copy cannot satisfy the comparison.
        for (long a : {0L, 360L, -720L}) {
            PtMap t0(depth, b, 13);
            CopyBitsAngleA(s.map(), t0.map(), &r, a, 0, 0);
            EXPECT_EQ(t0.area(r), s.area(r)) << a;
        }
    }
}

TEST(PixTurns, AngledCopiesWriteOneByteAPixelAtDepthEight) {
    // Rows exactly 16 bytes wide and the block ends with the last pixel: a two- or four-byte copy
    // of that pixel runs past the block (the sanitizer reports it), and any wider copy smears the
    // neighbour to its right.
    const Rect b{0, 0, 9, 16}, r{0, 0, 9, 16};
    PtMap s(8, b, 21);
    for (long a : {37L, 180L, 0L}) {
        PtMap t(8, b, 22);
        // Holds the setup to its purpose: 16 one-byte pixels fill a row without padding, and 9
        // rows make 144 bytes. With spare bytes at the end, a copy that is too wide could stay
        // inside the block.
        ASSERT_EQ(t.bytes.size(), std::size_t(16 * 9));
        CopyBitsAngleA(s.map(), t.map(), &r, a, 0, 0);
        // At 37 degrees no pixel values are compared: that run is there for the bounds of its
        // reads and writes. The other two angles have exact results.
        if (a == 0) {
            EXPECT_EQ(t.bytes, s.bytes);
        } else if (a == 180) {
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 16; ++x) ASSERT_EQ(t.px(x, y), s.px(15 - x, 8 - y));
        }
    }
}

TEST(PixTurns, RollPictureKeepsUnmappedPixelsAndTurnsQuartersExactly) {
    for (short depth : {short(16), short(32)}) {
        const Rect b{0, 0, 40, 40};
        GWorldPtr w = ptWorld(depth, b, 31);
        const auto all = worldArea(w, b);
        // 21 x 21 pixels, from 10 to 30 both ways, so the middle pixel is (20, 20) and a quarter
        // turn moves whole pixels onto whole pixels.
        const Rect r{10, 10, 31, 31};
        rollPicture(w, &r, 0);
        EXPECT_EQ(worldArea(w, b), all);
        // A square with an odd side about its integer centre: a quarter turn maps r onto itself.
        rollPicture(w, &r, 90);
        PixMapHandle pm = GetGWorldPixMap(w);
        const int bpp = depth / 8, c = 20;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // Destination (x, y) took source (c - (y - c), c + (x - c)).
                const int sx = c - (y - c), sy = c + (x - c);
                ASSERT_EQ(0, std::memcmp(pixelAddress(pm, x, y), all.data() + (sy * 40 + sx) * bpp, bpp))
                    << x << "," << y;
            }
        DisposeGWorld(w);

        // Near the map's corner, places turned from outside keep their own pixels (no stale work
        // memory is copied back).
        w = ptWorld(depth, b, 32);
        const auto all2 = worldArea(w, b);
        const Rect corner{0, 0, 12, 12};
        rollPicture(w, &corner, 45);
        pm = GetGWorldPixMap(w);
        // (0, 0) is 6 * sqrt(2) from the centre (6, 6); turned by 45 it comes from (6 - 8.49, 6):
        // outside the map.
        EXPECT_EQ(0, std::memcmp(pixelAddress(pm, 0, 0), all2.data(), bpp));
        DisposeGWorld(w);
    }
}

// The 37-degree angled copies of a small picture, frozen as golden images. Set
// Q7N_WRITE_GOLDEN=1 to write them anew after a deliberate change.
std::string ptGoldenPath(const char* name) {
    // Q7N_SOURCE_DIR wins when set. Otherwise the folder is cut from __FILE__, which holds the
    // path as the compiler got it, so a relative path works only from a matching working
    // directory.
    if (const char* root = std::getenv("Q7N_SOURCE_DIR"))
        return std::string(root) + "/model/turns/tests/data/" + name;
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data/" + name;
}

void ptCheckGolden(const char* name, const std::vector<UInt8>& bytes) {
    const std::string path = ptGoldenPath(name);
    // In writing mode the function returns before any comparison, so such a run replaces the
    // images and checks nothing. Run again without the variable to compare.
    if (std::getenv("Q7N_WRITE_GOLDEN")) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // A fatal assertion leaves only this function, which must return void for it. The calling test
    // goes on with its next image.
    ASSERT_TRUE(in.good()) << path;
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<UInt8> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, want) << name;
}

// A 32 x 24 test card: coloured quadrants, a diagonal and a border.
void ptCard(PixMapHandle pm, int depth) {
    for (int v = 0; v < 24; ++v)
        for (int h = 0; h < 32; ++h) {
            UInt8 rgb[3] = {UInt8(h < 16 ? 220 : 30), UInt8(v < 12 ? 200 : 40),
                            UInt8((h + v) % 7 == 0 ? 255 : 90)};
            // Comes after the quadrant colours so that the black border replaces them. It makes
            // the card's edges easy to find in a turned image.
            if (h == 0 || v == 0 || h == 31 || v == 23) rgb[0] = rgb[1] = rgb[2] = 0;
            UInt8* p = pixelAddress(pm, h, v);
            if (depth == 32) {
                p[0] = 255;
                std::memcpy(p + 1, rgb, 3);
            } else {
                // Five bits for each colour, with the top bit left clear. At (1, 1) the values
                // 220, 200 and 90 shrink to 27, 25 and 11, which pack to 0x6F2B.
                store16(p, UInt16((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3));
            }
        }
}

TEST(PixTurns, AngledCopiesAtThirtySevenDegreesMatchTheirGoldenImages) {
    const Rect b{0, 0, 24, 32}, r{2, 3, 22, 29};
    for (short depth : {short(16), short(32)}) {
        const std::string d = std::to_string(depth);
        PtMap s(depth, b, 0), t(depth, b, 0);
        ptCard(s.map(), depth);
        // The target starts as one fixed byte value, so places that the copy does not reach look
        // the same in each run. The image covers the whole map, not just r, and so records those
        // places too.
        std::memset(t.bytes.data(), 0x55, t.bytes.size());
        CopyBitsAngleA(s.map(), t.map(), &r, 37, 0, 0);
        ptCheckGolden(("angle_a_37_" + d + ".bin").c_str(), t.area(b));

        GWorldPtr w = ptWorld(depth, b, 0);
        ptCard(GetGWorldPixMap(w), depth);
        // This turn works within one world, so what surrounds the turned part in the image is the
        // card itself and not a plain filling.
        rollPicture(w, &r, 37.0);
        ptCheckGolden(("roll_picture_37_" + d + ".bin").c_str(), worldArea(w, b));
        DisposeGWorld(w);
    }
}

TEST(FixedPoint, ConversionsRoundAsWrittenDown) {
    EXPECT_EQ(X2Fix(1.0), 65536);
    // Half of the smallest step rounds away from zero on both sides, giving 1 and -1. Values
    // outside the 32-bit range stop at its ends instead of wrapping.
    EXPECT_EQ(X2Fix(0.5 / 65536.0), 1);
    EXPECT_EQ(X2Fix(-0.5 / 65536.0), -1);
    EXPECT_EQ(X2Fix(1e9), INT32_MAX);
    EXPECT_EQ(X2Fix(-1e9), INT32_MIN);
    EXPECT_EQ(Long2Fix(-3), -3 * 65536);
    // 40000 * 65536 is 2621440000, more than INT32_MAX, so the result is held at that limit.
    EXPECT_EQ(Long2Fix(40000), INT32_MAX);
    EXPECT_EQ(FixMul(X2Fix(1.5), X2Fix(-2.0)), X2Fix(-3.0));
    const struct {
        double x;
        long want;
    } rounds[] = {{1.5, 2}, {-1.5, -1}, {2.49, 2}, {-2.51, -3}, {0.0, 0}};
    // Going back to whole numbers, halves round upwards rather than away from zero: 1.5 gives 2
    // but -1.5 gives -1. This matches floor(x + 0.5), by which -2.51 becomes floor(-2.01) = -3.
    for (const auto& c : rounds) EXPECT_EQ(Fix2Long(X2Fix(c.x)), c.want) << c.x;
}

} // namespace

namespace {

class RollRect : public q7n::test::StoreTest {};

TEST_F(RollRect, RotatedRectangleIsLaidUprightWithABackupOfItsSquare) {
    const Rect b{0, 0, 60, 80};
    GWorldPtr w = ptWorld(32, b, 41);
    const auto all = worldArea(w, b);
    OBJ** o = newObj();
    // A new object does not have rollRectFlag set, so the call must return null. The fields and
    // the outline are filled in only after this.
    EXPECT_EQ(rollRectPicture(w, o), nullptr) << "not a rotated rectangle";
    (**o).rollRectFlag = 1;
    (**o).rollAngle = 90;
    (**o).rect = Rect{20, 30, 31, 51}; // 21 x 11
    (**o).rect2 = (**o).rect;
    Handle h = NewHandleClear(30);
    const Rect r = (**o).rect;
    rectPoly(reinterpret_cast<PolyHandle>(h), &r);
    (**o).poly = q7n::obj::toId(reinterpret_cast<PolyHandle>(h));
    GWorldPtr backup = rollRectPicture(w, o);
    ASSERT_NE(backup, nullptr);
    Rect s{};
    GetPortBounds(backup, &s);
    EXPECT_EQ(s.right - s.left, s.bottom - s.top) << "a square";
    // The backup holds the pixels as they were before the turn.
    EXPECT_EQ(worldArea(backup, s), [&] {
        // The backup's bounds are used directly as coordinates in w, so s says which part of the
        // saved pixels to expect. Rows of that copy are 80 pixels of 4 bytes.
        std::vector<UInt8> out;
        for (int v = s.top; v < s.bottom; ++v)
            out.insert(out.end(), all.begin() + (v * 80 + s.left) * 4, all.begin() + (v * 80 + s.right) * 4);
        return out;
    }());
    // The turn happens inside w itself, and the backup is a separate world. The caller still owns
    // both and disposes of each.
    EXPECT_NE(worldArea(w, b), all) << "the area was turned";
    DisposeGWorld(backup);
    DisposeGWorld(w);
}

} // namespace

namespace {

TEST(PixTurns, AngledCopyOntoAnOutlineDrawsOnlyIntoTheMainWindow) {
    for (short depth : {short(16), short(32)}) {
        const Rect b{0, 0, 60, 80}, r{10, 12, 31, 43};
        GWorldPtr src = ptWorld(depth, b, 51), dst = ptWorld(depth, b, 52);
        PixMapHandle sp = GetGWorldPixMap(src), dp = GetGWorldPixMap(dst);
        const auto before = worldArea(dst, b);
        // No window is opened: the source world's address serves as the WindowRef, and the port
        // record below pairs it with dst. With gMainWin null at first, the same copy can be tried
        // before and after the window counts as the main one.
        WindowRef window = reinterpret_cast<WindowRef>(src);
        q7n::test::ScopedValue<WindowRef> mainWin{gMainWin, nullptr};
        q7n::test::ScopedValue<q7n::qd::MainWindowPort> mainPort{q7n::qd::gMainWindowPort,
                                                                 q7n::qd::MainWindowPort{window, dst}};
        CopyBitsAngleB(sp, dp, &r, &r, 30, 0);
        EXPECT_EQ(worldArea(dst, b), before) << "not the main window: nothing drawn";

        // Into the main window at 0 degrees: the inside of r is copied in place.
        mainWin.set(window);
        CopyBitsAngleB(sp, dp, &r, &r, 0, 0);
        const int bpp = depth / 8;
        // The outermost pixels of r lie on the outline itself and are left out. The loop checks
        // the inside, columns 13 to 41 and rows 11 to 29.
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x)
                ASSERT_EQ(0, std::memcmp(pixelAddress(dp, x, y), pixelAddress(sp, x, y), bpp))
                    << x << "," << y;
        // Outside the outline's box nothing changed.
        EXPECT_EQ(0, std::memcmp(pixelAddress(dp, 70, 50), before.data() + (50 * 80 + 70) * bpp, bpp));
        // Both worlds are still the test's own, since CopyBitsAngleB was given just their pixel
        // maps.
        DisposeGWorld(src);
        DisposeGWorld(dst);
    }
}

} // namespace
