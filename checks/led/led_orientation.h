// The LED package's orientation in its LED mask: the median row and column of its light, its tilt,
// and, for the four-corner-terminal package, the terminal rectangles on the upright mask.
//
// Every scan reads only pixels inside both the rectangle and the mask's own bounds.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::led {

// The white pixels of the mask in R, and the row and column at which their running count reaches
// half of them (0: not found, also when found at coordinate 0).
struct LedMedian {
    long white = 0;
    short row = 0;
    short column = 0;
};
LedMedian ledMedianOf(GWorldPtr ledMask, Rect R);

// The package's tilt A in degrees, counter-clockwise as the screen shows it (the picture is made
// upright by turning it by -A), by the quarter points of the light for the plain package or by
// the package's edges for the variants (gLEDItem bits 0 and 1). Always a finite number: 0 when it
// cannot be measured (the variants then log and show kLedEndsNotFound). With bit 1 the terminal
// rectangles of the object are measured on the upright copy of the mask, and cleared when the
// package's ends are not found.
float ledAngleOf(GWorldPtr ledMask, Rect R, const LedMedian& median, OBJ** object);

// Measures the four terminal rectangles (+464) of the object on the upright LED mask, relative to
// R's top-left corner (so that they map onto a picture of R); they stay cleared when the
// package's ends are not found.
void ledTerminalRectangles(GWorldPtr uprightMask, Rect R, OBJ** object);

// The message shown when the package's ends are not found.
inline constexpr char kLedEndsNotFound[] =
    "BubbleType4 The left right at the time of the angle calculation is not found!";

} // namespace q7n::led
