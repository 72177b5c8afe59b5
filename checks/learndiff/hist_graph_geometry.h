// The histogram editor's level graph as plain geometry and rules: where the bars, the other
// channels' curves, the two window lines and the percentage go in a view of a given size, which
// line a point hits, how a drag moves the window and how the percentage is judged.
//
// Coordinates are the widget's: x to the right, y downwards from the view's top-left corner. The
// bars stand on the bottom of the graph area and grow upwards.
//
// Invariants:
//  - Level i / 31 of the window falls on the centre of bar i (the level axis is the bar area
//    narrowed by half a bar on each side).
//  - A drag of a line or of the whole window never leaves the window's edges closer than
//    kGraphGap, nor outside 0..1, when it starts from a window that is 0..1 and kGraphGap wide.
#pragma once

#include <array>
#include <string>

#include "platform/base/mac_types.h"

namespace q7n::hist {

// The graph area lies this far inside the view; the bars one point further in.
inline constexpr double kGraphInset = 8;
// A line is hit by a point strictly closer than this.
inline constexpr double kLineReach = 1.5;
// The least gap a drag leaves between the window's edges.
inline constexpr float kGraphGap = 0.005f;
// A bin with pixels is drawn at least this high.
inline constexpr double kLeastBarHeight = 4;
// The bars fill at most this share of the graph's height.
inline constexpr double kBarFill = 0.99;
// The percentage text: its height, its distance below the area's top, its shift left of the
// window's centre.
inline constexpr double kPercentTextHeight = 12;
inline constexpr double kPercentTextDrop = 20;
inline constexpr double kPercentTextShift = 12;

struct GraphRect {
    double x = 0, y = 0, width = 0, height = 0;
    double bottom() const { return y + height; }
    bool operator==(const GraphRect&) const = default;
};

struct GraphPoint {
    double x = 0, y = 0;
};

// Colours of the graph as red, green, blue in 0..1.
struct GraphColour {
    double red = 0, green = 0, blue = 0;
    bool operator==(const GraphColour&) const = default;
};
// The bars' fill of a channel (0 grey, 1 red, 2 green, 3 blue; others grey).
GraphColour barColour(int channel);
// The curve colour of a channel drawn beside the bars.
GraphColour curveColour(int channel);
inline constexpr GraphColour kBaseLineColour{0.2, 0.2, 1};
inline constexpr GraphColour kWindowLineColour{0.5, 0, 0.5};
inline constexpr GraphColour kFailColour{1, 0, 0};
inline constexpr GraphColour kPassColour{0, 0, 1};
// The curves' opacity, the window lines' width and dash (on, off).
inline constexpr double kCurveOpacity = 0.8;
inline constexpr double kWindowLineWidth = 2;
inline constexpr double kWindowDashOn = 5;
inline constexpr double kWindowDashOff = 2;

// The graph's areas in a view of the given size.
struct GraphLayout {
    GraphRect area;       // the view inset by 8: its bottom edge is drawn as the base line
    GraphRect bars;       // the area inset by 1 more: the bars, curves and window lines
    double axisX = 0;     // the level axis: level 0 at axisX, level 1 at axisX + axisWidth
    double axisWidth = 0; // the bar area's width less one bar
};
GraphLayout graphLayout(double viewWidth, double viewHeight);

// The vertical scale of a channel whose largest bin holds maxCount pixels: 1, or what brings
// that bin to 99 % of the height when it would not fit there.
double barFactor(SInt32 maxCount, double height);
// The largest bin of a 32-bin channel.
SInt32 largestBin(const SInt32* bins);

// The 32 bars of a channel, each a bin's width less a point on each side, standing on the bar
// area's bottom; a bin with pixels at least 4 points high, an empty one 0 high.
std::array<GraphRect, 32> barRects(const SInt32* bins, const GraphRect& area);
// The curve of a channel through the bars' centres, scaled by the channel's own factor.
std::array<GraphPoint, 32> curvePoints(const SInt32* bins, const GraphRect& area);

// The x of a window edge (0..1) on the level axis.
double levelX(const GraphLayout& layout, float level);

// Which of the two lines a point at x hits: each flag is set when x lies strictly within 1.5
// points of its line; answers the number of lines hit (two only when the lines lie within 3
// points of each other).
struct LineHits {
    bool lower = false, upper = false;
};
int findSplit(double x, double lowerX, double upperX, LineHits* hits);

// The share of a channel's pixels inside the window in whole percent (partial bins at the window's
// margins counted in part); total receives the channel's pixel count.
int windowPercent(const SInt32* bins, float lower, float upper, float* total);
// True when a set with this percentage fails: a normal set below its OK percentage, a match-NG
// set at or above it.
bool percentFails(int percent, float okPercent, bool matchNG);
// The percentage as drawn: "%d%%".
std::string percentText(int percent);
// Where the percentage text's bottom-left corner goes.
GraphPoint percentTextOrigin(const GraphLayout& layout, double lowerX, double upperX);

// What a drag moves: the lower line, the upper line, or both (the whole window, or both lines
// when they were hit together).
struct WindowDrag {
    bool lower = false, upper = false;
};
// The window after a drag by d (a share of the level axis) from the window at the drag's start;
// current is the window shown before this step. The lower edge stays at least kGraphGap below the
// upper one and not below 0; then the upper edge at least kGraphGap above the lower one and not
// above 1. When both edges move, the lower one is held against the upper edge of this step, so the
// result does not depend on how many steps the mouse took.
struct LevelWindow {
    float lower = 0, upper = 1;
};
LevelWindow dragWindow(WindowDrag what, LevelWindow start, LevelWindow current, float d);

} // namespace q7n::hist
