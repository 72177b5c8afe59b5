// Centring, fitting, scaling and snapping of the toolbox's 16-bit rectangles and points.
//
// Pure computations on the caller's records, except recenterScreen, which asks the main display
// for its size. Integer centres are (a + b) / 2 truncated toward zero unless a function says it
// works in floating point.
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Centre of a rectangle, as a Point and, without truncation, as a DoublePoint.
Point Rect2Center(const Rect* r);
DoublePoint fRect2Center(const Rect* r);
DoublePoint FloatRect2Center(const FloatRect* r);

// Adds dx to left and right and dy to top and bottom; returns r.
FloatRect* offsetFloatRect(FloatRect* r, float dx, float dy);

// True when a lies wholly inside b (edges may touch).
Boolean RectInRect(const Rect* a, const Rect* b);
// True when none of a's four corners (left, top), (right, top), (right, bottom), (left, bottom)
// lies in b by the half-open test.
Boolean RectOutRect(const Rect* a, const Rect* b);
// Moves inner toward outer without resizing it; true (and no change) when it already lay inside.
Boolean putInRectInRect(const Rect* outer, Rect* inner);

// Halve, double, or scale by percent the width and height about the centre.
void InsetRect12(Rect* r);
void InsetRect21(Rect* r);
void InsetRectPercent(Rect* r, double percent);

// Centres r on the main screen.
void recenterScreen(Rect* r);

// Moves b so that its centre equals a's centre (both axes, horizontally only, vertically only).
void centerRectRect(const Rect* a, Rect* b);
void centerRectRect_H(const Rect* a, Rect* b);
void centerRectRect_V(const Rect* a, Rect* b);
// b moved so that its centre equals a's centre, in floating point; b itself is unchanged.
FloatRect fCenterRectRect(const Rect* a, const Rect* b);

// Moves r so that its centre is at (h, v).
void MoveRect(Rect* r, short h, short v);
void MoveRect(Rect* r, Point p);
// Moves r so that its centre is at (x, y), the offsets rounded to nearest, ties to even.
void fMoveRect(Rect* r, double x, double y);
// Offsets r by fractional amounts, each edge rounded half away from zero by its own sign.
void fOffsetRect(Rect* r, double dh, double dv);

// Shrinks r into frame (keeping its proportions) and centres it there.
void shutUpRect(const Rect* frame, Rect* r);
// Gives r the frame's aspect ratio, kept inside the frame; returns the scale factor used.
double adjustRectRatio(const Rect* frame, Rect* r);
// r becomes the largest rectangle of its own aspect ratio that fits the frame, centred.
void justRectRect(const Rect* frame, Rect* r);

// Exchanges left/right and top/bottom where they are reversed; true when it exchanged a pair.
Boolean FitRect(Rect* r);
// out receives a moved so that its centre is b's centre; returns b's centre.
Point arrangeRect(const Rect* a, const Rect* b, Rect* out);
// p snapped to the anchor's row (when further away horizontally) or column.
Point roundPoint(Point anchor, Point p);
// Replaces r by the square that holds it at any rotation, grown by margin, on r's centre.
void EnoughRect(Rect* r, short margin);
