// Turning image worlds by an angle.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// A new world of rect (the world's bounds when null) of the world, turned by the angle (degrees,
// positive counter-clockwise on the screen) about the rectangle's centre, at the same size: what
// turns outside is cut off, uncovered pixels are opaque black. Multiples of 90 degrees turn by
// whole quarters. The result is 32 bits deep, or 16 when the world is; its bounds are rect, so it
// keeps the source's coordinates. The caller disposes of it (DisposeGWorld); null when a world
// cannot be made.
GWorldPtr rotationGWorld(GWorldPtr world, const Rect* rect, float angle);
