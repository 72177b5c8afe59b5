// The fillet red count, the colour rejection and the picked-colour painting.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Sum over the rectangle of clamp(2s - c1 - c2 - |c1 - c2|) for pixels whose two other channels
// are both below s = lamp channel + level (red, or blue when the side lamps are blue).
long FilletRedCount(GWorldPtr world, Rect rect, short level);
// Colour rejection by the preference record's switches and level; not built until the preference
// record is.
void RejectRed(GWorldPtr dst, GWorldPtr src, Rect dstRect, Rect srcRect);
// Paints dst (32-bit) with paint wherever dst is still white and src matches the colour (bytes 1, 2,
// 3 red, green, blue) within the tolerance in saturation, lightness and hue.
void PaintColor(GWorldPtr src, GWorldPtr dst, Rect rect, unsigned long colour, float tolerance,
                unsigned long paint);
