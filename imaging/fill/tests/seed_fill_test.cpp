/*
 * Runs the seed fills on small pixel maps and checks the pixel count, the painted bounds and the
 * pixels left behind. The FillDepth bodies run at 16 and 32 bits, with black, white and red
 * supplying the matching pixel values. A fill object first gets its map and limit through SetUp;
 * the direct myFill16 and myFill32 calls also need SetUpFillColor, while myFillColor takes seed
 * and colour itself and writes the bounds into its rectangle. The SeedFill cases work at one depth
 * and cover a full seed stack, deep nesting, edge colours and recolouring by area.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/fill/seed_fill.h"
#include "imaging/fill/tests/fill_world.h"
#include "tests/support/rect_compare.h"

using q7n::test::FillWorld;

namespace {

constexpr UInt32 black(short depth) {
    return depth == 16 ? 0 : 0xFF000000u;
}
constexpr UInt32 white(short depth) {
    return depth == 16 ? 0x7FFF : 0xFFFFFFFFu;
}
constexpr UInt32 red(short depth) {
    return depth == 16 ? 0x7C00 : 0xFFFF0000u;
}

// The fills throw a pointer to a length-prefixed string: byte 0 holds 19 and the 19 characters
// follow, so the comparison starts at m + 1 and needs no terminating zero.
bool isStackOver(const unsigned char* m) {
    return m[0] == 19 && std::memcmp(m + 1, "ColorFill StackOver", 19) == 0;
}

class FillDepth : public ::testing::TestWithParam<short> {};

TEST_P(FillDepth, OnePixelArea) {
    const short d = GetParam();
    FillWorld w(d, {"....", "..#.", "....", "...."}, black(d), white(d));
    CMyFill f;
    Rect lim = w.bounds;
    f.SetUp(w.pm(), &lim, 0);
    Rect r = w.bounds;
    // The seed is given as h 2, v 1, whereas Rect lists top, left, bottom, right with exclusive
    // far edges, so this pixel comes back as {1, 2, 2, 3}.
    f.myFillColor(&r, 2, 1, red(d));
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(r, (Rect{1, 2, 2, 3}));
    EXPECT_EQ(w.get(2, 1), red(d));
    EXPECT_EQ(w.countOf(red(d)), 1);
}

TEST_P(FillDepth, CornerTouchingAreas) {
    const short d = GetParam();
    const std::vector<std::string> pic = {"##...", "##...", "..##.", "..##.", "....."};
    // The two 2 x 2 squares meet at the corner between (1, 1) and (2, 2). With connect8 set the
    // fill crosses it and takes 4 + 4 pixels; without it the bounds stop at {0, 0, 2, 2}.
    struct Case {
        SInt16 connect8;
        SInt32 count;
        Rect rect;
    } cases[] = {{1, 8, {0, 0, 4, 4}}, {0, 4, {0, 0, 2, 2}}};
    for (const auto& c : cases) {
        FillWorld w(d, pic, black(d), white(d));
        CMyFill f;
        Rect lim = w.bounds;
        f.SetUp(w.pm(), &lim, 0);
        f.connect8 = c.connect8;
        Rect r = w.bounds;
        f.myFillColor(&r, 0, 0, red(d));
        EXPECT_EQ(f.count, c.count) << "connect8 " << c.connect8;
        EXPECT_EQ(r, c.rect) << "connect8 " << c.connect8;
        EXPECT_EQ(w.countOf(red(d)), c.count);
    }
    // The group fill joins only through sides, whatever connect8 said before.
    // At 32 bits the group fill takes only pixels whose mark bit (top of alpha) is clear.
    FillWorld w(d, pic, 0, white(d));
    CMyFillGroup g;
    Rect lim = w.bounds;
    g.SetUp(w.pm(), &lim, 0);
    g.SetUpFillColor(0, d == 16 ? 0x001F : 0x000000FF);
    if (d == 16) {
        g.myFill16(0, 0);
    } else {
        g.myFill32(0, 0);
    }
    EXPECT_EQ(g.count, 4);
}

TEST_P(FillDepth, FillEqualToSeedPaintsNothing) {
    const short d = GetParam();
    FillWorld w(d, {"##", "##"}, black(d), white(d));
    CMyFill f;
    Rect lim = w.bounds;
    f.SetUp(w.pm(), &lim, 0);
    Rect r = w.bounds;
    f.myFillColor(&r, 0, 0, black(d));
    EXPECT_EQ(f.count, 0);
    // With no pixel painted the bounds come back inverted, top 32000 and bottom -31999, so count
    // has to be tested before the rectangle is used.
    EXPECT_EQ(r, (Rect{32000, 32000, -31999, -31999}));
    // FillColor asked to paint a colour with itself returns instead of looping.
    r = w.bounds;
    f.FillColor(&r, long(black(d)), long(black(d)));
    EXPECT_EQ(f.count, 0);
}

TEST_P(FillDepth, FillColorPaintsOnlyTheFirstArea) {
    const short d = GetParam();
    FillWorld w(d, {".....", ".#..#", ".#..#"}, black(d), white(d));
    CMyFill f;
    Rect lim = w.bounds;
    f.SetUp(w.pm(), &lim, 0);
    Rect r = w.bounds;
    // No seed is passed: FillColor looks for the black itself and starts from the column at h 1.
    // The equal column at h 4 stays black.
    f.FillColor(&r, long(black(d)), long(red(d)));
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(r, (Rect{1, 1, 3, 2}));
    EXPECT_EQ(w.get(4, 1), black(d));
}

TEST_P(FillDepth, FillNeverLeavesTheLimit) {
    const short d = GetParam();
    FillWorld w(d, Rect{0, 0, 6, 6});
    w.fill(black(d));
    CMyFill f;
    // Rows 1 to 3 and columns 1 to 4 lie inside, 3 x 4 = 12 pixels. The whole map is black, so
    // nothing but the limit can stop the fill.
    Rect lim{1, 1, 4, 5};
    f.SetUp(w.pm(), &lim, 0);
    Rect r = lim;
    f.myFillColor(&r, 2, 2, red(d));
    EXPECT_EQ(f.count, 12);
    EXPECT_EQ(r, lim);
    EXPECT_EQ(w.countOf(red(d)), 12);
    // A seed outside the limit paints nothing.
    r = Rect{1, 1, 4, 5};
    f.myFillColor(&r, 0, 0, white(d));
    EXPECT_EQ(f.count, 0);
}

TEST_P(FillDepth, GroupFillLeavesNoMarks) {
    const short d = GetParam();
    FillWorld w(d, Rect{0, 0, 8, 8});
    // A square of near-greys inside white: every channel within 3 steps of the reference at 16
    // bits (tolerance 12), within 3 of 8-bit steps at 32 bits.
    const UInt32 ref = d == 16 ? (10u << 10 | 10u << 5 | 10u) : 0x00505050u;
    // Against ref the channels differ by +2, -1 and +3 levels at 16 bits and by 3, 0 and 2 at 32
    // bits. The two values alternate like a chessboard, so the count reaches 16 only if both are
    // accepted.
    const UInt32 near = d == 16 ? (12u << 10 | 9u << 5 | 13u) : 0x00535052u;
    for (int v = 2; v < 6; ++v)
        for (int h = 2; h < 6; ++h) w.set(h, v, ((h + v) & 1) ? near : ref);
    CMyFillGroup g;
    Rect lim = w.bounds;
    g.SetUp(w.pm(), &lim, 0);
    const UInt32 fill = d == 16 ? 0x001F : 0x000000FF;
    g.SetUpFillColor(ref, fill);
    if (d == 16) {
        g.myFill16(3, 3);
    } else {
        g.myFill32(3, 3);
    }
    EXPECT_EQ(g.count, 16);
    // Has to follow the fill. A pixel still carrying its mark would not equal fill, so the countOf
    // check fails as well if one is left.
    g.RejectHiBitFlag();
    int marked = 0;
    for (int v = 0; v < 8; ++v)
        for (int h = 0; h < 8; ++h) marked += isPaintedMark(&w.pb, h, v);
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(w.countOf(fill), 16);
    if (d == 32) {
        // The mark goes with the whole alpha byte of every pixel of the rectangle.
        for (int v = 0; v < 8; ++v)
            for (int h = 0; h < 8; ++h) EXPECT_EQ(w.get(h, v) >> 24, 0u);
    }
}

TEST_P(FillDepth, RejectAfterEmptyFillLeavesPixels) {
    const short d = GetParam();
    FillWorld w(d, Rect{0, 0, 4, 4});
    CMyFillGroup g;
    Rect lim = w.bounds;
    g.SetUp(w.pm(), &lim, 0);
    g.SetUpFillColor(0, 0x1F);
    if (d == 16) {
        g.myFill16(1, 1);
    } else {
        g.myFill32(1, 1);
    }
    // The reference 0 matches nothing in a white map. With count 0 the clearing must leave the
    // pixels alone; at 32 bits it would otherwise take the alpha from white.
    EXPECT_EQ(g.count, 0);
    g.RejectHiBitFlag();
    EXPECT_EQ(w.countOf(white(d)), 16);
}

TEST_P(FillDepth, SamplingOfOnePixelIsItsColour) {
    const short d = GetParam();
    FillWorld w(d, Rect{0, 0, 3, 3});
    const UInt32 c = d == 16 ? (3u << 10 | 17u << 5 | 30u) : 0xFF1188EEu;
    w.set(1, 1, c);
    CMyFillGroup g;
    Rect lim = w.bounds;
    g.SetUp(w.pm(), &lim, 0);
    RGBColor rgb = g.Sampling(1, 1);
    if (d == 16) {
        EXPECT_EQ(g.targetColor16, c);
        EXPECT_EQ(rgb.red, UInt16(3 << 11 | 1 << 7));
    } else {
        EXPECT_EQ(g.targetColor32, c & 0x00FFFFFF);
        EXPECT_EQ(rgb.green, 0x8800);
    }
    // A square reaching past the limit averages the pixels inside only.
    g.SetSample(1);
    Rect corner{0, 0, 1, 1};
    // limitRect is narrowed to pixel (0, 0), which leaves the coloured pixel at (1, 1) outside. If
    // it were averaged in, the result would fall below white.
    g.limitRect = corner;
    g.Sampling(0, 0);
    EXPECT_EQ(d == 16 ? UInt32(g.targetColor16) : g.targetColor32, white(d) & (d == 16 ? 0x7FFF : 0xFFFFFF));
}

INSTANTIATE_TEST_SUITE_P(Depths, FillDepth, ::testing::Values(short(16), short(32)));

TEST(SeedFill, CombBeyondTheSeedStackThrows) {
    // One run whose rows above and below hold 20000 separate stretches in all.
    const short width = 20000;
    FillWorld w(16, Rect{0, 0, 3, width});
    w.fill(0);
    for (int h = 1; h < width; h += 2) {
        w.set(h, 0, 0x7FFF);
        w.set(h, 2, 0x7FFF);
    }
    CMyFill f;
    Rect lim = w.bounds;
    f.SetUp(w.pm(), &lim, 0);
    Rect r = lim;
    try {
        f.myFillColor(&r, 0, 1, 0x001F);
        FAIL() << "no exception";
    } catch (const unsigned char* m) {
        EXPECT_TRUE(isStackOver(m));
    }
    // The run painted before the stack filled stays painted.
    EXPECT_EQ(w.get(width - 1, 1), 0x001Fu);
}

TEST(SeedFill, DeepAreaAt32BitsReportsTheCut) {
    // A one-pixel column nests one level per row.
    struct Case {
        short height;
        bool throws;
    } cases[] = {{16000, false}, {17000, true}};
    // The nesting limit lies between the two heights: 16000 rows finish with count 16000, 17000
    // end in the exception.
    for (const auto& c : cases) {
        FillWorld w(32, Rect{0, 0, c.height, 1});
        w.fill(0xFF000000u);
        CMyFill f;
        Rect lim = w.bounds;
        f.SetUp(w.pm(), &lim, 0);
        f.SetUpFillColor(0xFF000000u, 0xFFFF0000u);
        bool threw = false;
        try {
            f.myFill32(0, 0);
        } catch (const unsigned char* m) {
            threw = isStackOver(m);
        }
        EXPECT_EQ(threw, c.throws);
        // The counter is back at rest, so later fills on this object are whole.
        EXPECT_EQ(f.nestLevel, 0u);
        EXPECT_EQ(f.StackOver(), 0);
        if (!c.throws) {
            EXPECT_EQ(f.count, c.height);
        }
    }
}

TEST(SeedFill, EdgeColourFillPaintsRunEnds) {
    FillWorld w(16, {".......", ".#####.", ".#####.", ".#####.", "......."}, 0, 0x7FFF);
    CMyFill f;
    Rect lim = w.bounds;
    f.SetUp(w.pm(), &lim, 0);
    f.SetUpFillColor(0, 0x001F);
    f.myFill16(3, 2, short(0x7C00));
    // Every run spreads through its interior columns only; its two ends take the edge colour.
    for (int v = 1; v <= 3; ++v) {
        EXPECT_EQ(w.get(1, v), 0x7C00u);
        EXPECT_EQ(w.get(5, v), 0x7C00u);
        for (int h = 2; h <= 4; ++h) EXPECT_EQ(w.get(h, v), 0x001Fu);
    }
    EXPECT_EQ(f.count, 9);
    // fillRect holds inclusive edges, rows 1 to 3 and columns 2 to 4, unlike the rectangle that
    // myFillColor hands back. The 9 counted pixels are this 3 x 3 interior; the edge colour is not
    // counted.
    EXPECT_EQ(f.fillRect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(f.nestLevel, 0u);
}

class SmallCut : public CFillSmallCut {
public:
    SmallCut(SInt32 area, UInt16 cut) {
        minArea = area;
        cutColor = cut;
    }
};

TEST(SeedFill, SmallCutKeepsOrCutsByArea) {
    // An area has to exceed minArea to keep its fill: 4 pixels against 3 stay 0x001F, 4 against 4
    // turn 0x7C00. count is 4 either way.
    struct Case {
        SInt32 minArea;
        UInt32 expect;
    } cases[] = {{3, 0x001F}, {4, 0x7C00}};
    for (const auto& c : cases) {
        FillWorld w(16, {"......", ".##...", ".##..#", "......"}, 0, 0x7FFF);
        SmallCut f(c.minArea, 0x7C00);
        Rect lim = w.bounds;
        f.SetUp(w.pm(), &lim, 0);
        Rect r = lim;
        f.myFillColor(&r, 1, 1, 0x001F);
        EXPECT_EQ(f.count, 4);
        EXPECT_EQ(w.countOf(c.expect), 4) << "minArea " << c.minArea;
        EXPECT_EQ(w.get(5, 2), 0u);
    }
}

} // namespace
