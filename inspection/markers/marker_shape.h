// Small helpers of the marker colour analysis: the smoothing of a black-and-white window, the
// shape decision between oval and rectangle, the edge picture of a window and sort orders.
// Pixel maps are 16-bit (1-5-5-5 big-endian) or 32-bit (A, R, G, B); windows in map coordinates.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// 3 x 3 smoothing of a 16-bit black-and-white window (a pixel counts as white when not 0): for
// each inner pixel the white pixels of its 3 x 3 block, itself included, are counted; a lone
// white pixel becomes black and a non-white pixel with 4 or more white becomes white. All
// decisions are taken before any pixel changes. Other depths are left alone. 1.
short myMachColorFill(PixMapHandle map, Rect* window);
// 0 oval, 1 rectangle, -1 undecided: the blob of the colour is compared with the area a square
// (L^2 / 16) and a circle (pi (L / 2 pi)^2) of its outline length L would have; relative errors
// within 0.01 of each other, an outline of 0 or no pixel of the colour give -1.
short whatShape(PixMapHandle map, Rect* window, short colour);
// The sign: -1, 0 or 1.
short segn(short value);
// Computes the edge picture of the window (the largest step to a neighbour per channel) in a
// scratch world; the window itself is left as it is.
void markerEdgeUp(PixMapHandle map, Rect* window);
// qsort orders, ascending: 16-bit signed values; records by their unsigned 16-bit second field.
int compareShort(const void* a, const void* b);
int compareSaturation(const void* a, const void* b);
