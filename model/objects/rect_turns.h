// Turning rectangles about a point with the rounding that keeps repeated quarter turns exact.
//
// A positive angle turns clockwise on the screen (y grows downwards).
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// An angle above 360 loses 360 once, exactly 360 becomes 0, a negative one gains 360 once; then
// the remainder of the division by 360 (an angle below -360 stays negative).
double normaliseAngle(double degrees);
// Turns r in place about (cx, cy); a quarter or half turn keeps its exact size. Returns the
// turned centre (v, h).
DoublePoint fRollRect(double cx, double cy, short degrees, Rect* r);
void rollRect(double cx, double cy, short degrees, Rect* r);
// Turns r about its own centre.
void turnRect(Rect* r, short degrees);
