// The colour boost and the colour emphasis of solder-paste area measurement: a channel that clearly
// leads the other two is pushed further, so that coloured parts stand out from grey ones.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Boosts rect of the world in place by dR, dG and dB (5-bit steps; in 32-bit worlds each step is
// eight levels). Nothing happens when all three are 0; otherwise every pixel is rewritten (32-bit
// alpha 255, the spare bit of a 16-bit pixel 0). The rectangle is clipped to the world. The vector
// path runs when gHasSSE allows and gives the same bytes as the plain one.
void ColorUp(GWorldPtr world, Rect rect, short dR, short dG, short dB);

// Emphasises one channel, named by its mask in a 16-bit pixel (0x7C00 red, 0x03E0 green, 0x001F
// blue), in rect of the world: where the two others are dark (below 20 of 31, or 160 of 255) and do
// not exceed it, the channel doubles (clamped) and the others halve. Any other mask leaves the
// pixels as they are; with a known mask every 16-bit pixel is rewritten with its spare bit 0.
void EmphasisColor(GWorldPtr world, Rect rect, short channel);
