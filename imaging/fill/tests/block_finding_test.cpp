// The two block finders and their filtering fill: reject flags, repainting, the listed entries
// and their centres, at both depths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/fill/block_finding.h"
#include "imaging/fill/tests/fill_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::imaging::BlockFindingHooks;
using q7n::imaging::BlockFindingSettings;
using q7n::test::FillWorld;
using BlockBag = q7n::hooks::Hooks<BlockFindingHooks>;

// Runs the filtering fill directly, then both block finders through FindBlockDubleBuufer, on small
// pictures whose results can be counted by hand. The direct tests copy each case's limits into the
// fill and read its reject flags. The finder tests pass their limits through a settings hook that
// reads the fixture's settings when it is called. A finder repaints the first image, so each run
// gets newly drawn worlds. The lists it returns are disposed of by the test.
constexpr short kRed = 0x7C00;

UInt32 ink(short depth) {
    return depth == 16 ? UInt32(kRed) : 0xFFFF0000u;
}
UInt32 ground(short depth) {
    return depth == 16 ? 0u : 0xFF000000u;
}

// The limits are loose enough that a test can tighten one field and know which check rejected the
// block. They do not lift every check: the diagonal case is still rejected as sparse with them.
BlockFindingSettings lenient() {
    BlockFindingSettings s;
    s.gapNarrow = 2;
    s.gapWide = 2;
    s.minArea = 1;
    s.minSide = 1;
    s.maxAspect = 100;
    s.maxGapPercent = 100;
    return s;
}

// One block through the filtering fill, the second image a copy of the first.
struct FillCase {
    const char* what;
    std::vector<std::string> rows;
    BlockFindingSettings s;
    SInt32 flags;
};

// Seeds the fill at the first ink pixel in reading order and returns the flags of that block
// alone, so a picture should hold one block. A picture without ink gives -1, which no case
// expects.
SInt32 fillFlags(const FillCase& c, FillWorld& img, FillWorld& second) {
    CFillSmallCutDubleBuufer f;
    Rect limit = img.bounds;
    f.SetUp(img.pm(), &limit, 0);
    // SetUp receives only the first image, so the bases of the second are set separately before
    // the fill compares the two.
    newSetPixBaseParam(second.pm(), &f.secondBases);
    f.minArea = c.s.minArea;
    f.minSide = c.s.minSide;
    f.maxAspect = c.s.maxAspect;
    f.maxGapPercent = c.s.maxGapPercent;
    f.rowGap = f.colGap = SInt16(c.s.gapNarrow);
    f.gapFill = 1;
    // The cut colour 1 differs from the ground 0, so rejected pixels can be counted afterwards.
    f.cutColor = 1;
    for (int v = 0; v < img.bounds.bottom; ++v)
        for (int h = 0; h < img.bounds.right; ++h)
            if (img.get(h, v) == UInt32(kRed)) {
                Rect r = limit;
                // The paint is 0x7FE0; with the mark in the top bit a pixel reads 0xFFE0, the
                // value the reject test looks for.
                f.myFillColor(&r, h, v, 0x7FE0);
                return f.rejectFlags;
            }
    return -1;
}

TEST(FilteringFill, EachRejectFlagAndItsLimit) {
    const std::vector<std::string> square = {"......", ".###..", ".###..", ".###..", "......"};
    auto with = [](auto change) {
        BlockFindingSettings s = lenient();
        change(s);
        return s;
    };
    // The square has 9 pixels, so minArea 9 passes and 10 fails. The diagonal puts 4 pixels in a 4
    // x 4 box. In the last case the gap is 2 pixels wide and the gap setting is 2: it stays open,
    // since even one closed pixel would exceed a share of 0 %. The one-pixel gaps in the cases
    // before it are closed.
    const FillCase cases[] = {
        {"exactly minArea", square, with([](auto& s) { s.minArea = 9; }), 0},
        {"one pixel below minArea", square, with([](auto& s) { s.minArea = 10; }), kBlockTooSmall},
        {"touching the limit", {"###...", "###...", "......"}, lenient(), kBlockSideOrBorder},
        {"narrower than minSide", square, with([](auto& s) { s.minSide = 4; }), kBlockSideOrBorder},
        {"square, maxAspect 1", square, with([](auto& s) { s.maxAspect = 1; }), 0},
        {"square, maxAspect 0", square, with([](auto& s) { s.maxAspect = 0; }), kBlockAspect},
        {"three to one, maxAspect 2",
         {".....", ".###.", "....."},
         with([](auto& s) { s.maxAspect = 2; }),
         kBlockAspect},
        {"sparse diagonal",
         {"......", ".#....", "..#...", "...#..", "....#.", "......"},
         lenient(),
         kBlockSparse},
        // One gap pixel in five painted: 20 %.
        {"gap share above the limit",
         {".....", ".#.#.", ".###.", "....."},
         with([](auto& s) { s.maxGapPercent = 19; }),
         kBlockGapShare},
        {"gap share at the limit",
         {".....", ".#.#.", ".###.", "....."},
         with([](auto& s) { s.maxGapPercent = 20; }),
         0},
        // The gap opens a row, so only the column pass closes it.
        {"gap closed down a column",
         {".....", ".##..", "..#..", ".##..", "....."},
         with([](auto& s) { s.maxGapPercent = 19; }),
         kBlockGapShare},
        {"gap too long to close",
         {"......", ".#..#.", ".####.", "......"},
         with([](auto& s) { s.maxGapPercent = 0; }),
         0},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both images hold the same picture, so the agreement check passes and only the limit
        // under test can set a flag.
        FillWorld img(16, c.rows, UInt32(kRed), 0), second(16, c.rows, UInt32(kRed), 0);
        EXPECT_EQ(fillFlags(c, img, second), c.flags);
        if (c.flags != 0) {
            // Rejected: every painted pixel is the cut colour, no mark stays.
            EXPECT_EQ(img.countOf(0xFFE0), 0);
            EXPECT_GT(img.countOf(1), 0);
        }
    }
}

TEST(FilteringFill, SecondImageMustAgreeOnAQuarter) {
    const std::vector<std::string> square = {"......", ".###..", ".###..", ".###..", "......"};
    const std::vector<std::string> two = {"......", ".#....", "......", "......", "......"};
    const std::vector<std::string> three = {"......", ".###..", "......", "......", "......"};
    FillWorld img(16, square, UInt32(kRed), 0), none(16, two, UInt32(kRed), 0);
    // 1 of 9 agrees: fewer than 9 / 4.
    EXPECT_EQ(fillFlags(FillCase{"", square, lenient(), 0}, img, none), kBlockNoCoincidence);
    // Three of the 9 pixels agree, which is above a quarter. The first call repainted img, so a
    // new image is needed.
    FillWorld img2(16, square, UInt32(kRed), 0), some(16, three, UInt32(kRed), 0);
    EXPECT_EQ(fillFlags(FillCase{"", square, lenient(), 0}, img2, some), 0);
}

class BlockFinders : public ::testing::TestWithParam<short> {
protected:
    BlockFinders() {
        // The hook returns the settings as they are when it is called, so a test may change them
        // up to its call of find. It captures the fixture and must not be called after the fixture
        // is gone.
        BlockBag::get().settings = [this] { return settings; };
    }
    // Both finders share one entry point, and the setting picks between them. With flags 2 the
    // tests get a list, with 0 a null handle and just the repainting.
    PaintParamHandle find(FillWorld& img, FillWorld& second, long flags, bool secondFinder = false) {
        settings.useSecondFinder = secondFinder;
        return FindBlockDubleBuufer(img.pm(), second.pm(), img.bounds, kRed, flags);
    }
    BlockBag::Scoped scoped;
    BlockFindingSettings settings = lenient();
    const short d = GetParam();
};

// A small block (4 pixels), a bigger one (9), and one on the border (6).
const std::vector<std::string> kThree = {
    "###.........", "###.........", "............", "....##......", "....##......",
    "............", "........###.", "........###.", "........###.", "............",
};

TEST_P(BlockFinders, FirstFinderListsAcceptedBlocksWithRegionAndCentre) {
    FillWorld img(d, kThree, ink(d), ground(d)), second(d, kThree, ink(d), ground(d));
    // Of the areas 6, 4 and 9 this cuts the 4; the 6 clears it but touches the border, which
    // leaves one entry.
    settings.minArea = 5;
    PaintParamHandle list = find(img, second, 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(PaintParamCount(list), 1);
    const PaintParam& e = (*list)[0];
    EXPECT_EQ(e.area, 9);
    EXPECT_EQ(e.rect.top, 6);
    EXPECT_EQ(e.rect.left, 8);
    EXPECT_EQ(e.rect.bottom, 9);
    EXPECT_EQ(e.rect.right, 11);
    EXPECT_NE(e.region, nullptr);
    EXPECT_EQ(e.centre.v, 7); // every entry has its centre, at both depths
    EXPECT_EQ(e.centre.h, 9);
    EXPECT_EQ(e.score, 0.0f);
    DisposePaintParam(list);
    const UInt32 kept = d == 16 ? 0x7FE0u : 0xFFFFFF00u, cut = d == 16 ? 0x0001u : 0xFF000001u;
    EXPECT_EQ(img.get(9, 7), kept);
    EXPECT_EQ(img.get(4, 3), cut); // too small
    EXPECT_EQ(img.get(0, 0), cut); // on the border
    // The alpha of the rectangle is opaque again.
    EXPECT_EQ(img.countOf(ground(d)), 12 * 10 - 9 - 4 - 6);
}

TEST_P(BlockFinders, CentresOfSeveralBlocksAreTheirOwn) {
    const std::vector<std::string> rows = {"..........", ".###..###.", ".###..###.", ".###..###.",
                                           "..........", "..........", "...#####..", "...#####..",
                                           "...#####..", ".........."};
    FillWorld img(d, rows, ink(d), ground(d)), second(d, rows, ink(d), ground(d));
    PaintParamHandle list = find(img, second, 2);
    ASSERT_EQ(PaintParamCount(list), 3);
    // Points are written v first: the last block covers rows 6 to 8 and columns 3 to 7, so its
    // centre is {7, 5}. Entries come in the order in which a row by row scan meets the blocks.
    const Point want[3] = {{2, 2}, {2, 7}, {7, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*list)[i].centre.v, want[i].v) << i;
        EXPECT_EQ((*list)[i].centre.h, want[i].h) << i;
    }
    DisposePaintParam(list);
}

TEST_P(BlockFinders, WithoutCollectingBothFindersStillRepaint) {
    settings.minArea = 5;
    {
        FillWorld img(d, kThree, ink(d), ground(d)), second(d, kThree, ink(d), ground(d));
        EXPECT_EQ(find(img, second, 0), nullptr);
        if (d == 16) {
            EXPECT_EQ(img.countOf(0x7FE0), 9);
            EXPECT_EQ(img.countOf(0x0001), 4 + 6);
        }
    }
    {
        FillWorld img(d, kThree, ink(d), ground(d)), second(d, kThree, ink(d), ground(d));
        EXPECT_EQ(find(img, second, 0, true), nullptr);
        if (d == 16) {
            // The second finder paints every block in the accepted colour, even the 4 pixels below
            // minArea and the 6 on the border: 19 in all.
            EXPECT_EQ(img.countOf(0x7FE0), 9 + 4 + 6);
        }
        EXPECT_EQ(img.countOf(ink(d)), 0);
    }
}

TEST_P(BlockFinders, SecondFinderTakesBorderBlocksWithTheirRegionAndCentre) {
    FillWorld img(d, kThree, ink(d), ground(d)), second(d, kThree, ink(d), ground(d));
    settings.minArea = 5;    // the second finder wants more than this
    settings.maxAspect = 50; // at 32 bits: the 3 x 2 block's side ratio is 66 %
    PaintParamHandle list = find(img, second, 2, true);
    // The area limit is exclusive here: 6 and 9 exceed 5 and are listed, the 4-pixel block is not.
    ASSERT_EQ(PaintParamCount(list), 2);
    EXPECT_EQ((*list)[0].area, 6);
    EXPECT_EQ((*list)[0].rect.top, 0);
    EXPECT_EQ((*list)[0].centre.v, 0); // the third of six pixels ends the top row
    EXPECT_EQ((*list)[0].centre.h, 1);
    EXPECT_NE((*list)[0].region, nullptr);
    EXPECT_FALSE(EmptyRgn((*list)[0].region));
    EXPECT_EQ((*list)[1].area, 9);
    EXPECT_EQ((*list)[1].centre.v, 7);
    EXPECT_EQ((*list)[1].centre.h, 9);
    DisposePaintParam(list);
}

TEST_P(BlockFinders, SecondFinderAlphaStopsAboveZero) {
    if (d != 32) GTEST_SKIP() << "the alpha count is a 32-bit matter";
    // 300 single-pixel blocks, every one listed.
    std::vector<std::string> rows(31, std::string(41, '.'));
    int n = 0;
    // Odd rows 1 to 29 and odd columns 1 to 39 give 15 x 20 = 300 separate dots, more than the 255
    // nonzero values an 8-bit alpha can hold.
    for (int v = 1; v < 31 && n < 300; v += 2)
        for (int h = 1; h < 41 && n < 300; h += 2, ++n) rows[v][h] = '#';
    FillWorld img(d, rows, ink(d), ground(d)), second(d, rows, ink(d), ground(d));
    // The second finder lists only areas above minArea, so single pixels need 0.
    settings.minArea = 0;
    settings.maxAspect = 100;
    PaintParamHandle list = find(img, second, 2, true);
    ASSERT_EQ(PaintParamCount(list), 300);
    // Every listed block has its own region and centre, the last ones sharing alpha 1.
    for (long i = 0; i < 300; ++i) {
        ASSERT_NE((*list)[i].region, nullptr) << i;
        // Twenty dots share a row: entry 45 is the sixth dot of the third dotted row, so its
        // centre is v 5, h 11.
        EXPECT_EQ((*list)[i].centre.v, 1 + 2 * (i / 20)) << i;
        EXPECT_EQ((*list)[i].centre.h, 1 + 2 * (i % 20)) << i;
    }
    DisposePaintParam(list);
    EXPECT_EQ(img.countOf(0xFFFFFF00u), 300);
}

TEST_P(BlockFinders, SeedStackOverflowReturnsNoneAndFreesTheList) {
    // A block listed first, then (with lattice) full rows joined by every other column, each row
    // leaving hundreds of pending seeds.
    auto image = [](bool lattice) {
        std::vector<std::string> rows(70, std::string(1000, '.'));
        for (int v = 1; v < 4; ++v) rows[v].replace(1, 3, "###");
        // Even rows from 6 to 68 are solid over columns 1 to 998; odd rows keep only the odd
        // columns, so 499 bridges lead from one solid row to the next.
        for (int v = 6; lattice && v < 69; ++v)
            for (int h = 1; h < 999; ++h)
                if (v % 2 == 0 || h % 2 == 1) rows[v][h] = '#';
        return rows;
    };
    settings.minArea = 1;
    settings.maxAspect = 100;
    for (bool second : {false, true})
        for (bool lattice : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (second ? "second finder" : "first finder") << " lattice " << lattice);
            FillWorld img(d, image(lattice), ink(d), ground(d)), other(d, image(lattice), ink(d), ground(d));
            PaintParamHandle list = find(img, other, 2, second);
            // The plain 32-bit fill of the second finder nests instead of stacking seeds: the
            // lattice does not overflow it (and is too thin to be listed).
            if (lattice && !(second && d == 32)) {
                // The entry already found is dropped too: an overflow gives a null handle, not a
                // partial list.
                EXPECT_EQ(list, nullptr);
            } else {
                EXPECT_EQ(PaintParamCount(list), 1);
            }
            DisposePaintParam(list);
        }
}

TEST_P(BlockFinders, VectorSeedScanFindsWhatThePlainOneFinds) {
    // Blocks and lone dots at every offset of rectangles 1..33 pixels wide starting at column 1,
    // the ink also right of the rectangle: the same list and the same pixels with and without
    // vector instructions.
    auto image = [](int width) {
        std::vector<std::string> rows(8, std::string(40, '.'));
        for (int v = 1; v < 7; ++v)
            for (int h = 0; h < 40; ++h) {
                // The pattern shifts with width to vary where blocks meet the edges. At width 8
                // the blocks start at columns 2 and 7, and the second one reaches the rectangle's
                // last column.
                const bool block = v >= 2 && v < 5 && (h + width) % 5 < 3, dot = v == 6 && h % 4 == 0;
                // Ink from column width + 1 on would enlarge blocks or add pixels if a scan read
                // past the right edge.
                if (h > width || block || dot) rows[v][h] = '#';
            }
        return rows;
    };
    settings.minArea = 2;
    for (int width = 1; width <= 33; ++width) {
        SCOPED_TRACE(testing::Message() << d << " bits, width " << width);
        FillWorld plain(d, image(width), ink(d), ground(d)), vector(d, image(width), ink(d), ground(d));
        FillWorld plainSecond(d, image(width), ink(d), ground(d)),
            vectorSecond(d, image(width), ink(d), ground(d));
        const Rect r{0, 1, 8, short(1 + width)};
        PaintParamHandle lists[2];
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            // gHasSSE selects the plain or the vector scan, and the same 0 or 1 indexes lists.
            // Each pass has its own pair of worlds, so it never sees pixels repainted by the
            // other.
            q7n::test::ScopedValue<UInt8> guard(gHasSSE, sse);
            FillWorld& img = sse ? vector : plain;
            lists[sse] = FindBlockDubleBuufer(img.pm(), (sse ? vectorSecond : plainSecond).pm(), r, kRed, 2);
        }
        ASSERT_EQ(PaintParamCount(lists[1]), PaintParamCount(lists[0]));
        for (long i = 0; i < PaintParamCount(lists[0]); ++i) {
            const PaintParam &a = (*lists[0])[i], &b = (*lists[1])[i];
            EXPECT_TRUE(a.rect.top == b.rect.top && a.rect.left == b.rect.left &&
                        a.rect.bottom == b.rect.bottom && a.rect.right == b.rect.right && a.area == b.area &&
                        a.centre.h == b.centre.h && a.centre.v == b.centre.v)
                << "entry " << i;
        }
        // Narrow rectangles may list nothing: at width 5 each block piece touches the left or
        // right edge, and the dot at column 4 is a single pixel, below minArea 2.
        if (width >= 8) {
            EXPECT_GT(PaintParamCount(lists[0]), 0); // the comparison is not between empty lists
        }
        DisposePaintParam(lists[0]);
        DisposePaintParam(lists[1]);
        for (int v = 0; v < 8; ++v)
            for (int h = 0; h < 40; ++h) {
                ASSERT_EQ(vector.get(h, v), plain.get(h, v)) << "at " << h << "," << v;
                // Columns right of the rectangle must still hold the drawn picture: ink in rows 1
                // to 6, ground in rows 0 and 7.
                if (h >= r.right) {
                    ASSERT_EQ(plain.get(h, v), v >= 1 && v < 7 ? ink(d) : ground(d))
                        << "at " << h << "," << v;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BlockFinders, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

} // namespace
