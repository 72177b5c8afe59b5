// The level graph's geometry and rules; see hist_graph_geometry.h.
#include "checks/learndiff/hist_graph_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/hist_object.h"

namespace q7n::hist {

// Computes the level graph's colours, layout, bars, curves, window lines and percentage without
// keeping any state, so results depend on the arguments alone. graphLayout comes first: its bar
// area feeds barRects and curvePoints, and its axis feeds levelX. The line positions from levelX
// then serve findSplit and percentTextOrigin. dragWindow works in level units, so a mouse distance
// has to be divided by the axis width before it is passed in.
GraphColour barColour(int channel) {
    switch (channel) {
    case kChannelRed:
        return {0.8, 0.2, 0.2};
    case kChannelGreen:
        return {0.2, 0.7, 0.2};
    case kChannelBlue:
        return {0.3, 0.3, 0.8};
    default:
        return {0.5, 0.5, 0.5};
    }
}

GraphColour curveColour(int channel) {
    switch (channel) {
    case kChannelRed:
        return {1, 0, 0};
    case kChannelGreen:
        return {0, 1, 0};
    case kChannelBlue:
        return {0, 0, 1};
    default:
        return {0.5, 0.5, 0.5};
    }
}

// Width and height stop at 0 when the rectangle is too small, so a tiny view gives empty areas and
// not negative sizes.
static GraphRect insetGraphRect(const GraphRect& r, double by) {
    return {r.x + by, r.y + by, std::max(0.0, r.width - 2 * by), std::max(0.0, r.height - 2 * by)};
}

// For a view 338 wide the bars start at 9 and are 320 wide, so half a bar is 5, the axis starts at
// 14 and is 310 wide. Level i / 31 then lies at 14 + 10i, which is the centre of bar i.
GraphLayout graphLayout(double viewWidth, double viewHeight) {
    GraphLayout layout;
    layout.area = insetGraphRect({0, 0, viewWidth, viewHeight}, kGraphInset);
    layout.bars = insetGraphRect(layout.area, 1);
    // Half a bar off each side puts level i / 31 on the centre of bar i.
    const double half = layout.bars.width / 64;
    layout.axisX = layout.bars.x + half;
    layout.axisWidth = layout.bars.width - 2 * half;
    return layout;
}

// At height 100 the room is 99: a largest bin of 400 gives 0.2475, while one of 50 keeps 1. An
// empty channel also gets 1, so there is no division by zero.
double barFactor(SInt32 maxCount, double height) {
    const double room = height * kBarFill;
    return maxCount > room ? room / maxCount : 1.0;
}

SInt32 largestBin(const SInt32* bins) {
    return *std::max_element(bins, bins + kBins);
}

std::array<GraphRect, 32> barRects(const SInt32* bins, const GraphRect& area) {
    std::array<GraphRect, 32> bars{};
    const double factor = barFactor(largestBin(bins), area.height);
    const double step = area.width / kBins;
    for (int i = 0; i < kBins; ++i) {
        double h = bins[i] * factor;
        // Applied after scaling, so a bin of 1 beside one of 10000 still shows; empty bins stay at
        // 0.
        if (bins[i] != 0) h = std::max(h, kLeastBarHeight);
        bars[i] = {area.x + i * step + 1, area.bottom() - h, std::max(0.0, step - 2), h};
    }
    return bars;
}

std::array<GraphPoint, 32> curvePoints(const SInt32* bins, const GraphRect& area) {
    std::array<GraphPoint, 32> points{};
    const double factor = barFactor(largestBin(bins), area.height);
    const double step = area.width / kBins;
    // The least bar height is not applied here, so over a sparse bin the curve can run below the
    // top of its bar.
    for (int i = 0; i < kBins; ++i) points[i] = {area.x + (i + 0.5) * step, area.bottom() - bins[i] * factor};
    return points;
}

double levelX(const GraphLayout& layout, float level) {
    return layout.axisX + double(level) * layout.axisWidth;
}

// With lines at 100 and 102, x = 101 hits both and gives 2; a point exactly 1.5 away misses. hits
// may be null.
int findSplit(double x, double lowerX, double upperX, LineHits* hits) {
    LineHits found;
    found.lower = std::fabs(x - lowerX) < kLineReach;
    found.upper = std::fabs(x - upperX) < kLineReach;
    if (hits) *hits = found;
    return int(found.lower) + int(found.upper);
}

int windowPercent(const SInt32* bins, float lower, float upper, float* total) {
    float sum = 0, inside = 0;
    const int percent = getInnerGray(bins, lower, upper, &sum, &inside);
    if (total) *total = sum;
    return percent;
}

// Equality falls on opposite sides: at 80 against 80 a normal set passes and a match-NG set fails.
bool percentFails(int percent, float okPercent, bool matchNG) {
    return matchNG ? percent >= okPercent : percent < okPercent;
}

std::string percentText(int percent) {
    // The longest int, -2147483648, with the percent sign and terminator takes 13 characters, so
    // the text fits.
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    return text;
}

GraphPoint percentTextOrigin(const GraphLayout& layout, double lowerX, double upperX) {
    return {(lowerX + upperX) / 2 - kPercentTextShift, layout.area.y + kPercentTextDrop};
}

LevelWindow dragWindow(WindowDrag what, LevelWindow start, LevelWindow current, float d) {
    LevelWindow w = current;
    // When both edges move, the lower one is held against where the upper one goes in this same
    // step, so a window thrown far in one move ends where a slow drag would.
    if (what.lower && what.upper) w.upper = std::clamp(start.upper + d, kGraphGap, 1.0f);
    if (what.lower) {
        // Measured from the drag's start and not from the current window, so clamping in one step
        // does not build up and dragging back restores the old width. Moving both edges of 0.2 to
        // 0.6 by 0.9 gives 0.995 to 1.
        w.lower = start.lower + d;
        if (w.lower > w.upper - kGraphGap) w.lower = w.upper - kGraphGap;
        if (w.lower < 0) w.lower = 0;
    }
    if (what.upper) {
        w.upper = start.upper + d;
        // The lower edge is settled by now, so the gap is measured from its new place; the limit
        // at 1 comes last.
        if (w.upper < w.lower + kGraphGap) w.upper = w.lower + kGraphGap;
        if (w.upper > 1) w.upper = 1;
    }
    return w;
}

} // namespace q7n::hist
