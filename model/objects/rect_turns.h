// Turning rectangles about a point with the rounding that keeps repeated quarter turns exact.
//
// A positive angle turns clockwise on the screen (y grows downwards).
#pragma once

#include "model/turns/turn_geometry.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// An angle above 360 loses 360 once, exactly 360 becomes 0, a negative one gains 360 once; then
// the remainder of the division by 360 (an angle below -360 stays negative).
double normaliseAngle(double degrees);
// The rectangle turns themselves (fRollRect, rollRect, turnRect) live with the other turns.
