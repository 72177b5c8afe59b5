// Turning rectangles and polygons about a centre by an angle in degrees, with the rounding that
// keeps repeated quarter turns exact. A positive angle turns clockwise on the screen (y grows
// downwards).
#pragma once

#include "platform/cocoa/cocoa_types.h"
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

// Single-precision point, x first.
struct FloatPoint {
    float x;
    float y;
};

// The float twin of fRollPoint: p turned about (cx, cy); exactly 0 degrees leaves it; no rounding.
void fRollPoint(float cx, float cy, float degrees, FloatPoint* p);
// (x, y) turned about (cx, cy) with the given sine and cosine. When both turned offsets equal the
// old ones the point stays as it was; otherwise both are rounded half away from zero.
void rollPoint(long cx, long cy, double sinA, double cosA, long* x, long* y);
// The same in floats, without rounding.
void rollPoint(float cx, float cy, float sinA, float cosA, float* x, float* y);
// The centre truncated to integers, then as the integer form; exactly 0 degrees leaves p.
void rollPoint(double cx, double cy, double degrees, Point* p);
// The integer form with the angle in degrees; 0 does nothing.
void rollPoint2(long cx, long cy, double degrees, long* x, long* y);
// Turned by an angle in radians, always rounded half away from zero.
void rollPoint3(long cx, long cy, double radians, long* x, long* y);
// Turned about a centre kept in doubles; each result truncated toward zero; 0 degrees does nothing.
void rollPoint4(double cx, double cy, double degrees, long* x, long* y);
// The rectangle through its two turned corners (exact for multiples of 90 degrees).
CGRect rollCRRect(double cx, double cy, short degrees, CGRect r);
// r mapped from the frame `from` onto the frame `to`.
CGRect CGMapRect(CGRect r, CGRect from, CGRect to);

struct OBJ;
// The area an object covers with its outline: for a rotated rectangle its upright rectangle,
// re-centred on the polygon's bounding box (and stored back), united with that box; for any other
// object its rectangle. Always 1.
short getPolyUnionRect(OBJ** obj, Rect* out);
// True when r lies inside the camera frame inset by 1 (edges included); otherwise r is clipped to
// that frame and the result is false.
Boolean clipInTvRect(Rect* r);
