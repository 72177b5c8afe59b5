// The image side of the paste area measurement: the brightness band, short-run removal with its
// rectangle trimming, the handle helpers and the tinted view, at both depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/fill/solder_paint.h"
#include "imaging/fill/tests/fill_world.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/noise.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"

namespace {

using q7n::test::FillWorld;

// Takes a level from 0 to 31, the same for all three channels. At 32 bits it goes through
// _16to32Table, so 15 becomes 123 and 16 becomes 132, and alpha is 0xFF.
UInt32 grey(short depth, int level5) {
    if (depth == 16) return UInt32(level5 << 10 | level5 << 5 | level5);
    const UInt32 b = _16to32Table[level5];
    return 0xFF000000u | b << 16 | b << 8 | b;
}

struct BandCase {
    short depth;
    short percent;
    int level5; // grey level of the patch
    bool white; // expected outcome
};

TEST(SolderPaintBand, ThresholdsByMeanAgainstPercentOfRange) {
    // A mean equal to the threshold turns white. The threshold is the percentage of the channel
    // range without its fraction: 50 percent of 31 is 15.5, taken as 15, and of 255 it is 127. At
    // 0 percent even black passes.
    const BandCase cases[] = {
        // 16 bits: 50 % gives 15; level 15 is white, 14 black.
        {16, 50, 15, true},
        {16, 50, 14, false},
        {16, 0, 0, true},
        {16, 100, 30, false},
        {16, 100, 31, true},
        // 32 bits: 50 % gives 127; level 15 widens to 123 (black), 16 to 132 (white).
        {32, 50, 15, false},
        {32, 50, 16, true},
        {32, 100, 31, true},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, " << c.percent << "%, level " << c.level5);
        FillWorld w(c.depth, Rect{0, 0, 4, 6});
        w.fill(grey(c.depth, c.level5));
        BandWhite(w.pm(), Rect{1, 1, 3, 5}, c.percent);
        const UInt32 want = c.depth == 16 ? (c.white ? 0x7FFFu : 0u) : (c.white ? 0xFFFFFFFFu : 0xFF000000u);
        for (int v = 1; v < 3; ++v)
            for (int h = 1; h < 5; ++h) EXPECT_EQ(w.get(h, v), want) << "at " << h << "," << v;
        EXPECT_EQ(w.get(0, 0), grey(c.depth, c.level5)); // outside the rectangle untouched
    }
}

TEST(SolderPaintBand, KeepsTheAlphaOfThirtyTwoBitPixels) {
    FillWorld w(32, Rect{0, 0, 1, 2});
    w.set(0, 0, 0x10FFFFFFu);
    w.set(1, 0, 0x20000000u);
    // The first pixel turns white and the second black, yet each keeps its own alpha, 0x10 and
    // 0x20. Writing a fixed alpha of 0xFF would fail here.
    BandWhite(w.pm(), Rect{0, 0, 1, 2}, 50);
    EXPECT_EQ(w.get(0, 0), 0x10FFFFFFu);
    EXPECT_EQ(w.get(1, 0), 0x20000000u);
}

constexpr short kKey = 0x7C00;

// '#' key colour, '.' black.
struct RunCase {
    const char* name;
    std::vector<std::string> rows;
    // Longest run still replaced, in pixels: with 3, the run in "###." goes.
    long longest;
    bool columns; // CutSmallLenY instead of CutSmallLenX
    // Counts pixels, not runs: with longest 3, "##.###." gives 2 + 3 = 5.
    long replaced;
    std::vector<std::string> after; // '#' key, '.' black, 'o' replacement
    Rect rectAfter;
};

TEST(SolderPaintRuns, ReplacesEndedShortRunsAndTrimsTheRectangle) {
    // rectAfter shows the trimming. With longest 3 the row pass drops the empty rows 0 and 2 and
    // keeps row 1, although all its runs were replaced. In the first column case column 0 is
    // dropped too, although it held a run at the start, and column 2 goes from the other side,
    // which leaves {0, 1, 3, 2}.
    const RunCase cases[] = {
        {"ended short run goes, edge run stays",
         {"##..###", "......."},
         2,
         false,
         2,
         {"oo..###", "......."},
         Rect{0, 0, 2, 7}},
        {"longest 2 never trims rows",
         {".......", "#......", "......."},
         2,
         false,
         1,
         {".......", "o......", "......."},
         Rect{0, 0, 3, 7}},
        {"other longest trims an empty first and last row",
         {".......", "##.###.", "......."},
         2 + 1,
         false,
         5,
         {".......", "oo.ooo.", "......."},
         Rect{1, 0, 2, 7}},
        {"a run of exactly longest goes",
         {"....", "###.", "...."},
         2 + 1,
         false,
         3,
         {"....", "ooo.", "...."},
         Rect{1, 0, 2, 4}},
        {"runs reaching the right edge stay",
         {"....", "####", "....", "####", "...."},
         1,
         false,
         0,
         {"....", "####", "....", "####", "...."},
         Rect{1, 0, 4, 4}},
        {"columns trim with longest 2",
         {"#..", "#..", "..."},
         2,
         true,
         2,
         {"o..", "o..", "..."},
         Rect{0, 1, 3, 2}},
        {"column run reaching the bottom stays",
         {".#.", ".#.", ".#."},
         2,
         true,
         0,
         {".#.", ".#.", ".#."},
         Rect{0, 1, 3, 2}},
    };
    for (short depth : {short(16), short(32)}) {
        for (const RunCase& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bits: " << c.name);
            // The cut calls take 15-bit codes at both depths, so the 32-bit map must hold exactly
            // what _16to32 makes of them, for the key as for the replacement.
            const UInt32 key = depth == 16 ? UInt32(kKey) : _16to32(kKey);
            const UInt32 black = depth == 16 ? 0u : 0xFF000000u;
            const UInt32 repl = depth == 16 ? 0x001Fu : _16to32(0x001F);
            FillWorld w(depth, c.rows, key, black);
            Rect r = w.bounds;
            const long n = c.columns ? CutSmallLenY(w.pm(), &r, kKey, 0x001F, c.longest)
                                     : CutSmallLenX(w.pm(), &r, kKey, 0x001F, c.longest);
            EXPECT_EQ(n, c.replaced);
            for (int v = 0; v < int(c.after.size()); ++v)
                for (int h = 0; h < int(c.after[v].size()); ++h) {
                    const char ch = c.after[v][h];
                    EXPECT_EQ(w.get(h, v), ch == '#'   ? key
                                           : ch == 'o' ? repl
                                                       : black)
                        << "at " << h << "," << v;
                }
            EXPECT_EQ(r.top, c.rectAfter.top);
            EXPECT_EQ(r.left, c.rectAfter.left);
            EXPECT_EQ(r.bottom, c.rectAfter.bottom);
            EXPECT_EQ(r.right, c.rectAfter.right);
        }
    }
}

TEST(SolderPaintRuns, ThirtyTwoBitReplacementBelowTwoIsOpaqueBlack) {
    FillWorld w(32, {"#.", ".."}, _16to32(kKey), 0xFFFFFFFFu);
    Rect r = w.bounds;
    EXPECT_EQ(CutSmallLenX(w.pm(), &r, kKey, 1, 2), 1);
    EXPECT_EQ(w.get(0, 0), 0xFF000000u);
}

TEST(SolderPaintRuns, BothPassesAddUp) {
    // The row pass removes the lone pixel but keeps the three-pixel row run, which the column pass
    // then removes as three one-pixel column runs.
    FillWorld w(16, {"#....", ".....", "###..", "....."}, UInt32(kKey), 0);
    // The passes give 1 + 3 = 4 pixels. The rectangle goes in by value, so unlike CutSmallLenX and
    // CutSmallLenY this call hands no trimmed bounds back.
    EXPECT_EQ(CutSmallLen(w.pm(), w.bounds, kKey, 0, 2), 4);
    EXPECT_EQ(w.countOf(UInt32(kKey)), 0);
}

TEST(SolderPaintHandle, NoneIsAcceptedAndEntriesAreCounted) {
    EXPECT_EQ(GetNumOfPaintSolderPat(nullptr), 0);
    DisposePaintParamHandle(nullptr);
    // The cleared handle gives entries 0 and 2 a null region, so the disposal below also runs over
    // entries that own nothing. All three entries are counted, with a region or without.
    auto h = reinterpret_cast<PaintParamHandle>(NewHandleClear(Size(3 * sizeof(PaintParam))));
    ASSERT_NE(h, nullptr);
    (*h)[1].region = NewRgn();
    EXPECT_EQ(GetNumOfPaintSolderPat(h), 3);
    DisposePaintParamHandle(h); // the region goes with it (the leak checker watches)
}

// A handle of blocks, each a rectangle region (top, left, bottom, right) with its area.
PaintParamHandle blocks(const std::vector<Rect>& rects) {
    // The caller owns the result and frees it, regions included, through DisposePaintParamHandle.
    // centre stays 0 from the cleared handle, which lets a later test see that the join computed
    // it. An empty list gives a handle of size 0, not a null one.
    auto h = reinterpret_cast<PaintParamHandle>(NewHandleClear(Size(rects.size() * sizeof(PaintParam))));
    for (size_t i = 0; i < rects.size(); ++i) {
        RgnHandle r = NewRgn();
        RectRgn(r, &rects[i]);
        (*h)[i].region = r;
        (*h)[i].rect = rects[i];
        (*h)[i].area = (rects[i].bottom - rects[i].top) * (rects[i].right - rects[i].left);
    }
    return h;
}

struct JoinCase {
    const char* name;
    long distance;
    std::vector<Rect> rects;
    std::vector<long> areasAfter; // 0: absorbed
};

TEST(SolderPaintJoin, AbsorbsTheFirstNearbyBlockOncePerEntry) {
    // Far edges are exclusive. A copy of the first block grown by 3 ends at column 5 and overlaps
    // the second, which starts at 4; grown by 2 it ends at 4 and merely touches. The joined area
    // counts block pixels, 4 + 4 = 8, not the bounds of 2 x 6 = 12.
    const JoinCase cases[] = {
        // Blocks two columns apart meet once grown by 3, not by 2.
        {"gap of two, distance 2", 2, {{0, 0, 2, 2}, {0, 4, 2, 6}}, {4, 4}},
        {"gap of two, distance 3", 3, {{0, 0, 2, 2}, {0, 4, 2, 6}}, {8, 0}},
        // The first entry absorbs the second; the third, near only the second, then absorbs the
        // merged first (its grown copy meets it).
        {"chain", 3, {{0, 0, 2, 2}, {0, 4, 2, 6}, {0, 8, 2, 10}}, {0, 0, 12}},
        {"far block stays", 3, {{0, 0, 2, 2}, {20, 20, 22, 22}}, {4, 4}},
        {"no entries", 2, {}, {}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaintParamHandle h = blocks(c.rects);
        ASSERT_EQ(JointCrossRegion(h, c.distance), h);
        // Absorbed entries keep their place in the list with no region, area 0 and an empty
        // rectangle, so the count is unchanged and users must skip entries without a region.
        ASSERT_EQ(GetNumOfPaintSolderPat(h), long(c.areasAfter.size()));
        for (size_t i = 0; i < c.areasAfter.size(); ++i) {
            EXPECT_EQ((*h)[i].area, c.areasAfter[i]) << "entry " << i;
            EXPECT_EQ((*h)[i].region == nullptr, c.areasAfter[i] == 0) << "entry " << i;
            if (c.areasAfter[i] == 0) {
                EXPECT_TRUE(EmptyRect(&(*h)[i].rect)) << "entry " << i;
            }
        }
        DisposePaintParamHandle(h);
    }
}

TEST(SolderPaintJoin, MergedEntryTakesUnionBoundsAndTheCentreOfTheUnion) {
    PaintParamHandle h = blocks({{0, 0, 2, 2}, {1, 3, 4, 5}});
    // One column lies between the blocks, so 2 is enough: the first, grown, ends at column 4 and
    // the second starts at 3.
    JointCrossRegion(h, 2);
    // The middle of the union's bounds {0, 0, 4, 5}, rounded down.
    EXPECT_EQ((*h)[0].centre.v, 2);
    EXPECT_EQ((*h)[0].centre.h, 2);
    const Rect want{0, 0, 4, 5};
    EXPECT_TRUE(EqualRect(&(*h)[0].rect, &want));
    DisposePaintParamHandle(h);
}

struct BlendCase {
    short depth;
    bool doal;
    UInt32 source;
    UInt32 tinted;
};

TEST(SolderPaintBlend, TintsBlockPixelsAndRestoresTheRest) {
    // Source r, g, b = 10, 20, 6 (16 bits) and 100, 200, 60 (32 bits).
    const UInt32 s16 = 10u << 10 | 20u << 5 | 6u;
    const UInt32 s32 = 0xFF64C83Cu;
    // Without DOAL red and green are halved and blue is averaged with full blue: (6 + 31) / 2 = 18
    // at 16 bits, (60 + 255) / 2 = 157 at 32.
    const BlendCase cases[] = {
        {16, true, s16, 30u << 10 | 31u << 5 | 3u},
        {16, false, s16, 5u << 10 | 10u << 5 | 18u},
        {32, true, s32, 0xFFFF191Eu},  // red 255 (capped), green 25, blue 30
        {32, false, s32, 0xFF32649Du}, // 50, 100, (60 + 255) / 2
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, DOAL " << c.doal);
        gArea_USE_DOAL = c.doal;
        const UInt32 block = c.depth == 16 ? 0x7FE0u : 0xFFFFFF00u;
        FillWorld source(c.depth, Rect{0, 0, 2, 3});
        source.fill(c.source);
        // The ground value differs from the block colour and from the source, so the checks on (1,
        // 0) and (0, 1) can tell that the source pixel was copied in.
        FillWorld pattern(c.depth, {"#..", ".#."}, block, c.depth == 16 ? 0x0001u : 0xFF000001u);
        pattern.set(2, 1, block); // outside the rectangle: stays
        // The pattern map serves as mask and as output: inside the rectangle its block-coloured
        // pixels take the tinted source and the others the plain source.
        BlendSolderPat(source.pm(), pattern.pm(), Rect{0, 0, 2, 2});
        EXPECT_EQ(pattern.get(0, 0), c.tinted);
        EXPECT_EQ(pattern.get(1, 1), c.tinted);
        EXPECT_EQ(pattern.get(1, 0), c.source);
        EXPECT_EQ(pattern.get(0, 1), c.source);
        EXPECT_EQ(pattern.get(2, 1), block);
        EXPECT_EQ(pattern.get(2, 0), c.depth == 16 ? 0x0001u : 0xFF000001u);
    }
    // gArea_USE_DOAL is a global that outlives the test, so it goes back to 0 for the ones that
    // follow.
    gArea_USE_DOAL = 0;
}

TEST(SolderPaintReject, UnconfiguredPaintsNothing) {
    FillWorld w(16, Rect{0, 0, 4, 4});
    Rect list[2] = {};
    EXPECT_EQ(PaintMeasureReject(w.w, LongPoint{}, 0, list), 0);
    EXPECT_EQ(PaintMeasureRejectForView(w.w, LongPoint{}), 0);
    EXPECT_EQ(w.countOf(0x7FFF), 16);
}

TEST(SolderPaintReject, ManyPlacesStopAtTheLastListPlace) {
    using Bag = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>;
    Bag::Scoped scoped;
    const long n = 4100;
    LongPoint asked{};
    bool askedForView = true;
    Bag::get().measureRejectRects = [&](CGrafPtr, LongPoint pos, short, bool forView) {
        asked = pos;
        askedForView = forView;
        std::vector<Rect> rects;
        // Rect lists top first, so i % 8 is the row and i % 7 the column. 8 and 7 share no factor,
        // so the first 56 rectangles hit every pixel of columns 0 to 6.
        for (long i = 0; i < n; ++i)
            rects.push_back(Rect{short(i % 8), short(i % 7), short(i % 8 + 1), short(i % 7 + 1)});
        return rects;
    };
    gArea_USE_DOAL = 1;
    FillWorld w(32, Rect{0, 0, 8, 8});
    w.fill(0xFF000000u);
    // One entry more than the call may fill, preset to -1 to expose a write past the end.
    std::vector<Rect> list(kMeasureRejectPlaces + 1, Rect{-1, -1, -1, -1});
    EXPECT_EQ(PaintMeasureReject(w.w, LongPoint{12, 34}, 1, list.data()), kMeasureRejectPlaces);
    gArea_USE_DOAL = 0;
    // LongPoint lists h before v, the reverse of Point; the position reaches the hook unchanged.
    EXPECT_EQ(asked.h, 12);
    EXPECT_EQ(asked.v, 34);
    EXPECT_FALSE(askedForView);
    // When the list is full, later rectangles go into its last place, which ends up with the one
    // for i = 4099: row 4099 % 8 = 3, column 4099 % 7 = 4.
    const Rect last{short((n - 1) % 8), short((n - 1) % 7), short((n - 1) % 8 + 1), short((n - 1) % 7 + 1)};
    EXPECT_TRUE(EqualRect(&list[kMeasureRejectPlaces - 1], &last));
    EXPECT_EQ(list[kMeasureRejectPlaces].top, -1); // never written past the places
    EXPECT_EQ(list[5].top, 5);
    // Every painted place is yellow on a DOAL machine.
    EXPECT_EQ(w.get(0, 0), 0xFFFFFF00u);
    EXPECT_EQ(w.get(6, 7), 0xFFFFFF00u); // i = 55 paints h 6, v 7
    EXPECT_EQ(w.get(7, 7), 0xFF000000u); // no place reaches column 7
}

struct StreakJoinCase {
    const char* name;
    SInt32 longestStreak;
    SInt32 joinDistance;
    bool secondFinder;
    std::vector<std::string> rows;
    long flags;
    long blocksWithRegion; // listed entries that keep a region
    long blockPixels;      // pixels in the accepted-block colour
};

TEST(SolderPaintPattern, BandTakesOneFromTheStreakAndJoinWords) {
    const std::vector<std::string> line = {".......", "...#...", "...#...", "...#...", "......."};
    const std::vector<std::string> pair = {"............", ".###........", ".###........", ".###........",
                                           "............", "............", "............", "............",
                                           "........###.", "........###.", "........###.", "............"};
    // One is taken off both words. Streak word 2 thus removes runs of 1 pixel, and the vertical
    // line consists of three such row runs. Join word 6 grows a block by 5: the one at {1, 1, 4,
    // 4} then ends at 9, past the 8 where the other starts. The pixel count stays at 18 because
    // joining merges list entries.
    const StreakJoinCase cases[] = {
        {"streak word 1 removes nothing", 1, 0, true, line, 2, 1, 3},
        {"streak word 2 removes one-pixel runs", 2, 0, true, line, 2, 0, 0},
        {"join word 1 joins nothing", 0, 1, false, pair, 2 | 4, 2, 18},
        {"join word 6 grows by 5 and joins", 0, 6, false, pair, 2 | 4, 1, 18},
    };
    using PaintBag = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>;
    using FinderBag = q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>;
    for (const StreakJoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaintBag::Scoped paintScope;
        FinderBag::Scoped blockScope;
        PaintBag::get().paintSettings = [&] {
            q7n::imaging::SolderPaintSettings s;
            s.longestStreak = c.longestStreak;
            s.joinDistance = c.joinDistance;
            return s;
        };
        // The finder limits are opened wide so that the streak and join words alone decide how
        // many blocks remain.
        FinderBag::get().settings = [&] {
            q7n::imaging::BlockFindingSettings s;
            s.useSecondFinder = c.secondFinder;
            s.minArea = c.secondFinder ? 0 : 1;
            s.minSide = 1;
            s.maxAspect = 100;
            s.maxGapPercent = 100;
            return s;
        };
        FillWorld w(16, c.rows, 0x7FFF, 0);
        // A null result would need no branch here: GetNumOfPaintSolderPat gives 0 for it and
        // DisposePaintParamHandle accepts it.
        PaintParamHandle found = PaintSolderPat(w.w, w.bounds, 0x7FFF, 0, 0, c.flags, 1);
        long withRegion = 0;
        for (long i = 0; i < GetNumOfPaintSolderPat(found); ++i) withRegion += (*found)[i].region != nullptr;
        EXPECT_EQ(withRegion, c.blocksWithRegion);
        EXPECT_EQ(w.countOf(0x7FE0), c.blockPixels);
        DisposePaintParamHandle(found);
    }
}

UInt32 blackOf(short depth) {
    return depth == 16 ? 0u : 0xFF000000u;
}

TEST(SolderPaintPattern, BandThresholdsAtThreeLevelsPlusFiftyAndFillsWhiteHoles) {
    // Level 0 gives 50 percent: grey 15 passes at 16 bits (threshold 15), grey 16 at 32 bits
    // (threshold 127, grey 15 widens to 123). Row 1 holds a one-pixel dark hole between two long
    // bright runs, which the hole filling closes; row 3 stays below the threshold.
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        const int bright = depth == 16 ? 15 : 16;
        const int dark = bright - 1;
        FillWorld w(depth, Rect{0, 0, 5, 24});
        w.fill(grey(depth, dark));
        for (int h = 1; h < 22; ++h) w.set(h, 1, grey(depth, bright));
        // Splits the row into runs of 10 pixels, columns 1 to 10 and 12 to 21. The check below
        // counts column 11 as lit, so the test fails if the hole stays open.
        w.set(11, 1, grey(depth, 0));
        const Rect r{0, 0, 5, 24};
        PaintParamHandle found = PaintSolderPat(w.w, r, 0x7FFF, 0, 0, 0, 1);
        EXPECT_EQ(found, nullptr); // flags bit 1 clear: nothing listed
        for (int h = 0; h < 24; ++h) {
            const bool lit = h >= 1 && h < 22;
            EXPECT_EQ(w.get(h, 1) != blackOf(depth), lit) << "at " << h;
            EXPECT_EQ(w.get(h, 3), blackOf(depth)) << "at " << h;
        }
    }
}

TEST(SolderPaintPattern, OrdinaryColourWithShiftOfEightGivesAllBlack) {
    const short colour = 0x4000; // red 16: not one of the posterised colours
    for (short depth : {short(16), short(32)}) {
        for (short shift : {short(0), short(8), short(9)}) {
            SCOPED_TRACE(testing::Message() << depth << " bits, shift " << shift);
            FillWorld w(depth, Rect{0, 0, 4, 4});
            w.fill(depth == 16 ? UInt32(colour) : _16to32(colour));
            PaintParamHandle found = PaintSolderPat(w.w, w.bounds, colour, shift, 0, 0, 0);
            EXPECT_EQ(found, nullptr);
            const long blacks = w.countOf(blackOf(depth));
            if (shift >= 8)
                EXPECT_EQ(blacks, 16);
            else
                EXPECT_EQ(blacks, 0); // the colour itself matches and becomes a block
        }
    }
}

TEST(SolderPaintPattern, ChannelPosterisingMatchesThePlainPathAndStaysInsideTheRectangle) {
    // Every 5-bit level in every channel position, for rectangles 1..33 pixels wide starting at
    // column 1 of a wider map, against postering with the same limits.
    const short shift = 2;
    const short level = 1;
    // With level 1 and shift 2 the limits are 12 + 2 = 14 and 23 - 2 = 21. SSE_Poster gets them
    // ready made, whereas postering works from shift and level, so the two agree only while this
    // formula matches postering's own.
    const short lo = short(std::clamp(level + 11, 0, 31) + shift);
    const short hi = short(std::clamp(level + 22, 0, 31) - shift);
    for (short depth : {short(16), short(32)}) {
        // These widths leave every possible remainder behind a loop that works in blocks of 4, 8,
        // 16 or 32 pixels, including none.
        for (int width = 1; width <= 33; ++width) {
            SCOPED_TRACE(testing::Message() << depth << " bits, width " << width);
            FillWorld a(depth, Rect{0, 0, 2, 48});
            FillWorld b(depth, Rect{0, 0, 2, 48});
            for (int v = 0; v < 2; ++v)
                for (int h = 0; h < 48; ++h) {
                    // 7 is odd, so 32 neighbouring columns run through all 32 levels; the offsets
                    // 11 and 23 give the other channels different levels in the same pixel.
                    const int c = (h * 7 + v * 13) & 31;
                    const UInt16 code = UInt16(c << 10 | ((c + 11) & 31) << 5 | ((c + 23) & 31));
                    const UInt32 px = depth == 16 ? code : _16to32(short(code));
                    a.set(h, v, px);
                    b.set(h, v, px);
                }
            Rect r{0, 1, 2, short(1 + width)};
            SSE_Poster(a.pm(), r, lo, hi, lo, hi, lo, hi);
            postering(b.pm(), &r, shift, level);
            // Compares the whole map, column 0 and the columns right of the rectangle included, so
            // a write past the edge by one of the two shows up.
            for (int v = 0; v < 2; ++v)
                for (int h = 0; h < 48; ++h) ASSERT_EQ(a.get(h, v), b.get(h, v)) << "at " << h << "," << v;
        }
    }
}

struct SmoothingCase {
    UInt8 sse;
    SInt32 passes;
    short applied; // 3 x 3 mean passes with vector instructions, else the box mean's size
};

TEST(SolderPaintPattern, SmoothingRunsTheMeanOncePerPassOrTheBoxMeanWithout) {
    // The pattern of a smoothed picture equals the pattern taken with smoothing off from the same
    // picture smoothed beforehand by the expected filter.
    using Bag = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>;
    // Requests are cut at 5 in both branches: 9 passes run as 5, and 7 without vector instructions
    // becomes a box of size 5.
    const SmoothingCase cases[] = {{1, 1, 1}, {1, 3, 3}, {1, 9, 5}, {0, 2, 2}, {0, 7, 5}};
    const UInt8 savedSSE = gHasSSE;
    for (const SmoothingCase& c : cases) {
        for (short depth : {short(16), short(32)}) {
            SCOPED_TRACE(testing::Message()
                         << depth << " bits, sse " << int(c.sse) << ", passes " << c.passes);
            gHasSSE = c.sse;
            const Rect frame{0, 0, 12, 14};
            FillWorld a(depth, frame);
            FillWorld b(depth, frame);
            for (int v = 0; v < 12; ++v)
                for (int h = 0; h < 14; ++h) {
                    const int level = (h * 5 + v * 3) % 29;
                    const UInt32 px = grey(depth, level);
                    a.set(h, v, px);
                    b.set(h, v, px);
                }
            const Rect r{1, 2, 11, 13};
            {
                // This scope closes before the pattern of b is taken, so that call runs without
                // smoothing settings and b carries nothing but the filter applied by hand.
                Bag::Scoped scoped;
                Bag::get().paintSettings = [&] {
                    q7n::imaging::SolderPaintSettings s;
                    s.smoothingPasses = c.passes;
                    return s;
                };
                PaintSolderPat(a.w, r, 0x4210, 0, 0, 1, 0);
            }
            if (c.sse) {
                for (short i = 0; i < c.applied; ++i) Grade(b.pm(), &r);
            } else {
                GradeBig(b.pm(), &r, c.applied, 0);
            }
            PaintSolderPat(b.w, r, 0x4210, 0, 0, 1, 0);
            for (int v = 0; v < 12; ++v)
                for (int h = 0; h < 14; ++h) ASSERT_EQ(a.get(h, v), b.get(h, v)) << "at " << h << "," << v;
        }
    }
    gHasSSE = savedSSE;
}

class LookAtPattern : public testing::Test {
protected:
    // The input state is shared by the process, so mouse position and keys are cleared before and
    // after, or Shift from one test would hold in the next.
    LookAtPattern() { q7n::input::inputState().reset(); }
    ~LookAtPattern() override { q7n::input::inputState().reset(); }
    static constexpr UInt32 kBlock = 0x7FE0;
    static constexpr UInt32 kRed = 0x7C00;
    // Two 10 x 10 blocks on grey in a world wide enough for the description.
    void SetUp() override {
        w.fill(0x4210);
        for (const Rect& r : rects)
            for (int v = r.top; v < r.bottom; ++v)
                for (int h = r.left; h < r.right; ++h) w.set(h, v, kBlock);
        found = blocks({rects[0], rects[1]});
        // emplace destroys a held value before building the new one. That matters because one test
        // calls SetUp again: the earlier save ends first, and w does not get saved as the world to
        // return to.
        saved.emplace();
        SetGWorld(w.w, nullptr);
    }
    void TearDown() override {
        // Ends the save while w still exists; the fixture's members are destroyed after TearDown.
        saved.reset();
        DisposePaintParamHandle(found);
    }
    long countIn(const Rect& r, UInt32 c) const {
        long n = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int x = r.left; x < r.right; ++x) n += w.get(x, v) == c;
        return n;
    }
    // The second block lies under the first and starts at row 70, clear of the five 12-row text
    // lines, which begin at row 9 and end before row 69.
    const Rect rects[2] = {{5, 5, 15, 15}, {70, 5, 80, 15}};
    FillWorld w{16, Rect{0, 0, 90, 200}};
    PaintParamHandle found = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
};

TEST_F(LookAtPattern, BlockUnderTheMouseIsFilledAndDescribed) {
    q7n::input::inputState().mouseMoved(Point{8, 8}); // v, h
    LookPaintSolderPat(w.pm(), found);
    EXPECT_EQ(countIn(rects[0], kRed), 100);
    EXPECT_EQ(countIn(rects[1], kBlock), 100); // the other block is left alone
    // Five lines of black text to the right of and below the mouse.
    for (short line = 0; line < 5; ++line)
        EXPECT_GT(countIn(Rect{short(9 + 12 * line), 18, short(21 + 12 * line), 200}, 0), 0)
            << "line " << line;
}

TEST_F(LookAtPattern, MouseOffTheBlockColourChangesNothing) {
    std::vector<UInt32> before;
    for (int v = 0; v < 90; ++v)
        for (int x = 0; x < 200; ++x) before.push_back(w.get(x, v));
    // Point is v, h. The first two lie on the grey ground and the last two outside the map, above
    // it and past its far corner, where there is no pixel to read.
    for (Point at : {Point{2, 2}, Point{40, 60}, Point{-5, 3}, Point{500, 500}}) {
        q7n::input::inputState().mouseMoved(at);
        LookPaintSolderPat(w.pm(), found);
    }
    size_t i = 0;
    for (int v = 0; v < 90; ++v)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(w.get(x, v), before[i++]) << "at " << x << "," << v;
}

TEST_F(LookAtPattern, WithShiftEachBlockIsFramedInItsShapeOrRedWhenUnknown) {
    using Bag = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>;
    Bag::Scoped scoped;
    q7n::input::inputState().keyPressed(56); // Shift
    // Unknown shapes: red rectangles.
    LookPaintSolderPat(w.pm(), found);
    for (const Rect& r : rects) {
        EXPECT_EQ(w.get(r.left, r.top), kRed);
        EXPECT_EQ(w.get(r.right - 1, r.bottom - 1), kRed);
    }
    // The first block is named an oval: its corner is not framed, the second one still is.
    SetUp();
    std::vector<Rect> asked;
    // Asked once for each block, with its rectangle and the 16-bit block colour. The hook writes
    // the name into the caller's buffer and returns true to say that the shape is known.
    Bag::get().whatShape = [&](PixMapHandle, Rect r, long colour, char* name) {
        asked.push_back(r);
        EXPECT_EQ(colour, 0x7FE0);
        std::strcpy(name, r.top == 5 ? "oval" : "rect");
        return true;
    };
    LookPaintSolderPat(w.pm(), found);
    ASSERT_EQ(asked.size(), 2u);
    // An inscribed oval does not reach the corner pixel of its rectangle, so the block colour
    // remains there. The second SetUp has painted over the red frames of the first call; otherwise
    // this corner would still be red.
    EXPECT_EQ(w.get(rects[0].left, rects[0].top), kBlock);
    EXPECT_EQ(w.get(rects[1].left, rects[1].top), 0u); // framed in black
}

} // namespace
