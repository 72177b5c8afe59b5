// The colour boost: a channel that clearly leads the other two is pushed further by its step, so
// that coloured parts stand out from grey ones.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Boosts rect of the world in place by dR, dG and dB (5-bit steps; in 32-bit worlds each step is
// eight levels). Nothing happens when all three are 0; otherwise every pixel is rewritten (32-bit
// alpha 255, the spare bit of a 16-bit pixel 0). The rectangle is clipped to the world.
void ColorUp(GWorldPtr world, Rect rect, short dR, short dG, short dB);
