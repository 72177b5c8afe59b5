// Turning rectangles and polygons about a centre by an angle in degrees, with the rounding that
// keeps repeated quarter turns exact. A positive angle turns clockwise on the screen (y grows
// downwards).
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Angle normalisation: above 360 loses 360 once, exactly 360 becomes 0, negative gains 360 once,
// then the remainder of 360 (keeping the dividend's sign).
int normalizeTurnAngle(int degrees);
// Rounding half away from zero.
long roundHalfAway(double v);

// Turns r in place about (cx, cy), keeping its exact size for quarter and half turns; the turned
// centre.
DoublePoint fRollRect(double cx, double cy, short degrees, Rect* r);
void rollRect(double cx, double cy, short degrees, Rect* r);
// Turns r about its own centre.
void turnRect(Rect* r, short degrees);
// Replaces the polygon by the rectangle's closed 5-point outline (30 bytes).
void rectPoly(PolyHandle poly, const Rect* r);
// Turns the polygon about the centre (its bounding box's centre when null); the new bounding box.
// 0 degrees leaves the polygon and its bounding box untouched.
Rect rollPoly(PolyHandle poly, long degrees, const Point* centre);
