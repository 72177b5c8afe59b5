/*
 * Checks the edge and sharpening filters pixel by pixel against formulas written out in the tests.
 * Two noise worlds built from one seed start equal: the filter changes one in place, and the other
 * stays as the source of the expected values and of the pixels that must keep their bytes. rgbAt
 * and fill hide the two pixel layouts, while expectSameOutside compares raw bytes, so alpha and
 * the spare bit of a 16-bit pixel count too. Pictures with one level or a single step cover flat
 * areas and saturation. Rectangles are written top, left, bottom, right, but pixels are addressed
 * column first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/filters/edges.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;
using q7n::test::ScopedValue;

namespace edges_test {
namespace {

struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

// At 32 bits byte 0 is alpha and is skipped; at 16 bits the channels are five-bit fields and bit
// 15 is dropped. A test that cares about either has to read the raw bytes.
RGB rgbAt(const NoiseWorld& w, int h, int v) {
    const UInt8* p = w.at(h, v);
    if (GetPixDepth(w.pm()) == 32) return RGB{p[1], p[2], p[3]};
    UInt16 x = load16(p);
    return RGB{(x >> 10) & 31, (x >> 5) & 31, x & 31};
}

// Levels are not masked, so colourAt must return values that fit the depth: at 16 bits a green of
// 32 would land in red's lowest bit. The 32-bit top byte is 0x5A, neither 0 nor 255, so a filter
// that writes one of those there shows up in a byte comparison.
void fill(const NoiseWorld& w, auto colourAt) {
    for (int v = w.bounds().top; v < w.bounds().bottom; ++v)
        for (int h = w.bounds().left; h < w.bounds().right; ++h) {
            RGB c = colourAt(h, v);
            if (GetPixDepth(w.pm()) == 16)
                store16(w.at(h, v), UInt16(c.r << 10 | c.g << 5 | c.b));
            else
                store32(w.at(h, v), 0x5A000000u | UInt32(c.r << 16 | c.g << 8 | c.b));
        }
}

bool inRect(const Rect& r, int h, int v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

// Every pixel outside `keep` of a and b has the same bytes.
void expectSameOutside(const NoiseWorld& a, const NoiseWorld& b, const Rect& keep) {
    // The loop bounds and the pixel size come from a, so b must have the same bounds and depth.
    const std::size_t bpp = std::size_t(GetPixDepth(a.pm()) / 8);
    for (int v = a.bounds().top; v < a.bounds().bottom; ++v)
        for (int h = a.bounds().left; h < a.bounds().right; ++h)
            if (!inRect(keep, h, v)) {
                ASSERT_EQ(std::memcmp(a.at(h, v), b.at(h, v), bpp), 0) << h << "," << v;
            }
}

} // namespace
} // namespace edges_test

using namespace edges_test;

// The flag is tried at 0 and at what detectSSE reports, and both runs must meet the same formula.
TEST(Edge, FollowsTheDiagonalDifferencesOnNoiseWithBothPaths) {
    for (short depth : {16, 32})
        for (UInt8 sse : {UInt8(0), detectSSE()})
            for (Rect r : {Rect{1, 2, 17, 23}, Rect{0, 0, 20, 26}, Rect{3, 3, 6, 8}, Rect{5, 5, 7, 7}}) {
                ScopedValue guard(gHasSSE, sse);
                NoiseWorld w(depth, Rect{0, 0, 20, 26}, 11), ref(depth, Rect{0, 0, 20, 26}, 11);
                Edge(w.pm(), &r);
                const int top = 31 * (depth == 32 ? 8 : 1) + (depth == 32 ? 7 : 0);
                // A ring one pixel wide just inside r must stay as it was. For Rect{3, 3, 6, 8}
                // that leaves row 4, columns 4 to 6; for Rect{5, 5, 7, 7} inner is empty, so no
                // pixel at all may change.
                Rect inner{short(r.top + 1), short(r.left + 1), short(r.bottom - 1), short(r.right - 1)};
                expectSameOutside(w, ref, inner);
                for (int v = inner.top; v < inner.bottom; ++v)
                    for (int h = inner.left; h < inner.right; ++h) {
                        // L is the pixel below and D the one below and to the right, so P - D and
                        // R - L are the two diagonals of a 2 x 2 block. They are read from ref
                        // because w has already been overwritten.
                        RGB p = rgbAt(ref, h, v), R = rgbAt(ref, h + 1, v), L = rgbAt(ref, h, v + 1),
                            D = rgbAt(ref, h + 1, v + 1);
                        // At 16 bits, P 10, D 14, R 7 and L 9 give 3 * (4 + 2) = 18; differences
                        // adding up to 11 give 33, capped at 31.
                        auto ch = [&](int a, int d, int b, int c) {
                            return std::min(3 * (std::abs(a - d) + std::abs(b - c)), top);
                        };
                        RGB want{ch(p.r, D.r, R.r, L.r), ch(p.g, D.g, R.g, L.g), ch(p.b, D.b, R.b, L.b)};
                        ASSERT_EQ(rgbAt(w, h, v), want)
                            << depth << " sse " << int(sse) << " at " << h << "," << v;
                        if (depth == 32) {
                            ASSERT_EQ(w.at(h, v)[0], ref.at(h, v)[0]) << "alpha kept";
                        }
                    }
            }
}

// In column 4 one end of each diagonal lies on either side of the step, so the result is six times
// the step. At 16 bits a step of 5 gives 30 and 6 gives 36, capped at 31; at 32 bits 42 gives 252
// and 43 gives 258, capped at 255.
TEST(Edge, UniformGivesZeroAndStepsSaturate) {
    struct Case {
        short depth;
        int left, right; // levels either side of a vertical step between columns 4 and 5
        int want;        // the channel written left of the step
    } cases[] = {{16, 10, 10, 0}, {16, 10, 15, 30},   {16, 10, 16, 31},  {16, 0, 31, 31},
                 {32, 80, 80, 0}, {32, 80, 122, 252}, {32, 80, 123, 255}};
    for (auto c : cases) {
        NoiseWorld w(c.depth, Rect{0, 0, 8, 10}, 1);
        fill(w, [&](int h, int) {
            int l = h <= 4 ? c.left : c.right;
            return RGB{l, l, l};
        });
        NoiseWorld ref(c.depth, Rect{0, 0, 8, 10}, 1);
        // The fill replaced w's noise, so ref has to take over its bytes. One copy of eight row
        // lengths relies on the rows lying one after another and on both worlds having the same
        // row length.
        std::memcpy(ref.row(0), w.row(0), std::size_t(w.rowBytes()) * 8);
        Rect r{0, 0, 8, 10};
        Edge(w.pm(), &r);
        EXPECT_EQ(rgbAt(w, 4, 3), (RGB{c.want, c.want, c.want}))
            << c.depth << " " << c.left << "->" << c.right;
        EXPECT_EQ(rgbAt(w, 2, 3), (RGB{0, 0, 0}));
        expectSameOutside(w, ref, Rect{1, 1, 7, 9});
    }
}

TEST(EdgeWithLight, SquaresTheDifferencesAndKeepsTheLastRowAndColumn) {
    for (short depth : {16, 32})
        for (long colour : {0L, 1L}) {
            NoiseWorld w(depth, Rect{0, 0, 12, 14}, 21), ref(depth, Rect{0, 0, 12, 14}, 21);
            Rect r{2, 1, 11, 13};
            EdgeWithLight(w.w, r, colour);
            // The last row and column of r have no neighbour below or to the right within it and
            // are kept. Unlike with Edge, the first row and column are written.
            expectSameOutside(w, ref, Rect{2, 1, 10, 12});
            for (int v = 2; v < 10; ++v)
                for (int h = 1; h < 12; ++h) {
                    RGB P = rgbAt(ref, h, v), R = rgbAt(ref, h + 1, v), L = rgbAt(ref, h, v + 1),
                        D = rgbAt(ref, h + 1, v + 1);
                    auto sq = [](int x) { return x * x; };
                    long s;
                    // With colour the strongest channel decides. Without it the three channels are
                    // added first, so a change of hue at an equal sum vanishes: pure red 31 beside
                    // pure green 31 gives 0.
                    if (colour) {
                        s = std::max({sq(P.r - D.r) + sq(R.r - L.r), sq(P.g - D.g) + sq(R.g - L.g),
                                      sq(P.b - D.b) + sq(R.b - L.b)}) *
                            (depth == 16 ? 4 : 3);
                    } else {
                        auto sum = [](RGB c) { return c.r + c.g + c.b; };
                        s = sq(sum(P) - sum(D)) + sq(sum(R) - sum(L));
                    }
                    // The limits are the last sums below the top level: 991 / 32 = 30 while 992
                    // gives 31, and 8159 / 32 = 254 while 8160 gives 255.
                    int g = depth == 16 ? (s <= 991 ? int(s / 32) : 31) : (s <= 8159 ? int(s / 32) : 255);
                    ASSERT_EQ(rgbAt(w, h, v), (RGB{g, g, g}))
                        << depth << " colour " << colour << " at " << h << "," << v;
                    if (depth == 32) {
                        ASSERT_EQ(w.at(h, v)[0], 0) << "alpha written 0";
                    }
                }
        }
}

TEST(EdgeWithLight, BlackToWhiteStepWithoutColourIsWhite) {
    for (short depth : {16, 32}) {
        NoiseWorld w(depth, Rect{0, 0, 4, 6}, 1);
        const int white = depth == 16 ? 31 : 255;
        fill(w, [&](int h, int) { return h < 3 ? RGB{0, 0, 0} : RGB{white, white, white}; });
        EdgeWithLight(w.w, Rect{0, 0, 4, 6}, 0);
        // At 16 bits the two diagonals each differ by 93 here, so s = 2 * 93 * 93 = 17298, far
        // beyond 991.
        EXPECT_EQ(rgbAt(w, 2, 1), (RGB{white, white, white})) << depth;
        EXPECT_EQ(rgbAt(w, 0, 1), (RGB{0, 0, 0})) << depth;
    }
}

TEST(DirectionalEdges, FollowTheirNeighboursAndTakeTheDarker) {
    NoiseWorld w(16, Rect{0, 0, 10, 12}, 31), ref(16, Rect{0, 0, 10, 12}, 31), br(16, Rect{0, 0, 10, 12}, 31),
        both(16, Rect{0, 0, 10, 12}, 31);
    Rect r{1, 2, 9, 11};
    EdgeTL(w.pm(), &r);
    EdgeBR(br.pm(), &r);
    auto b = [](RGB c) { return c.r + c.g + c.b; };
    // d is on the scale of three added channels, so 93 = 3 * 31 is the last value that division
    // maps into range.
    auto grey = [](int d) { return d <= 93 ? RGB{d / 3, d / 3, d / 3} : RGB{31, 31, 31}; };
    for (int v = 1; v < 9; ++v)
        for (int h = 2; h < 11; ++h) {
            if (v < 8 && h < 10) {
                // Three neighbours are added and the pixel is subtracted once, so a flat area does
                // not turn black: with a brightness of 30 throughout, d = 90 - 30 = 60 and the
                // grey is 20.
                int d = std::abs(b(rgbAt(ref, h + 1, v)) + b(rgbAt(ref, h + 1, v + 1)) +
                                 b(rgbAt(ref, h, v + 1)) - b(rgbAt(ref, h, v)));
                ASSERT_EQ(rgbAt(w, h, v), grey(d)) << "TL " << h << "," << v;
            } else {
                ASSERT_EQ(rgbAt(w, h, v), rgbAt(ref, h, v)) << "TL keeps its last row and column";
            }
            if (v > 1 && h > 2) {
                int d = std::abs(b(rgbAt(ref, h - 1, v)) + b(rgbAt(ref, h - 1, v - 1)) +
                                 b(rgbAt(ref, h, v - 1)) - b(rgbAt(ref, h, v)));
                ASSERT_EQ(rgbAt(br, h, v), grey(d)) << "BR " << h << "," << v;
            }
        }
    EdgeTLBR(both.pm(), &r);
    expectSameOutside(both, ref, r);
    for (int v = 1; v < 9; ++v)
        for (int h = 2; h < 11; ++h) {
            // The darker of the two finished results wins, also where EdgeTL kept the source
            // pixel. Such a pixel's sum need not divide by three, and the rest is dropped: 10, 11,
            // 10 gives 31 / 3 = 10.
            int m = std::min(b(rgbAt(w, h, v)), b(rgbAt(br, h, v))) / 3;
            ASSERT_EQ(rgbAt(both, h, v), (RGB{m, m, m})) << h << "," << v;
        }
}

TEST(SharpPicture, UniformIsUnchangedAndNoiseFollowsTheLaplacian) {
    NoiseWorld u(16, Rect{0, 0, 6, 7}, 1);
    fill(u, [](int, int) { return RGB{7, 19, 30}; });
    auto before = u.bytes();
    Rect all{0, 0, 6, 7};
    sharpPicture(u.pm(), &all);
    EXPECT_EQ(u.bytes(), before);

    NoiseWorld w(16, Rect{0, 0, 9, 9}, 41), ref(16, Rect{0, 0, 9, 9}, 41);
    Rect r{1, 1, 8, 7};
    sharpPicture(w.pm(), &r);
    expectSameOutside(w, ref, r);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            // Neighbours outside r do not count, so n is 8 inside, 5 on a side and 3 in a corner.
            // The centre's weight n + 1 follows it, which keeps flat areas at their level. With n
            // = 8, a level of 10 and neighbours adding up to 72 give 90 - 72 = 18.
            int n = 0, s[3] = {0, 0, 0};
            for (int dv = -1; dv <= 1; ++dv)
                for (int dh = -1; dh <= 1; ++dh)
                    if ((dv || dh) && inRect(r, h + dh, v + dv)) {
                        RGB q = rgbAt(ref, h + dh, v + dv);
                        s[0] += q.r, s[1] += q.g, s[2] += q.b, ++n;
                    }
            RGB c = rgbAt(ref, h, v);
            auto ch = [&](int x, int sum) { return std::clamp((n + 1) * x - sum, 0, 31); };
            ASSERT_EQ(rgbAt(w, h, v), (RGB{ch(c.r, s[0]), ch(c.g, s[1]), ch(c.b, s[2])})) << h << "," << v;
        }
}

TEST(EdgePrewitt, BlackRingAndCompassResponse) {
    NoiseWorld w(16, Rect{0, 0, 7, 7}, 1);
    // A bright right half: the interior pixels next to the step respond, the uniform ones do not.
    fill(w, [](int h, int) { return h >= 4 ? RGB{31, 31, 31} : RGB{0, 0, 0}; });
    Rect r{0, 0, 7, 7};
    EdgePrewitt(w.pm(), &r, 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(load16(w.at(i, 0)), 0);
        EXPECT_EQ(load16(w.at(i, 6)), 0);
        EXPECT_EQ(load16(w.at(0, i)), 0);
        EXPECT_EQ(load16(w.at(6, i)), 0);
    }
    // The windows around columns 1 and 5 cover columns 0 to 2 and 4 to 6, so neither reaches
    // across the step.
    EXPECT_EQ(load16(w.at(1, 3)), 0) << "uniform dark";
    EXPECT_EQ(load16(w.at(5, 3)), 0) << "uniform bright";
    // Left of the step: v of white is 31 + 31 + 0x7FFF; the best run of five covers the three
    // bright ones: 2 * 3 * 32829 = 196974, / 512 = 384, capped at 93, grey 31.
    EXPECT_EQ(load16(w.at(3, 3)), 0x7FFF);
    // A divisor that would be zero or negative does not divide by zero.
    for (short sensitivity : {short(-16), short(-100), short(2000)}) {
        NoiseWorld n(16, Rect{0, 0, 6, 6}, 3);
        Rect all{0, 0, 6, 6};
        EdgePrewitt(n.pm(), &all, sensitivity);
        EXPECT_EQ(load16(n.at(0, 0)), 0);
    }
}

TEST(SharpEdge, LeavesEverythingOutsideItsRectangle) {
    NoiseWorld w(16, Rect{0, 0, 16, 16}, 51), ref(16, Rect{0, 0, 16, 16}, 51);
    Rect r{4, 5, 12, 11};
    sharpEdge(w.pm(), &r);
    expectSameOutside(w, ref, r);
    // Inside, every pixel is its own or one of its neighbours inside the rectangle.
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            // A result equal to none of these source pixels would be a mixture or come from
            // outside r. The next test checks which neighbour is chosen.
            bool found = false;
            for (int dv = -1; dv <= 1 && !found; ++dv)
                for (int dh = -1; dh <= 1 && !found; ++dh)
                    found =
                        inRect(r, h + dh, v + dv) && std::memcmp(w.at(h, v), ref.at(h + dh, v + dv), 2) == 0;
            ASSERT_TRUE(found) << h << "," << v;
        }
}

TEST(SharpEdge, AStrongEdgePixelTakesItsClosestNeighbour) {
    // Columns 0..3 black, 4..7 white, one grey pixel at (4, 4) on the step: its closest neighbour in
    // brightness (order NW, N, NE, W, E, SW, S, SE) is the white one above.
    NoiseWorld w(16, Rect{0, 0, 9, 8}, 1);
    fill(w, [](int h, int v) {
        return h == 4 && v == 4 ? RGB{20, 20, 20} : (h >= 4 ? RGB{31, 31, 31} : RGB{0, 0, 0});
    });
    Rect r{0, 0, 9, 8};
    sharpEdge(w.pm(), &r);
    // Brightness here is 60, against 93 for white and 0 for black: distances 33 and 60, so white
    // wins.
    EXPECT_EQ(load16(w.at(4, 4)), 0x7FFF);
}

TEST(SixteenBitOperators, LeaveOtherDepthsAlone) {
    using Op = void (*)(PixMapHandle, const Rect*);
    // The lambda fixes the third argument of EdgePrewitt so that it fits Op; having no capture, it
    // converts to a plain function pointer.
    Op ops[] = {EdgeTL,       EdgeBR,    EdgeTLBR,
                sharpPicture, sharpEdge, [](PixMapHandle pm, const Rect* r) { EdgePrewitt(pm, r, 0); }};
    for (Op op : ops) {
        NoiseWorld w(32, Rect{0, 0, 8, 8}, 61);
        auto before = w.bytes();
        Rect r{0, 0, 8, 8};
        op(w.pm(), &r);
        EXPECT_EQ(w.bytes(), before);
    }
}
