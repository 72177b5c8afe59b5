// Hole filling and symmetry of a one-colour drawing, in place on a rectangle of a 16- or 32-bit
// pixel map (map coordinates; the rectangle is clipped to the map).
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Every run of other pixels between two pixels of the colour becomes the colour, along each row
// and then along each column (on the rows' result); runs at a line's start or end stay. A 16-bit
// pixel matches on its whole word. Returns the number of pixels filled.
long Anaume(PixMapHandle map, Rect rect, short colour);
// The same at 32 bits: a pixel matches on red, green and blue (the low 24 bits of colour as
// 0x00RRGGBB), whatever its alpha; filled pixels get that colour with alpha 255.
long Anaume32(PixMapHandle map, Rect rect, unsigned long colour);
// Selective filling, along each row and then each column: a gap between a run of the colour and
// the next run is filled only when that next run ends at another pixel and the gap is shorter than
// both maxGap and percent of the two runs' lengths together; the next run then counts as the left
// run of the following gap. Returns the number of pixels filled.
long Anaume(PixMapHandle map, Rect rect, short colour, long percent, long maxGap);
long Anaume32(PixMapHandle map, Rect rect, unsigned long colour, long percent, long maxGap);
// Re-centres the foreground pixels inside their bounding box: each row of the box becomes
// background with the row's count of foreground pixels as one run centred in the box, then each
// column likewise. At 32 bits both colours are widened with _16to32 (alpha 255).
void Symmetric(PixMapHandle map, Rect rect, short foreground, short background);
