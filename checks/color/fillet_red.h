// The fillet red count, the colour rejection and the picked-colour painting.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Sum over the rectangle of clamp(2s - c1 - c2 - |c1 - c2|) for pixels whose two other channels
// are both below s = lamp channel + level (red, or blue when the side lamps are blue).
long FilletRedCount(GWorldPtr world, Rect rect, short level);
// Colour rejection by the preference record's switches (kPrefRejectColorSwitches) and level
// (kPrefRejectColorLevel): each pixel of dstRect whose colour at the same place of srcRect in src is
// dominated by a switched-on channel gets that channel 0 and the other two from src; the lamp
// colour first (red, or blue with blue side lamps), against the level, then the others against a
// fixed margin. Differing rectangles: srcRect is first moved inside src's bounds, and nothing
// happens unless the two then have one size. dst and src may be the same world; worlds of
// different depths are left alone.
void RejectRed(GWorldPtr dst, GWorldPtr src, Rect dstRect, Rect srcRect);
// Paints dst (32-bit) with paint wherever dst is still white (0xFFFFFFFF) and src matches the colour
// within the tolerance in saturation, lightness and hue. Colour and paint are pixel words read as
// little-endian words of the bytes alpha, red, green, blue: colour bytes 1, 2, 3 (bits 8-15, 16-23,
// 24-31) are red, green, blue; paint 0xFF0000FF is opaque blue, 0x000000FF opaque black.
void PaintColor(GWorldPtr src, GWorldPtr dst, Rect rect, unsigned long colour, float tolerance,
                unsigned long paint);
