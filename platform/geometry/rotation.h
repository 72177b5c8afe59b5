// Rotation of points and rectangles, bounding boxes of turned corners, and polygon bounds.
//
// Angles are in degrees; a positive angle turns clockwise on the screen, whose v axis points
// down.
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::cocoa {
class Painter;
}

// Turns p about (ch, cv); angle 0 leaves it untouched.
void fRollPoint(double ch, double cv, double angle, DoublePoint* p);

// The corners (left, top), (right - 1, top), (right - 1, bottom - 1), (left, bottom - 1) of r, each
// turned about the centre of `about` (computed in floating point).
void FrameRectAngle(const Rect* r, const Rect* about, short angle, DoublePoint corners[4]);
// Draws the closed outline through the four turned corners with the current port's pen,
// coordinates truncated toward zero.
void FrameRectAngle(const Rect* r, const Rect* about, short angle);
// Strokes the same outline, turned about r's own centre, as a closed path with unrounded
// coordinates. Nothing without a painter.
void FrameRectAngle(q7n::cocoa::Painter* context, const Rect* r, short angle);
// Draws the outline turned about r's own centre with the current port's pen.
void FrameRectAngle(Rect r, short angle);

// Replaces r by the bounding rectangle of its corners turned about its own centre; angle 0 gives
// r back.
void FrameRectAngleRect(Rect* r, short angle);

// Bounding rectangle of the points, each coordinate truncated toward zero, without the +1 of an
// exclusive edge. With no points out is the inverted rectangle (32767, 32767, -32767, -32767).
void BoundingRect(const DoublePoint* points, long count, Rect* out);

// Recomputes the polygon's bounding Rect from its points: smallest h and v, largest plus 1.
void makePolyBBox(PolyHandle poly);
