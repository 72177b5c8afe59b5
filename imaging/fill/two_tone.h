// Labelling of the white areas of a two-tone rectangle and the choice of the largest one.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Labels the 8-connected white areas of the rectangle in place (16 bits: any non-zero pixel is
// white; 32 bits: all four bytes 255, and every other pixel becomes 0): each area's pixels take
// its number as their stored value, numbers counting runs of white row by row from 1, an area
// keeping the smallest number of its runs. 1 once labels exist, 0 (nothing changed) without a
// white pixel.
short makeRun(PixMapHandle map, Rect* rect);
// The most frequent pixel value of the rectangle, the smallest value present (the background)
// left out; equal counts keep the larger value; 0 when only one value is present.
short getMostBigRun(PixMapHandle map, Rect* rect);
// Sort order of labels: descending.
int compareRun(const void* a, const void* b);
