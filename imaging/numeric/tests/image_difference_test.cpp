// Image difference: the vector path against the plain rule, the cells, the signed mode, the
// sampled difference and the bright-pixel count.
#include "imaging/numeric/image_difference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::TestWorld;

// A grid with its own arrays, laid out over a rectangle with cells of about edge pixels.
struct Grid {
    // c holds raw pointers into these vectors, so a Grid must outlive the calls that use its
    // cells. pic and cap have three entries per cell, one for each colour.
    std::vector<SInt32> diff, count, pic, cap;
    std::vector<UInt8> ng, rej;
    DiffCell c{};
    Grid(int width, int height, int cw, int ch) {
        // Division rounds down but gives at least one cell, and the cell size is then worked out
        // again from the number of cells. A width of 13 with edge 8 gives one column 13 wide; a
        // width of 33 gives four columns of 8 with one pixel left over.
        c.columns = std::max(1, width / cw);
        c.rows = std::max(1, height / ch);
        c.cellWidth = width / c.columns;
        c.cellHeight = height / c.rows;
        c.count = c.columns * c.rows;
        diff.assign(std::size_t(c.count), 77); // stale values the operator must clear
        count.assign(std::size_t(c.count), 0);
        pic.assign(std::size_t(c.count) * 3, 77);
        cap.assign(std::size_t(c.count) * 3, 77);
        ng.assign(std::size_t(c.count), 0);
        rej.assign(std::size_t(c.count), 0);
        // The pointers are taken after the assigns, because those allocate the storage.
        c.diff = diff.data(), c.pixelCount = count.data(), c.pictureRGB = pic.data(),
        c.captureRGB = cap.data();
        c.colorNG = ng.data(), c.reject = rej.data();
    }
};

PixMapHandle pmOf(const TestWorld& w) {
    return GetGWorldPixMap(w.world());
}

TEST(SubBits, VectorPathEqualsPlainForEveryWidth) {
    std::mt19937 rng(11);
    for (int width = 1; width <= 33; ++width) {
        for (int cellEdge : {1, 3, 8}) {
            const int height = 7;
            const Rect rect{2, 1, short(2 + height), short(1 + width)};
            // Only top and left are used: the second rectangle takes its size from the first, so
            // the zeros for bottom and right do not make it empty. The two origins differ, so a
            // mix-up of the offsets would show.
            const Rect rect2{1, 3, 0, 0};
            TestWorld a(16, Rect{0, 0, 10, short(width + 4)});
            // The operator writes the difference into its second picture, so each path needs its
            // own copy with the same start. The first picture is shared by both runs.
            TestWorld b1(16, Rect{0, 0, 10, short(width + 6)}), b2(16, Rect{0, 0, 10, short(width + 6)});
            a.forEach([&](int h, int v) { a.setPx(h, v, rng() & 0xFFFF); });
            std::vector<std::uint32_t> before;
            b1.forEach([&](int h, int v) {
                std::uint32_t px = rng() & 0xFFFF;
                b1.setPx(h, v, px);
                b2.setPx(h, v, px);
                before.push_back(px);
            });
            Grid g1(width, height, cellEdge, cellEdge), g2(width, height, cellEdge, cellEdge);
            const long plain = q7n::imaging::subBitsAbs(pmOf(a), pmOf(b1), &rect, &rect2, &g1.c, false);
            const long vector = q7n::imaging::subBitsAbs(pmOf(a), pmOf(b2), &rect, &rect2, &g2.c, true);
            ASSERT_EQ(plain, vector) << width;
            EXPECT_EQ(g1.diff, g2.diff) << width;
            EXPECT_EQ(g1.pic, g2.pic) << width;
            EXPECT_EQ(g1.cap, g2.cap) << width;
            // The cells must add up to the returned total, so pixels beyond the last whole cell
            // have to be counted in some cell as well.
            long cellSum = 0;
            for (SInt32 d : g1.diff) cellSum += d;
            EXPECT_EQ(cellSum, plain);
            // Same pictures afterwards, and nothing outside the second rectangle was written.
            std::size_t k = 0;
            b2.forEach([&](int h, int v) {
                ASSERT_EQ(b1.px(h, v), b2.px(h, v)) << width << " " << h << "," << v;
                // The area that may change starts at rect2's origin, column 3 and row 1, with the
                // size of rect. k follows the order in which before was filled.
                const bool in = v >= 1 && v < 1 + height && h >= 3 && h < 3 + width;
                if (!in) {
                    EXPECT_EQ(b2.px(h, v), before[k]) << width << " " << h << "," << v;
                }
                ++k;
            });
        }
    }
}

// The 32-bit vector path against the plain one: the same total, cells, colour sums and bytes of
// the second world (its alpha kept, nothing written outside the rectangle), for widths around the
// four-pixel group, odd origins, several cell layouts and a tall rectangle whose rows of cells end
// with a remainder.
TEST(SubBits, ThirtyTwoBitVectorPathEqualsPlain) {
    struct Case {
        int width, height, cellW, cellH;
    };
    std::vector<Case> cases;
    for (int width = 1; width <= 13; ++width)
        for (int edge : {1, 3, 8}) cases.push_back({width, 5, edge, edge});
    // Leaves a remainder both ways: 61 / 8 gives 7 columns of 8 with 5 pixels over, and 47 / 8
    // gives 5 rows of 9 with 2 over.
    cases.push_back({61, 47, 8, 8});
    cases.push_back({64, 130, 64, 130}); // one cell
    // One column and 9 rows of cells, each 3 high, so 2 of the 29 lines are left over.
    cases.push_back({37, 29, 37, 3});    // strips
    std::mt19937 rng(29);
    for (const Case& c : cases) {
        const Rect rect{3, 1, short(3 + c.height), short(1 + c.width)};
        const Rect rect2{1, 2, 0, 0};
        TestWorld a(32, Rect{0, 0, short(c.height + 5), short(c.width + 3)});
        TestWorld b1(32, Rect{0, 0, short(c.height + 3), short(c.width + 5)});
        TestWorld b2(32, Rect{0, 0, short(c.height + 3), short(c.width + 5)});
        // Alpha is random here too, so an alpha byte that leaked into the sums or into the second
        // world would show up.
        a.forEach([&](int h, int v) { a.setPx(h, v, std::uint32_t(rng())); });
        std::vector<std::uint32_t> before;
        b1.forEach([&](int h, int v) {
            // Mostly near the first picture, as a capture of the same part is, with outliers.
            const std::uint32_t px =
                (rng() % 4 == 0) ? std::uint32_t(rng()) : std::uint32_t(rng()) & 0xFF0F0F0Fu;
            // Both copies start from the same pixel. The masked branch above keeps its alpha and
            // limits each colour to 0 to 15, while one pixel in four has full-range colours.
            b1.setPx(h, v, px);
            b2.setPx(h, v, px);
            before.push_back(px);
        });
        Grid g1(c.width, c.height, c.cellW, c.cellH), g2(c.width, c.height, c.cellW, c.cellH);
        const long plain = q7n::imaging::subBitsAbs(pmOf(a), pmOf(b1), &rect, &rect2, &g1.c, false);
        const long vector = q7n::imaging::subBitsAbs(pmOf(a), pmOf(b2), &rect, &rect2, &g2.c, true);
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height) + " cells " +
                                  std::to_string(c.cellW) + " x " + std::to_string(c.cellH);
        ASSERT_EQ(plain, vector) << where;
        EXPECT_EQ(g1.diff, g2.diff) << where;
        EXPECT_EQ(g1.pic, g2.pic) << where;
        EXPECT_EQ(g1.cap, g2.cap) << where;
        std::size_t k = 0;
        b2.forEach([&](int h, int v) {
            ASSERT_EQ(b1.px(h, v), b2.px(h, v)) << where << " at " << h << "," << v;
            const bool in = v >= 1 && v < 1 + c.height && h >= 2 && h < 2 + c.width;
            // Inside the rectangle the colours change but the top byte must be the one the second
            // picture had; outside it the whole pixel must be.
            if (in)
                EXPECT_EQ(b2.px(h, v) >> 24, before[k] >> 24) << where << " alpha at " << h << "," << v;
            else
                EXPECT_EQ(b2.px(h, v), before[k]) << where << " outside at " << h << "," << v;
            ++k;
        });
    }
}

TEST(SubBits, WritesNothingRightOfTheRectangle) {
    for (bool vector : {false, true}) {
        for (int width = 1; width <= 33; ++width) {
            // The rectangle ends at the world's right edge and, in a second run, 3 pixels before it.
            for (int margin : {0, 3}) {
                TestWorld a(16, Rect{0, 0, 4, short(width + margin)}),
                    b(16, Rect{0, 0, 4, short(width + margin)});
                a.forEach([&](int h, int v) { a.setPx(h, v, 0x7FFF); });
                // 0x1234 splits into red 4, green 17 and blue 20. Against 31 in each channel of
                // 0x7FFF this leaves 27, 14 and 11.
                b.forEach([&](int h, int v) { b.setPx(h, v, 0x1234); });
                Rect r{0, 0, 4, short(width)};
                Grid g(width, 4, 2, 2);
                q7n::imaging::subBitsAbs(pmOf(a), pmOf(b), &r, &r, &g.c, vector);
                // Inside: the channel differences of 0x7FFF and 0x1234 (red 27, green 14, blue 11).
                for (int v = 0; v < 4; ++v)
                    for (int h = 0; h < width; ++h) EXPECT_EQ(b.px(h, v), 27u << 10 | 14u << 5 | 11u);
                // Checks the columns right of the rectangle; with margin 0 there are none and the
                // loop has nothing to do.
                for (int v = 0; v < 4; ++v)
                    for (int h = width; h < width + margin; ++h)
                        EXPECT_EQ(b.px(h, v), 0x1234u) << width << " " << h;
            }
        }
    }
}

TEST(SubBits, IdenticalPicturesAndThirtyTwoBits) {
    for (short depth : {short(16), short(32)}) {
        TestWorld a(depth, Rect{0, 0, 6, 6}), b(depth, Rect{0, 0, 6, 6});
        const std::uint32_t px = depth == 16 ? 0x2A5Fu : 0x11C08040u;
        a.forEach([&](int h, int v) { a.setPx(h, v, px); });
        b.forEach([&](int h, int v) { b.setPx(h, v, px); });
        Rect r{0, 0, 6, 6};
        Grid g(6, 6, 3, 3);
        // The sixth argument selects the mode: 0 sums absolute differences, as here, and 1 is the
        // signed mode tested further down.
        EXPECT_EQ(SubBits(pmOf(a), pmOf(b), &r, &r, 6, 0, &g.c), 0);
        for (SInt32 d : g.diff) EXPECT_EQ(d, 0);
        EXPECT_EQ(g.pic, g.cap);
        // The second picture is black, its alpha kept.
        b.forEach([&](int h, int v) { EXPECT_EQ(b.px(h, v), depth == 16 ? 0u : 0x11000000u); });
        // The colour sums use a common scale: a byte times 256 at 32 bits, a five-bit value times
        // 2112 at 16 bits. Red is 0xC0 in one case, giving 49,152, and 10 in the other, giving
        // 21,120; each counts nine times in a 3 × 3 cell.
        const SInt32 red = depth == 32 ? 0xC0 * 256 : ((0x2A5F >> 10) & 31) * 2112;
        EXPECT_EQ(g.pic[0], red * 9);
    }
    // 32-bit difference pixel and D.
    TestWorld a(32, Rect{0, 0, 1, 1}), b(32, Rect{0, 0, 1, 1});
    a.setPx(0, 0, 0x00102030u);
    b.setPx(0, 0, 0x7F302010u);
    Rect r{0, 0, 1, 1};
    Grid g(1, 1, 1, 1);
    // Red and blue differ by 0x20 in opposite directions and green not at all. The absolute values
    // add up to 0x40 instead of cancelling, and the stored pixel keeps the second picture's alpha,
    // 0x7F.
    EXPECT_EQ(SubBits(pmOf(a), pmOf(b), &r, &r, 6, 0, &g.c), 0x20 + 0 + 0x20);
    EXPECT_EQ(b.px(0, 0), 0x7F200020u);
}

TEST(SubBits, TopBitCountsFiveRedBitsAndIsCleared) {
    TestWorld a(16, Rect{0, 0, 1, 9}), b(16, Rect{0, 0, 1, 9});
    // Red is 3 with the unused top bit set. Taken as a sixth red bit it would read 35, and the
    // difference to 1 would be 34 instead of 2.
    a.forEach([&](int h, int v) { a.setPx(h, v, 0x8000u | (3u << 10)); });
    b.forEach([&](int h, int v) { b.setPx(h, v, 1u << 10); });
    Rect r{0, 0, 1, 9};
    for (bool vector : {false, true}) {
        // The previous run left its differences in b, so the start value has to be written again
        // for each path.
        b.forEach([&](int h, int v) { b.setPx(h, v, 1u << 10); });
        Grid g(9, 1, 9, 1);
        // A five-bit difference is widened to eight bits by repeating its high bits below: 2
        // becomes 16 | 0 = 16, and nine pixels give 144.
        EXPECT_EQ(q7n::imaging::subBitsAbs(pmOf(a), pmOf(b), &r, &r, &g.c, vector),
                  9 * ((2 << 3) | (2 >> 2)));
        b.forEach([&](int h, int v) { EXPECT_EQ(b.px(h, v), 2u << 10); });
    }
}

TEST(SubBits, TallCellHoldsTheWholeTotal) {
    TestWorld a(16, Rect{0, 0, 120, 16}), b(16, Rect{0, 0, 120, 16});
    a.forEach([&](int h, int v) { a.setPx(h, v, 0); });
    b.forEach([&](int h, int v) { b.setPx(h, v, 0x7FFF); });
    Rect r{0, 0, 120, 16};
    // 16 / 200 and 120 / 200 both round to 0 and are raised to 1, so one cell covers the whole
    // rectangle.
    Grid g(16, 120, 200, 200); // one cell, taller than 85 rows
    ASSERT_EQ(g.c.count, 1);
    q7n::test::ScopedValue sse(gHasSSE, UInt8(1));
    const long total = SubBits(pmOf(a), pmOf(b), &r, &r, 6, 0, &g.c);
    // A difference of 31 widens to 255, so a pixel adds 3 × 255 = 765. Down a column, 85 rows come
    // to 65,025 but 86 to 65,790, more than 16 bits can hold, so 120 rows show that no such limit
    // cuts the sum.
    EXPECT_EQ(total, 120L * 16 * 765);
    EXPECT_EQ(g.diff[0], total);
}

TEST(SubBits, SignedMode) {
    TestWorld a(16, Rect{0, 0, 4, 8}), b(16, Rect{0, 0, 4, 8});
    const unsigned grey = 10u << 10 | 10u << 5 | 10u;
    a.forEach([&](int h, int v) { a.setPx(h, v, grey + (2u << 10 | 2u << 5 | 2u)); }); // brighter by 2
    b.forEach([&](int h, int v) { b.setPx(h, v, grey); });
    Rect r{0, 0, 4, 8};
    Grid g(8, 4, 4, 4); // two cells of 16 pixels
    // Each channel differs by 2, which counts as 16. Three channels make 48 per pixel, 768 per
    // cell of 16 pixels and 1,536 for both cells.
    EXPECT_EQ(SubBits(pmOf(a), pmOf(b), &r, &r, 6, 1, &g.c), 2 * 8 * 3 * 2 * 16);
    EXPECT_EQ(g.diff[0], 8 * 3 * 2 * 16);
    EXPECT_EQ(g.diff[1], 8 * 3 * 2 * 16);
    // Left half brighter, right half darker within one cell: they cancel.
    a.forEach([&](int h, int v) {
        a.setPx(h, v, h < 4 ? grey + (2u << 10 | 2u << 5 | 2u) : grey - (2u << 10 | 2u << 5 | 2u));
    });
    b.forEach([&](int h, int v) { b.setPx(h, v, grey); });
    // A single cell takes in both halves: 16 pixels at +48 and 16 at -48 give 768 - 768 = 0, where
    // absolute differences would give 1,536.
    Grid one(8, 4, 8, 4);
    EXPECT_EQ(SubBits_not_ABS(pmOf(a), pmOf(b), &r, &r, &one.c), 0);
    EXPECT_EQ(one.diff[0], 0);
}

TEST(SubBits, SampledDifferenceAndCounts) {
    TestWorld a(32, Rect{0, 0, 4, 5}), b(32, Rect{0, 0, 4, 5});
    a.forEach([&](int h, int v) { a.setPx(h, v, 0xFF000000u); });
    b.forEach([&](int h, int v) { b.setPx(h, v, 0xFF000000u); });
    b.setPx(0, 0, 0xFF0A0000u);
    Rect r{0, 0, 4, 5};
    // The one differing pixel has red 10. That is above the last argument, 5, and 10000 is added
    // to the difference; in the next call the limit is 1000 and only 7 is added to the 7.
    EXPECT_EQ(SubBits3(pmOf(a), pmOf(b), &r, &r, 1, 1, 5), 10 + 10000);
    // Odd width 5: midX = 2, the middle column belongs to the left half.
    b.setPx(0, 0, 0xFF000000u);
    // The height of 4 puts row 3 in the lower half, and column 2 is the middle one of five.
    b.setPx(2, 3, 0xFF000007u); // bottom-left quadrant (2)
    EXPECT_EQ(SubBits3(pmOf(a), pmOf(b), &r, &r, 1, 1, 1000), 7 + 7);
    EXPECT_EQ(SubBits2(pmOf(a), pmOf(b), &r, &r), 7);
    // Depths that differ, or a rectangle outside a map: nothing.
    TestWorld c(16, Rect{0, 0, 4, 5});
    EXPECT_EQ(SubBits2(pmOf(a), pmOf(c), &r, &r), 0);
    // Columns and rows 2 to 5 reach past a world of 5 × 4. The call returns 0 and must leave b
    // unwritten, which the check of pixel (2, 3) confirms.
    Rect out{2, 2, 6, 6};
    Grid g(4, 4, 2, 2);
    EXPECT_EQ(SubBits(pmOf(a), pmOf(b), &out, &out, 6, 0, &g.c), 0);
    EXPECT_EQ(b.px(2, 3), 0xFF000007u);
    // Bright pixels.
    TestWorld w(16, Rect{0, 0, 2, 2});
    // The channel sums are 93 for 0x7FFF, 0 for black, 1 for the blue pixel and 48 for 0x4210,
    // which has 16 in each channel. A pixel counts when its sum is above the given percentage of
    // 93, so at 100 even full white does not count and at 0 only black is left out.
    w.setPx(0, 0, 0x7FFF), w.setPx(1, 0, 0), w.setPx(0, 1, 1), w.setPx(1, 1, 0x4210);
    EXPECT_EQ(CountWhiteThresholdose(w.world(), Rect{0, 0, 2, 2}, 100), 0);
    EXPECT_EQ(CountWhiteThresholdose(w.world(), Rect{0, 0, 2, 2}, 0), 3);
    EXPECT_EQ(CountWhiteThresholdose(w.world(), Rect{0, 0, 2, 2}, 50), 2); // 48 > 46
}

} // namespace
