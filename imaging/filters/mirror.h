// Mirrors and the half turn of a pixel-map rectangle, and the split hue and saturation preview.
//
// Rows top .. bottom - 1 and columns left .. right - 1, clipped to the map. Mirrors work on 8-,
// 16- and 32-bit pixels and leave other depths alone; the 16- and 32-bit mirrors take a vector
// path when gHasSSE allows, with the same bytes as the plain one.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Left to right: columns left + k and right - 1 - k exchange; an odd width keeps its middle column.
// Returns 1.
short reversHorizontal(PixMapHandle map, Rect* rect);
// Top to bottom, whole rectangle rows exchanged.
void reversVertical(PixMapHandle map, Rect* rect);
// Horizontal then vertical mirror with the pixels locked. Returns 0.
short turnPixMap180(PixMapHandle map, Rect* rect);

// Over the whole map: columns left of the middle get the hue turned back by hueShift and the
// saturation lowered by satuShift (not below 0); the others the hue turned forward and, where the
// saturation is above 4096, raised by satuShift (at most 65535). Pixels go through the system's own
// HSL model at 16-bit channels. The preview stops at the start of the next row once the mouse has
// moved more than 3 pixels sideways.
void makeHueSatuPic(PixMapHandle map, long hueShift, long satuShift);
