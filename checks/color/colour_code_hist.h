// The colour measure of the colour-code settings panel, without any window: the hue, saturation
// and lightness histograms of an object's pixels, the colour-window paint pass of its preview, and
// the level range of a histogram view (what a press, a drag and a release do to it).
//
// Colour measure: rgb2hsl2 of R, G, B scaled to 0..1 (byte / 255): lightness l = 0.3 R + 0.59 G +
// 0.11 B, saturation s = |(R - l, B - l)|, hue atan2(R - l, B - l) in degrees, 0 <= h < 360, 0 for
// s = 0. Pixels are 32-bit, bytes A, R, G, B in memory.
//
// The paint pass has a plain per-pixel form (colourCodeWindowHolds) and a fast one that runs in
// strips on the worker task pool; both mark exactly the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::color {

// The counters of each histogram in every use, and the bins the panel shows of them.
inline constexpr int kColourCodeBins = 361;
inline constexpr int kColourCodeHueBins = 360;                  // hue view: bins 0..360
inline constexpr int kColourCodeLevelBins = 100;                // saturation and lightness views: bins 0..100
inline constexpr float kColourCodeGreyLimit = 0.08f;            // at or below: grey, any hue passes
inline constexpr UInt32 kColourCodePreviewColour = 0xFF0000FFu; // opaque blue

// The three windows of the paint pass: hue in degrees, saturation and lightness 0..1, inclusive.
struct ColourCodeWindow {
    float hueMin = 0, hueMax = 360;
    float saturationMin = 0, saturationMax = 1;
    float lightnessMin = 0, lightnessMax = 1;
};

// Whether the colour of one pixel (bytes 0..255) lies inside all three windows: a grey pixel
// (s <= 0.08) passes the hue window whatever its hue. The plain form of the paint pass.
bool colourCodeWindowHolds(UInt8 red, UInt8 green, UInt8 blue, const ColourCodeWindow& window);

// The bins of one pixel: hue rounded to whole degrees modulo 360, saturation and lightness x 100
// rounded.
struct ColourCodeBins {
    int hue, saturation, lightness;
};
ColourCodeBins colourCodeBinsOf(UInt8 red, UInt8 green, UInt8 blue);

} // namespace q7n::color

// The histogram block of every pixel of the buffer: 4 x n counters, hue counts (n), saturation
// counts (n), lightness counts (n) and n counters never filled. A bin at or past n is not counted.
// Empty for a missing buffer or n < 1. The second buffer is not read.
std::vector<std::uint32_t> ColorCode_MakeHistgram(const vImage_Buffer* buffer, const vImage_Buffer* unused,
                                                  int n);

// Writes colour into the destination at every pixel of rect (buffer coordinates, clipped to both
// buffers) whose source colour lies inside the hue, saturation and lightness windows; other
// destination pixels are left as they are. The first three floats are not read.
void ColorCode_PaintColorHSV(const vImage_Buffer* source, vImage_Buffer* destination, Rect rect, float, float,
                             float, float hueMin, float hueMax, float saturationMin, float saturationMax,
                             float lightnessMin, float lightnessMax, UInt32 colour);

namespace q7n::color {

// A rectangle of a histogram view's coordinates (x to the right; the rules never look at which
// way y grows). Contains: left and top edges in, right and bottom edges out.
struct LevelRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    bool operator==(const LevelRect&) const = default;
};

// The level range of a histogram view and its drag: the selected bins histMin..histMax per colour
// index (0 and 0 in a new view), the bins shown rangeMin..rangeMax, and the histograms per colour
// index (a loaded histogram always goes to slot 0). Coordinates are the view's own; the view
// rectangle is the view's bounds inset by 2 on every side.
class HistLevelRules {
public:
    // Who moves in a drag; kIdle while no drag runs (a press outside the range leaves it so).
    enum Dragging : int { kIdle = -1, kLower = 0, kUpper = 1, kWhole = 2 };
    // The status a notification carries.
    enum Status : int { kMouseDown = 0, kMouseDragged = 1, kMouseUp = 2 };

    // Frees every slot; the smallest counts become 0xFFFFFFFF and the largest 0; the ranges stay.
    void clearHistram();
    // clearHistram, rangeMin = location, rangeMax = location + length, and slot 0 takes counts
    // rangeMin..rangeMax (counts past the end of the array read 0).
    void setHistgram(const std::uint32_t* counts, std::size_t available, unsigned location, unsigned length);

    const std::vector<std::uint32_t>* histgram(unsigned slot) const;
    std::uint32_t histgramMin(unsigned slot) const { return histgramMin_[slot & 3]; }
    std::uint32_t histgramMax(unsigned slot) const { return histgramMax_[slot & 3]; }

    int histMin() const { return histMin_[colorIndex_]; }
    int histMax() const { return histMax_[colorIndex_]; }
    void setLevels(int min, int max) {
        histMin_[colorIndex_] = min;
        histMax_[colorIndex_] = max;
    }
    unsigned rangeMin() const { return rangeMin_; }
    void setRangeMin(unsigned v) { rangeMin_ = v; }
    unsigned rangeMax() const { return rangeMax_; }
    void setRangeMax(unsigned v) { rangeMax_ = v; }
    unsigned colorIndex() const { return colorIndex_; }
    void setColorIndex(unsigned v) { colorIndex_ = v & 3; }
    int isDragging() const { return isDragging_; }

    void setViewRect(LevelRect r) { viewRect_ = r; }
    const LevelRect& viewRect() const { return viewRect_; }
    // The width of one bin: the view rectangle's width / (rangeMax - rangeMin + 1).
    double binWidth() const;
    // One bin wide and as high as the view rectangle at the lower or upper end of the range.
    LevelRect lowerHandle() const;
    LevelRect upperHandle() const;
    // The selected range's rectangle (the union of both handles).
    LevelRect selectedRect() const;
    // The height of bin i's bar in a view rectangle of that height: count / largest count x
    // height, at least 1 when that lies between 0 and 1; 0 without a histogram or with no count.
    double barHeight(unsigned bin, double height) const;

    // Each answers whether a notification is due (a drag runs).
    bool mouseDown(double x, double y);
    bool mouseDragged(double x, double y);
    // The notification is due before the drag ends.
    bool mouseUp();

private:
    std::array<std::vector<std::uint32_t>, 4> histgram_{};
    std::array<bool, 4> filled_{};
    std::array<std::uint32_t, 4> histgramMin_{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::array<std::uint32_t, 4> histgramMax_{};
    std::array<int, 4> histMin_{}, histMax_{};
    unsigned rangeMin_ = 0, rangeMax_ = 0, colorIndex_ = 0;
    int isDragging_ = kIdle;
    double lastX_ = 0;
    LevelRect viewRect_{};
};

} // namespace q7n::color
