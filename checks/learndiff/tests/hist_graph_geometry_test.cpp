/*
 * Checks the arithmetic behind the histogram graph with plain numbers, without a view or a
 * selected frame. Sizes go through graphLayout, and the resulting layout is handed to the
 * functions that place bars, curve points, level positions and the percentage text. The window
 * tests work in levels from 0 to 1 instead of points, and cover both the share of pixels inside a
 * window and the dragging of its edges. No state passes from one test to another, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "checks/learndiff/hist_graph_geometry.h"
#include "checks/learndiff/hist_levels.h"

namespace hist = q7n::hist;

namespace hist_graph_geometry_test {
namespace {

// A line is hit when the point is less than 1.5 from it, and the result is the number of lines
// hit. Lines closer than 3 can therefore both be hit, which is how a narrow window is grabbed as a
// whole. The boundary values 101.5 and 198.5 are exact in binary, so rounding cannot blur the
// strict comparison.
TEST(HistGraphGeometry, FindSplitHitsLinesStrictlyWithinReach) {
    struct Case {
        double x, lowerX, upperX;
        int lines;
        bool lower, upper;
    } cases[] = {
        {150, 100, 200, 0, false, false}, // between the lines
        {100, 100, 200, 1, true, false},
        {101.4, 100, 200, 1, true, false},
        {98.6, 100, 200, 1, true, false},
        {101.5, 100, 200, 0, false, false}, // exactly 1.5 away is not a hit
        {198.5, 100, 200, 0, false, false},
        {200.9, 100, 200, 1, false, true},
        {101.2, 100, 102.5, 2, true, true}, // lines 2.5 apart: both under the point
        {101.5, 100, 103, 0, false, false}, // lines 3 apart: the middle hits neither
        {101.4, 100, 103, 1, true, false},
        {100, 100, 100, 2, true, true}, // a window drawn as one line
    };
    for (const Case& c : cases) {
        // Both flags start true so that a miss must clear them; a findSplit that only ever set
        // flags would fail here.
        hist::LineHits hits{true, true};
        EXPECT_EQ(hist::findSplit(c.x, c.lowerX, c.upperX, &hits), c.lines)
            << c.x << " " << c.lowerX << " " << c.upperX;
        EXPECT_EQ(hits.lower, c.lower) << c.x;
        EXPECT_EQ(hits.upper, c.upper) << c.x;
    }
}

// The factor brings the tallest bar to 99 % of the height: 200 * 0.99 / 4000 = 0.0495. It never
// exceeds 1, so small counts are not stretched, and a largest count of 0 gives 1 instead of a
// division by zero.
TEST(HistGraphGeometry, BarFactorShrinksOnlyBarsThatWouldNotFit) {
    struct Case {
        SInt32 max;
        double height, factor;
    } cases[] = {{0, 100, 1},      {50, 100, 1},       {99, 100, 1},
                 {100, 100, 0.99}, {1000, 100, 0.099}, {4000, 200, 0.0495}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(hist::barFactor(c.max, c.height), c.factor) << c.max;
}

TEST(HistGraphGeometry, BarsStandOnTheBottomAndShowEveryBinWithPixels) {
    const hist::GraphLayout layout = hist::graphLayout(338, 136); // bar area 320 x 118 at (9, 9)
    // The heights and positions expected below are worked out from 320 and 118, so the test stops
    // here if the layout differs.
    ASSERT_DOUBLE_EQ(layout.bars.width, 320);
    ASSERT_DOUBLE_EQ(layout.bars.height, 118);
    SInt32 bins[hist::kBins] = {};
    bins[0] = 1;       // a single pixel still shows
    bins[3] = 50;      // below the fill height: drawn at its count
    bins[31] = 100000; // the largest: 99 % of the height
    const auto bars = hist::barRects(bins, layout.bars);
    const double bottom = layout.bars.bottom();
    EXPECT_DOUBLE_EQ(bars[0].height, hist::kLeastBarHeight);
    EXPECT_DOUBLE_EQ(bars[1].height, 0);
    EXPECT_DOUBLE_EQ(bars[3].height, hist::kLeastBarHeight); // scaled below the least height
    EXPECT_NEAR(bars[31].height, 118 * 0.99, 1e-9);
    // The 320 points hold 32 bins of 10 each, so bin 3 starts at 39 and its bar covers 40 to 48.
    // Empty bins keep their place with height 0.
    for (int i = 0; i < hist::kBins; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].bottom(), bottom) << i;
        EXPECT_DOUBLE_EQ(bars[i].x, 9 + i * 10 + 1) << i; // a bin's width less a point each side
        EXPECT_DOUBLE_EQ(bars[i].width, 8) << i;
    }
    // Without a tall bin the counts are drawn as they are.
    SInt32 small[hist::kBins] = {};
    // The largest count, 50, fits in 118 points, so the factor is 1 and one pixel is one point.
    // The count of 3 is still raised to the least height.
    small[3] = 50;
    small[4] = 3;
    const auto plain = hist::barRects(small, layout.bars);
    EXPECT_DOUBLE_EQ(plain[3].height, 50);
    EXPECT_DOUBLE_EQ(plain[4].height, hist::kLeastBarHeight);
}

TEST(HistGraphGeometry, CurvesRunThroughBarCentresAtTheirOwnScale) {
    const hist::GraphLayout layout = hist::graphLayout(338, 136);
    SInt32 bins[hist::kBins] = {};
    bins[5] = 1000;
    bins[6] = 2;
    const auto points = hist::curvePoints(bins, layout.bars);
    // Bin 5 spans 59 to 69, so its point lies at 64.
    EXPECT_DOUBLE_EQ(points[5].x, 9 + 5.5 * 10);
    EXPECT_NEAR(points[5].y, layout.bars.bottom() - 118 * 0.99, 1e-9);
    // The count of 2 stays about 0.23 points above the bottom, where a bar would have been raised
    // to the least height.
    EXPECT_NEAR(points[6].y, layout.bars.bottom() - 2 * 118 * 0.99 / 1000, 1e-9); // no least height
    EXPECT_DOUBLE_EQ(points[7].y, layout.bars.bottom());
}

// Level i / 31 must land on the middle of bar i, so the level axis starts and ends half a bin
// inside the bar area. At width 338 level 0 is at 14 and level 1 at 324. Without that offset the
// window lines would drift from the bars they enclose.
TEST(HistGraphGeometry, EveryLevelFallsOnTheCentreOfItsBar) {
    for (double width : {100.0, 338.0, 517.0}) {
        const hist::GraphLayout layout = hist::graphLayout(width, 120);
        const double step = layout.bars.width / hist::kBins;
        for (int i = 0; i < hist::kBins; ++i)
            EXPECT_NEAR(hist::levelX(layout, float(i) / 31.0f), layout.bars.x + (i + 0.5) * step, 1e-4)
                << width << " " << i;
    }
    // A view too small for the insets lays out empty, never negative.
    const hist::GraphLayout tiny = hist::graphLayout(10, 10);
    EXPECT_GE(tiny.bars.width, 0);
    EXPECT_GE(tiny.axisWidth, 0);
}

TEST(HistGraphGeometry, WindowPercentCountsMarginBinsInPart) {
    SInt32 inside[hist::kBins] = {};
    for (int i = 7; i <= 12; ++i) inside[i] = 100 + i; // levels 0.226 .. 0.387
    float total = 0;
    EXPECT_EQ(hist::windowPercent(inside, 0.2f, 0.4f, &total), 100);
    // The total is the plain pixel count, 657 here.
    EXPECT_EQ(total, 6 * 100 + 7 + 8 + 9 + 10 + 11 + 12);

    // Bin 15 (level 0.4839) lies half a bin below a window starting at 0.5: about half counts;
    // bin 14 lies beyond the margin and counts nothing.
    SInt32 below[hist::kBins] = {};
    below[15] = 100;
    EXPECT_NEAR(hist::windowPercent(below, 0.5f, 1.0f, &total), 50, 1);
    below[14] = 100;
    // Bin 14 adds nothing inside but its 100 pixels still enlarge the total, so about 50 of 200
    // remain.
    EXPECT_NEAR(hist::windowPercent(below, 0.5f, 1.0f, &total), 25, 1);
    EXPECT_EQ(total, 200);

    SInt32 empty[hist::kBins] = {};
    // The preset -1 shows that the total is written even when there are no pixels, and the
    // percentage is then 0 without dividing by it.
    total = -1;
    EXPECT_EQ(hist::windowPercent(empty, 0.0f, 1.0f, &total), 0);
    EXPECT_EQ(total, 0);
}

// A normal set fails below its OK percentage, a match-NG set at or above it. The two verdicts are
// exact opposites, so equality passes one and fails the other, even at 0.
TEST(HistGraphGeometry, PercentIsJudgedAsTheSetWouldBe) {
    struct Case {
        int percent;
        float ok;
        bool matchNG, fails;
    } cases[] = {
        {49, 50, false, true}, {50, 50, false, false}, {100, 100, false, false},
        {0, 0, false, false},  {50, 50, true, true}, // match-NG: the share equal to the OK percentage fails
        {49, 50, true, false}, {100, 50, true, true},  {0, 0, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hist::percentFails(c.percent, c.ok, c.matchNG), c.fails)
            << c.percent << " " << c.ok << " " << c.matchNG;
    EXPECT_EQ(hist::percentText(0), "0%");
    EXPECT_EQ(hist::percentText(57), "57%");
    EXPECT_EQ(hist::percentText(100), "100%");
}

TEST(HistGraphGeometry, PercentTextSitsOverTheWindowsMiddle) {
    const hist::GraphLayout layout = hist::graphLayout(338, 136);
    const hist::GraphPoint at = hist::percentTextOrigin(layout, 100, 200);
    // The middle of lines at 100 and 200 is 150, and the text starts 12 points to its left.
    EXPECT_DOUBLE_EQ(at.x, 150 - 12);
    EXPECT_DOUBLE_EQ(at.y, 8 + 20);
}

// A single dragged edge stops 0.005 short of the other, which stays put. A whole window keeps its
// width until an edge meets 0 or 1, then narrows: 0.2..0.4 moved by 0.7 would be 0.9..1.1 and
// becomes 0.9..1.0.
TEST(HistGraphGeometry, DragsMoveTheirEdgesAndKeepTheWindowOpen) {
    using W = hist::LevelWindow;
    const hist::WindowDrag lower{true, false}, upper{false, true}, both{true, true};
    struct Case {
        const char* what;
        hist::WindowDrag drag;
        W start;
        float d;
        W expected;
    } cases[] = {
        {"lower right", lower, {0.2f, 0.4f}, 0.1f, {0.3f, 0.4f}},
        {"lower past upper", lower, {0.2f, 0.4f}, 0.5f, {0.395f, 0.4f}},
        {"lower to just below upper", lower, {0.2f, 0.4f}, 0.199f, {0.395f, 0.4f}},
        {"lower below 0", lower, {0.2f, 0.4f}, -0.5f, {0.0f, 0.4f}},
        {"upper left", upper, {0.2f, 0.4f}, -0.1f, {0.2f, 0.3f}},
        {"upper past lower", upper, {0.2f, 0.4f}, -0.5f, {0.2f, 0.205f}},
        {"upper above 1", upper, {0.2f, 0.4f}, 0.9f, {0.2f, 1.0f}},
        {"window right", both, {0.2f, 0.4f}, 0.3f, {0.5f, 0.7f}},
        {"window beyond the right", both, {0.2f, 0.4f}, 0.7f, {0.9f, 1.0f}}, // narrows at 1
        {"window far beyond the right", both, {0.2f, 0.4f}, 5.0f, {0.995f, 1.0f}},
        {"window beyond the left", both, {0.2f, 0.4f}, -0.3f, {0.0f, 0.1f}},
        {"window far beyond the left", both, {0.2f, 0.4f}, -5.0f, {0.0f, 0.005f}},
    };
    for (const Case& c : cases) {
        // The start also serves as the window shown so far, making each row a single jump.
        const W w = hist::dragWindow(c.drag, c.start, c.start, c.d);
        EXPECT_NEAR(w.lower, c.expected.lower, 1e-5) << c.what;
        EXPECT_NEAR(w.upper, c.expected.upper, 1e-5) << c.what;
    }
}

// A drag is many small steps: wherever the mouse goes, in whatever steps, the edges stay 0..1 and
// at least the gap apart, and a whole-window drag ends where one jump to the same point ends.
TEST(HistGraphGeometry, NoDragBringsTheEdgesCloserThanTheGap) {
    // The fixed seed repeats the same sequence on each run, so a reported run number can be
    // reproduced.
    std::mt19937 random(135);
    std::uniform_real_distribution<float> unit(0, 1), step(-0.3f, 0.3f);
    std::uniform_int_distribution<int> kind(0, 2);
    for (int run = 0; run < 2000; ++run) {
        const float a = unit(random), b = unit(random);
        hist::LevelWindow start{std::min(a, b), std::max(a, b)};
        // The start must itself keep the gap and the range, or the checks below could fail before
        // the drag did anything wrong.
        if (start.upper - start.lower < hist::kGraphGap) start.upper = start.lower + hist::kGraphGap;
        if (start.upper > 1) start = {1 - hist::kGraphGap, 1};
        const int k = kind(random);
        // Kind 0 drags the lower edge, 1 the upper and 2 both.
        const hist::WindowDrag drag{k != 1, k != 0};
        hist::LevelWindow shown = start;
        float d = 0;
        for (int move = 0; move < 12; ++move) {
            // The offset is summed from the press, not from the previous move, and may wander far
            // outside 0..1.
            d += step(random);
            shown = hist::dragWindow(drag, start, shown, d);
            ASSERT_GE(shown.lower, 0) << run;
            ASSERT_LE(shown.upper, 1) << run;
            ASSERT_GE(shown.upper - shown.lower, hist::kGraphGap - 1e-6) << run << " " << move;
        }
        // A window narrowed at a border must regain its width when the mouse returns, which holds
        // only if the result follows from the start and the total offset.
        if (k == 2) {
            const hist::LevelWindow jump = hist::dragWindow(drag, start, start, d);
            EXPECT_NEAR(jump.lower, shown.lower, 1e-5) << run;
            EXPECT_NEAR(jump.upper, shown.upper, 1e-5) << run;
        }
    }
}

} // namespace
} // namespace hist_graph_geometry_test
