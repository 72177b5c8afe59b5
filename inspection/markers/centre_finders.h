// Centre finders of a marker on a binarised search window: the blob of one colour (white 0x7FFF
// or black 0) is traced as an oval or as a possibly turned rectangle, or analysed as a cross.
// Coordinates are those of the world the window lies in; colours are 16-bit values, widened for
// 32-bit maps.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Sub-pixel offsets of the last oval centre in tenths of the half width (x) and half height (y).
extern short ovSubx;
extern short ovSuby;

// Shape 0 oval, 1 rectangle, 3 cross (white): 0 found (centre set, the window becomes the blob's
// box for the tracers), anything else not found. Shape 2 is refused with an error message and
// answers 0 without a centre; other shapes answer 0 too.
UInt8 jumpTomarkerProc(GWorldPtr world, Rect* window, Point* centre, short white, short shape);
// The tracers: 0 found, 1 no blob, 2 the blob touches the window's border. The rectangle tracer
// reads the expected marker size from centre on entry (h width, v height; (0, 0) none).
short ovalCenter(GWorldPtr world, Rect* window, Point* centre, short white);
short rectCenter(GWorldPtr world, Rect* window, Point* centre, short white);
// Alternative finders the search does not use. rectCenterNew: 1 when the colour reaches the
// window's border or no box is found; else 0 with the window made the box of the rows and columns
// that hold at least the mean count of the colour.
short rectCenterNew(GWorldPtr world, Rect* window, Point* centre, short white);
// The farthest pixel of the colour from its gravity centre in each quadrant (top-left, top-right,
// bottom-right, bottom-left); answers the gravity centre.
Point findRectMarkerConer(GWorldPtr world, short colour, Rect* window, Point* corners);

// Row scans: the column of the first pixel of (W: not of) the colour from x, rightwards up to the
// window's right edge - 1, or leftwards down to but not including its left edge (an x on the
// right edge starts one pixel further left); -1 when there is none, the point lies outside the
// map, or the map is not 16 or 32 bits deep.
short SearchRight(PixMapHandle map, const Rect* window, short x, short y, short colour);
short SearchRightW(PixMapHandle map, const Rect* window, short x, short y, short colour);
short SearchLeft(PixMapHandle map, const Rect* window, short x, short y, short colour);
short SearchLeftW(PixMapHandle map, const Rect* window, short x, short y, short colour);
// 1 when the pixel has the colour, else 0 (also outside the map).
short SearchPix(PixMapHandle map, short x, short y, short colour);
