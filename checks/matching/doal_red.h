// The red world of the DOAL lighting: the first picture with its red channel (blue when the side
// LEDs are blue) replaced by the saturated sum of both pictures' red (or blue) channels.
#pragma once

#include "imaging/pixels/side_led.h" // the lamp colour the red world combines
#include "platform/toolbox/quickdraw.h"

// Over the rectangle, in all three worlds of the first picture's depth (16 or 32 bits). Nothing
// happens when a picture world is missing or the depths differ. 32-bit results get alpha 255.
void VecMakeRedWorldByDOAL(GWorldPtr first, GWorldPtr second, GWorldPtr out, Rect rect);
