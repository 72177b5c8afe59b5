// Histogram level tables and image aids: the small pixel routines with which frames of a histogram
// stamp are measured and shown, plain functions over 16- and 32-bit worlds.
//
// A level table is four histograms of 32 bins (grey, red, green, blue). A pixel's 5-bit level is
// its 8-bit component / 8 (32-bit pixels) or its 5-bit field (16-bit pixels); its grey bin is
// (red + green + blue) / 3. A mask world is a 32-bit world in which a frame is drawn white on
// black.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::hist {

inline constexpr int kBins = 32;
inline constexpr int kTableSize = 4 * kBins;

// One frame's level table.
struct LevelTable {
    SInt32 bins[kTableSize];
    SInt32* channel(int c) { return bins + c * kBins; }
    const SInt32* channel(int c) const { return bins + c * kBins; }
};

// The dominant colour of GetHueAngle.
enum Dominant { kDominantNone = 0, kDominantRed = 1, kDominantGreen = 2, kDominantBlue = 3 };

} // namespace q7n::hist

// The editor's tables: the selected frame on the current image, and the comparison picture's
// (only ever cleared).
extern SInt32 histData[q7n::hist::kTableSize];
extern SInt32 histData2[q7n::hist::kTableSize];

// Level table of the masked pixels of a 32-bit world over the rectangle (the same coordinates in
// both worlds); unmasked pixels of the world become black.
void GetRGBLevelTable32(GWorldPtr world, GWorldPtr mask, const Rect& rect, SInt32* table);
// Level table of the masked pixels of a 16- or 32-bit world, walking both rectangles from their
// top-left corners over their common size; the world is not changed.
void GetRGBLevelTable16(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect,
                        SInt32* table);
// Sets the bit (a big-endian word value) in the mask world's pixels under the drawn frame (red,
// green and blue all non-zero) and answers the frame's bounds, (0, 0, 0, 0) when they are empty.
Rect WhiteIsMaskBit(GWorldPtr mask, GWorldPtr drawn, const Rect& rect, UInt32 bit);
// (Built with the check.) The window percentage of one 32-bin histogram for the lower and upper edges (0..1);
// total and inside receive the pixel total and the weighted count inside (both 0 for an empty histogram).
int getInnerGray(const SInt32* bins, float lower, float upper, float* total, float* inside);
// The automatic level window of a channel of histData that holds the target percentage; answers
// the histogram's pixel total.
long GetHistogramAutoLevel(float target, float* lower, float* upper, int channel);
// The mean colour of the masked pixels as hue (0..1) and saturation (0..1), and which colour
// dominates (q7n::hist::Dominant); 0 with the outputs unchanged when no pixel is masked.
int GetHueAngle(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect, float* hue,
                float* saturation);
// Paints into the mask world the frame's pixels whose channel level lies inside the window,
// blended towards yellow by the mask's red byte, the rest copied from the world; answers the count
// painted. The table is not read.
long paintInnerGray(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect,
                    const SInt32* table, float lower, float upper, int channel);
// Turns the whole world into a preview of the channel (0 grey, 1 red, 2 green, 3 blue).
void Hist_RGBPreView(GWorldPtr world, int channel);
// The channel-preview strength in percent from the preference record.
int getHistDeRGBexpValue();
