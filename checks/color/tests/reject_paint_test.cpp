/*
 * Checks three operations that work on pixels: the rejection of a leading colour, the greying that
 * also reports a mean colour cast, and the painting of pixels close to a picked colour. Single
 * pixels and short rows pin the arithmetic, and larger noise worlds then compare the pooled forms
 * byte for byte between a pool of one and a pool of four. The rejection takes its switches and
 * level from the preference record in gPreH and its lamp from gSideLedIsBlue, so its fixture swaps
 * the record in and resets the lamp. The pool jobs are registered before the pooled calls.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checks/color/color.h"
#include "imaging/pixels/side_led.h"
#include "imaging/pixels/tests/noise_world.h"
#include "imaging/tasks/mp_tasks.h"
#include "model/settings/prefers.h"
#include "tests/support/pool_guard.h"

namespace {

// Owns a world for one scope and reads and writes its pixels as alpha, red, green, blue at either
// depth. Seed 0 gives zeros; any other seed gives noise that is the same for the same seed, which
// lets two runs start from equal worlds. Copying is deleted because the destructor disposes the
// world.
struct PaintWorld {
    PaintWorld(short depth, Rect r, unsigned seed = 0) {
        EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
        pm = GetGWorldPixMap(w);
        std::mt19937 rng(seed);
        const Rect& b = (**pm).bounds;
        // The noise is written byte by byte. At 16 bits the even bytes are the high ones, and the
        // mask 0x7F keeps the spare bit clear.
        for (int v = b.top; v < b.bottom; ++v)
            for (int i = 0; i < (b.right - b.left) * depth / 8; ++i)
                px(b.left, v)[i] = UInt8(seed ? rng() & (depth == 16 && i % 2 == 0 ? 0x7F : 0xFF) : 0);
    }
    ~PaintWorld() { DisposeGWorld(w); }
    PaintWorld(const PaintWorld&) = delete;
    PaintWorld& operator=(const PaintWorld&) = delete;
    UInt8* px(int h, int v) const { return pixelAddress(pm, h, v); }
    // Takes whole rows at their stride, so a comparison also covers any bytes between the last
    // pixel and the end of the row.
    std::vector<UInt8> bytes() const {
        const Rect& b = (**pm).bounds;
        auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        return std::vector<UInt8>(p, p + std::size_t(GetPixRowBytes(pm)) * std::size_t(b.bottom - b.top));
    }
    void set(int h, int v, int r, int g, int b, int a = 255) const {
        UInt8* p = px(h, v);
        if (GetPixDepth(pm) == 16) {
            // The cast keeps just the lowest bit of a as the spare bit, so the default of 255 sets
            // it, as 1 does. Levels must be 0 to 31 here, as nothing masks them.
            store16(p, UInt16(a << 15 | r << 10 | g << 5 | b));
            return;
        }
        p[0] = UInt8(a), p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
    }
    std::array<int, 4> get(int h, int v) const {
        const UInt8* p = px(h, v);
        if (GetPixDepth(pm) == 16) {
            UInt16 x = load16(p);
            return {x >> 15, (x >> 10) & 31, (x >> 5) & 31, x & 31};
        }
        return {p[0], p[1], p[2], p[3]};
    }
    GWorldPtr w = nullptr;
    PixMapHandle pm = nullptr;
};

using q7n::test::PoolOf;

// A preference record of its own for the rejection's switches and level, and the lamp colour.
class Rejection : public ::testing::Test {
protected:
    // Once for the suite, ahead of the first test, because MPRejectRed runs through the pool.
    static void SetUpTestSuite() { q7n::color::registerPoolJobs(); }
    void SetUp() override {
        saved = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        ASSERT_TRUE(gPreH);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = saved;
        // The lamp is a global that settings may have turned to blue; left at 1 it would change
        // which channel takes the level in later tests.
        gSideLedIsBlue = 0;
    }
    // Writes into the record that SetUp installed, so it can be called only from within a test of
    // this fixture.
    static void settings(SInt32 switches, SInt32 level, bool blueLamp = false) {
        q7n::prefs::write<SInt32>(kPrefRejectColorSwitches, switches);
        q7n::prefs::write<SInt32>(kPrefRejectColorLevel, level);
        gSideLedIsBlue = blueLamp ? 1 : 0;
    }
    Handle saved = nullptr;
};

TEST_F(Rejection, RulesPerPixel) {
    struct Case {
        const char* name;
        short depth;
        SInt32 switches, level;
        bool blueLamp;
        int r, g, b;    // source colour
        // With er at -1 the other two expected values are not read.
        int er, eg, eb; // expected destination colour; -1: destination unchanged
    } cases[] = {
        {"off", 32, 0, 0, false, 255, 0, 0, -1, 0, 0},
        {"pure red", 32, 1, 0, false, 255, 0, 0, 0, 0, 0},
        {"pure red, high level", 32, 1, 200, false, 255, 0, 0, 0, 0, 0},
        {"red over level", 32, 1, 0, false, 120, 103, 50, 0, 103, 50},
        {"red at level", 32, 1, 0, false, 120, 104, 50, -1, 0, 0},
        {"red under raised level", 32, 1, 6, false, 120, 100, 50, -1, 0, 0},
        {"negative level counts from 0", 32, 1, -40, false, 100, 99, 99, 0, 99, 99},
        {"red bit only", 32, 1, 0, false, 0, 200, 0, -1, 0, 0},
        {"green over margin", 32, 2, 0, false, 10, 43, 10, 10, 0, 10},
        {"green at margin", 32, 2, 0, false, 10, 42, 10, -1, 0, 0},
        {"blue over margin", 32, 4, 0, false, 10, 10, 43, 10, 10, 0},
        {"grey", 32, 7, 0, false, 200, 200, 200, -1, 0, 0},
        {"16-bit red", 16, 1, 0, false, 10, 7, 0, 0, 7, 0},
        {"16-bit red at level", 16, 1, 0, false, 10, 8, 0, -1, 0, 0},
        {"16-bit green margin", 16, 2, 0, false, 0, 5, 0, 0, 0, 0},
        {"16-bit green at margin", 16, 2, 0, false, 0, 4, 0, -1, 0, 0},
        // Blue side lamps: blue takes the level, red the fixed margin.
        {"blue lamp, blue over level", 32, 4, 0, true, 50, 103, 120, 50, 103, 0},
        {"blue lamp, red at margin", 32, 1, 0, true, 42, 10, 10, -1, 0, 0},
        {"blue lamp, red over margin", 32, 1, 0, true, 43, 10, 10, 0, 10, 10},
    };
    // A channel is rejected when it leads the larger of the other two by more than its limit. For
    // red the rows fit 16 plus the level, not below 0: at level 0, 120 over 103 is 17 and goes,
    // 120 over 104 is 16 and stays; at level -40 the limit is 0 and a lead of 1 is enough. The
    // fixed margin is 32, so 43 over 10 goes and 42 stays. At 16 bits the limits are an eighth, 2
    // and 4.
    for (const Case& c : cases) {
        settings(c.switches, c.level, c.blueLamp);
        PaintWorld src(c.depth, Rect{0, 0, 1, 1}), dst(c.depth, Rect{0, 0, 1, 1});
        src.set(0, 0, c.r, c.g, c.b, 1);
        // The destination starts with a colour of its own, so the result shows whether the source
        // was copied. A rejected pixel brings the source's other two channels along; any other
        // pixel leaves the destination as it was.
        dst.set(0, 0, 1, 2, 3, 1);
        RejectRed(dst.w, src.w, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1});
        auto p = dst.get(0, 0);
        if (c.er < 0) {
            EXPECT_EQ(p, (std::array<int, 4>{1, 1, 2, 3})) << c.name;
            continue;
        }
        // A 32-bit pixel keeps its alpha; a 16-bit pixel loses its spare bit.
        EXPECT_EQ(p, (std::array<int, 4>{c.depth == 16 ? 0 : 1, c.er, c.eg, c.eb})) << c.name;
    }
}

TEST_F(Rejection, RectanglesAndWorlds) {
    settings(1, 0);
    // In place: the same world as source and destination.
    {
        PaintWorld w(32, Rect{0, 0, 2, 2});
        w.set(1, 1, 255, 0, 0);
        w.set(0, 1, 100, 100, 100);
        RejectRed(w.w, w.w, Rect{0, 0, 2, 2}, Rect{0, 0, 2, 2});
        // Red falls to 0 and the alpha of 255 stays. The grey pixel has no leading channel and is
        // left alone.
        EXPECT_EQ(w.get(1, 1), (std::array<int, 4>{255, 0, 0, 0}));
        EXPECT_EQ(w.get(0, 1), (std::array<int, 4>{255, 100, 100, 100}));
    }
    // A source rectangle sticking out of its world is moved inside it first.
    {
        PaintWorld src(32, Rect{0, 0, 4, 4}), dst(32, Rect{0, 0, 4, 4});
        src.set(0, 0, 255, 0, 0);
        RejectRed(dst.w, src.w, Rect{0, 0, 4, 4}, Rect{-2, -1, 2, 3});
        EXPECT_EQ(dst.get(0, 0)[1], 0);
        EXPECT_EQ(dst.get(0, 0)[0], 0) << "written, alpha kept";
        EXPECT_EQ(dst.get(0, 0)[3], 0);
        EXPECT_EQ(dst.get(0, 0)[2], 0);
    }
    // Each row expects an unchanged destination: a rectangle 4 rows high against one of 3, a
    // 16-bit source against a 32-bit destination, and a rectangle of 4 x 4 for a source world of 2
    // x 2 that it does not even touch.
    struct Refused {
        const char* name;
        short srcDepth;
        Rect srcBounds, dstRect, srcRect;
    } refused[] = {
        {"two sizes", 32, Rect{0, 0, 4, 4}, Rect{0, 0, 4, 4}, Rect{0, 0, 3, 4}},
        {"two depths", 16, Rect{0, 0, 4, 4}, Rect{0, 0, 4, 4}, Rect{0, 0, 4, 4}},
        {"source smaller than the rectangle", 32, Rect{0, 0, 2, 2}, Rect{4, 4, 8, 8}, Rect{4, 4, 8, 8}},
    };
    for (const Refused& c : refused) {
        PaintWorld src(c.srcDepth, c.srcBounds, 5), dst(32, Rect{0, 0, 4, 4});
        for (int v = 0; v < c.srcBounds.bottom; ++v)
            for (int h = 0; h < c.srcBounds.right; ++h) src.set(h, v, 31, 0, 0);
        std::vector<UInt8> before = dst.bytes();
        RejectRed(dst.w, src.w, c.dstRect, c.srcRect);
        EXPECT_EQ(dst.bytes(), before) << c.name;
    }
    // Rectangles reaching beyond the worlds are cut to the part both worlds hold.
    {
        PaintWorld src(32, Rect{0, 0, 3, 3}), dst(32, Rect{0, 0, 4, 4});
        for (int v = 0; v < 3; ++v)
            for (int h = 0; h < 3; ++h) src.set(h, v, 255, 0, 0);
        dst.set(3, 3, 9, 9, 9);
        // Both rectangles span 7 x 7 around their worlds. The part held by both is the 3 x 3 of
        // the source, so (2, 2) is the last pixel written and (3, 3) keeps its 9s.
        RejectRed(dst.w, src.w, Rect{-1, -1, 6, 6}, Rect{-1, -1, 6, 6});
        EXPECT_EQ(dst.get(2, 2)[1], 0);
        EXPECT_EQ(dst.get(3, 3), (std::array<int, 4>{255, 9, 9, 9}));
    }
}

// Over the pool the rejection gives the bytes of one call, also where the source rectangle has to
// be moved or the two rectangles differ in height by less than a band.
TEST_F(Rejection, PooledEqualsOneCall) {
    // The worlds are 47 rows by 40 columns. The second source starts at row -6 and the third ends
    // at row 61, so each has to be moved as a whole before it is split; bands moved one by one
    // would shift by different amounts and read the wrong rows. In the last row the heights are 40
    // and 41, a mismatch that must be noticed before the split, because single bands could still
    // agree in size.
    struct Case {
        Rect dstRect, srcRect;
    } cases[] = {
        {Rect{3, 2, 44, 37}, Rect{3, 2, 44, 37}},
        {Rect{3, 2, 44, 37}, Rect{-6, 1, 35, 36}},
        {Rect{3, 2, 44, 37}, Rect{20, 2, 61, 37}},
        {Rect{0, 0, 40, 30}, Rect{0, 0, 41, 30}},
    };
    for (short depth : {16, 32})
        for (SInt32 switches : {1, 7})
            for (const Case& c : cases) {
                settings(switches, 1);
                // Equal seeds make s1 and s2 identical, and likewise d1 and d2, so a difference at
                // the end can come just from the calls.
                PaintWorld s1(depth, Rect{0, 0, 47, 40}, 1), d1(depth, Rect{0, 0, 47, 40}, 2);
                PaintWorld s2(depth, Rect{0, 0, 47, 40}, 1), d2(depth, Rect{0, 0, 47, 40}, 2);
                {
                    // The block ends this pool object before the next one with four is made.
                    PoolOf none(1);
                    MPRejectRed(d1.w, s1.w, c.dstRect, c.srcRect);
                }
                {
                    PoolOf pool(4);
                    MPRejectRed(d2.w, s2.w, c.dstRect, c.srcRect);
                }
                EXPECT_EQ(d1.bytes(), d2.bytes()) << depth << " " << c.srcRect.top;
                // Identical sources afterwards show that neither run wrote to its source
                // differently from the other.
                EXPECT_EQ(s1.bytes(), s2.bytes());
            }
}

TEST(ToGrayOffsets, MeanColourCast) {
    // Grey is the mean of the three channels, and the cast is the mean over the row of each
    // channel minus that grey. For 30, 0, 0 and 0, 30, 0 both greys are 10; the red differences
    // are 20 and -10, whose mean is 5, and the blue ones are both -10. In the second row blue
    // differs by 2 in one pixel of three, and 2 / 3 becomes 0.
    struct Case {
        const char* name;
        short depth;
        std::vector<std::array<int, 3>> pixels; // one row
        std::array<int, 3> grey;                // grey levels of the first two pixels ...
        std::array<SInt16, 3> cast;
    } cases[] = {
        {"two casts", 32, {{30, 0, 0}, {0, 30, 0}}, {10, 10, 0}, {5, 5, -10}},
        {"truncated toward zero", 32, {{0, 0, 2}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {0, 0, 0}},
        {"white", 32, {{255, 255, 255}}, {255, 0, 0}, {0, 0, 0}},
        {"16-bit", 16, {{31, 1, 1}, {1, 1, 31}}, {11, 11, 0}, {5, -10, 5}},
    };
    for (const Case& c : cases) {
        short n = short(c.pixels.size());
        PaintWorld w(c.depth, Rect{0, 0, 1, n});
        for (int h = 0; h < n; ++h)
            w.set(h, 0, c.pixels[std::size_t(h)][0], c.pixels[std::size_t(h)][1], c.pixels[std::size_t(h)][2],
                  0);
        // Starts at 1, 1, 1 so that a cast of 0 has to be written to pass.
        RGBColor cast{1, 1, 1};
        ToGray(w.w, Rect{0, 0, 1, n}, &cast);
        // The fields of RGBColor are unsigned, so a cast of -10 is stored as 65526 and has to be
        // read back as a signed 16-bit value.
        EXPECT_EQ(SInt16(cast.red), c.cast[0]) << c.name;
        EXPECT_EQ(SInt16(cast.green), c.cast[1]) << c.name;
        EXPECT_EQ(SInt16(cast.blue), c.cast[2]) << c.name;
        for (int h = 0; h < std::min<int>(n, 2); ++h) {
            auto p = w.get(h, 0);
            // The pixels went in with alpha 0, so 255 shows that greying makes a 32-bit pixel
            // opaque; at 16 bits the spare bit stays clear.
            EXPECT_EQ(p[0], c.depth == 32 ? 255 : 0) << c.name;
            EXPECT_EQ(p[1], c.grey[std::size_t(h)]) << c.name;
            EXPECT_EQ(p[2], p[1]);
            EXPECT_EQ(p[3], p[1]);
        }
    }
    // Nothing walked: zero offsets; no place for the offsets: the grey alone.
    PaintWorld w(32, Rect{0, 0, 2, 2});
    w.set(0, 0, 90, 0, 0);
    RGBColor cast{7, 7, 7};
    // The rectangle lies wholly outside the 2 x 2 world. With no pixels to average the cast must
    // still be overwritten with zeros, without a division by the count.
    ToGray(w.w, Rect{5, 5, 9, 9}, &cast);
    EXPECT_EQ(cast.red, 0);
    EXPECT_EQ(cast.green, 0);
    EXPECT_EQ(cast.blue, 0);
    ToGray(w.w, Rect{0, 0, 2, 2}, nullptr);
    EXPECT_EQ(w.get(0, 0), (std::array<int, 4>{255, 30, 30, 30}));
}

// The colour test and the words of colour and paint: a paint word lands in memory low byte first.
TEST(SpuitPaint, ColourTestAndWords) {
    // A colour word reads blue, green, red, alpha from its high byte down: 0x1E28C8FF is red 0xC8
    // = 200, green 0x28 = 40, blue 0x1E = 30. Hue is a circle, so 255, 0, 40 at about 351 degrees
    // and the picked 255, 40, 0 at about 9 degrees are some 19 degrees apart, not 341.
    struct Case {
        const char* name;
        int r, g, b;          // source pixel
        unsigned long colour; // picked colour word
        float tolerance;
        bool painted;
    } cases[] = {
        {"same colour, no tolerance", 200, 40, 30, 0x1E28C8FF, 0.0f, true},
        {"channels read in memory order", 30, 40, 200, 0x1E28C8FF, 0.1f, false},
        {"hue across 0 degrees", 255, 0, 40, 0x0028FFFF, 0.15f, true},
        {"hue too far", 0, 255, 0, 0x0000FFFF, 0.5f, false},
        {"grey reference ignores hue", 120, 118, 121, 0x7A7A78FF, 0.05f, true},
        {"lightness too far", 250, 250, 250, 0x0A0A0AFF, 0.5f, false},
    };
    for (const Case& c : cases) {
        PaintWorld src(32, Rect{0, 0, 1, 1}), dst(32, Rect{0, 0, 1, 1});
        src.set(0, 0, c.r, c.g, c.b);
        // The destination begins opaque white, the state in which it takes paint in these tests.
        dst.set(0, 0, 255, 255, 255, 255);
        PaintColor(src.w, dst.w, Rect{0, 0, 1, 1}, c.colour, c.tolerance, 0x00FF00FF);
        // 0x00FF00FF is opaque green.
        std::array<int, 4> green{255, 0, 255, 0}, white{255, 255, 255, 255};
        EXPECT_EQ(dst.get(0, 0), c.painted ? green : white) << c.name;
        // A painted pixel is never painted again.
        PaintColor(src.w, dst.w, Rect{0, 0, 1, 1}, c.colour, 1.0f, 0x000000FF);
        EXPECT_EQ(dst.get(0, 0), c.painted ? green : (std::array<int, 4>{255, 0, 0, 0})) << c.name;
    }
}

// The painting over the pool gives the bytes of one call, point after point (the first paint wins).
TEST(SpuitPaint, PooledEqualsOneCall) {
    // This test stands outside the Rejection fixture, so it registers the jobs itself and also
    // works when run alone.
    q7n::color::registerPoolJobs();
    // The four paint words differ from one another and from white, so each painted pixel can be
    // counted for exactly one point.
    struct Point {
        unsigned long colour;
        float tolerance;
        unsigned long paint;
    } points[] = {
        {0x808080FF, 0.6f, 0x00FF00FF},
        {0x2030C0FF, 0.25f, 0xFF0000FF},
        {0xE04020FF, 0.3f, 0x000000FF},
        {0x10F010FF, 0.0f, 0x0000FFFF},
    };
    // The rectangle covers rows 2 to 49 and columns 3 to 38 and leaves a border on every side for
    // the check of untouched pixels.
    Rect bounds{0, 0, 53, 41}, r{2, 3, 50, 39};
    PaintWorld src(32, bounds, 9), d1(32, bounds), d2(32, bounds);
    for (PaintWorld* d : {&d1, &d2})
        for (int v = 0; v < bounds.bottom; ++v)
            for (int h = 0; h < bounds.right; ++h) d->set(h, v, 255, 255, 255, 255);
    // One source pixel the zero tolerance matches exactly.
    src.set(10, 20, 0x10, 0xF0, 0x10);
    {
        PoolOf none(1);
        // The points are painted in the same order in both runs; since the first paint wins,
        // another order could give other bytes where their tolerances overlap.
        for (const Point& p : points) MP_PaintSpuitColor(src.w, d1.w, r, p.colour, p.tolerance, p.paint);
    }
    {
        PoolOf pool(4);
        for (const Point& p : points) MP_PaintSpuitColor(src.w, d2.w, r, p.colour, p.tolerance, p.paint);
    }
    EXPECT_EQ(d1.bytes(), d2.bytes());
    // Every paint left its mark, and nothing outside the rectangle was touched.
    int painted[4] = {};
    for (int v = 0; v < bounds.bottom; ++v)
        for (int h = 0; h < bounds.right; ++h) {
            auto p = d1.get(h, v);
            bool inside = v >= r.top && v < r.bottom && h >= r.left && h < r.right;
            if (!inside) {
                EXPECT_EQ(p, (std::array<int, 4>{255, 255, 255, 255}));
            }
            for (int i = 0; i < 4; ++i) {
                UInt32 w = UInt32(points[i].paint);
                // The paint word is taken apart from its low byte up, into alpha, red, green and
                // blue, the order in which get returns them.
                if (p ==
                    std::array<int, 4>{int(w & 0xFF), int(w >> 8 & 0xFF), int(w >> 16 & 0xFF), int(w >> 24)})
                    ++painted[i];
            }
        }
    // Without these counts the comparison above would also pass if a point had painted nothing in
    // either run.
    for (int i = 0; i < 4; ++i) EXPECT_GT(painted[i], 0) << i;
}

} // namespace
