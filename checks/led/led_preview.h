// The live lighting preview of the LED check window without its widgets: the slider's side-lamp
// level, the two-frame average of the live picture, the LED area's holes filled, its mean
// lightness and the text that shows it, whether the package counts as lying across, and where the
// size-limit marks are drawn. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::led {

// Preview ticks during which the size-limit marks are drawn after a size limit changed.
inline constexpr int kSizeMarkTicks = 30;
// The marks' centre lies this many points above the picture's bottom edge.
inline constexpr int kSizeMarkRise = 64;

// The side-lamp level (0..255) of the lamp slider's value (0..1).
long sideLampLevelFromSlider(double value);

// Adds the live frame twice (step runs one live-video step before each) over r of the world and
// writes the truncated mean back into those pixels.
void averageTwoFrames(GWorldPtr world, Rect r, const std::function<void()>& step);

// Fills the holes of the pure-red LED area of the mask over r: a pixel that is not red becomes red
// when red lies somewhere to its right and to its left in its row and somewhere below and above it
// in its column; the searches right and down reach r's last column and row, those left and up stop
// before its first ones. Rows top to bottom, each left to right; filled pixels count for later ones.
void fillLedHoles(GWorldPtr mask, Rect r);

// The mean lightness (0..255) of the picture's pixels that are red in the mask, over r; every other
// pixel of the picture becomes transparent black. 0 without red pixels.
int ledLightness(GWorldPtr picture, GWorldPtr mask, Rect r);

// The lightness field's text: the lightness in percent ("%d%%", rounded), or with Option held the
// stored side-lamp level as a plain number.
std::string lightnessText(int lightness, bool optionHeld, long storedLevel);

// Whether the preview treats the package as lying across: for the bubble check when the object is
// wider than tall; always with the upright-turned variant.
bool previewIsHorizontal(OBJ** object);

// The size-limit marks on a picture of the given size (top-left origin): the outer limit's circle
// and the inner limit's square, each of the given pixel size (empty for 0), centred at half the
// width and kSizeMarkRise above the bottom edge.
struct SizeMarks {
    Rect outerCircle;
    Rect innerSquare;
};
SizeMarks sizeMarks(int width, int height, int outerPixels, int innerPixels);

} // namespace q7n::led
