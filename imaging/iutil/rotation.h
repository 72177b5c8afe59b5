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

// A new world of rect (the world's bounds when null) turned by the angle in degrees, the
// uncovered pixels in the colour (red, green, blue, alpha). A rectangle of even height or width is
// first grown by one row or column at its bottom or right so that the turn has a centre pixel;
// parts of it outside the world turn in as zero pixels. The result has the rectangle as bounds and
// the world's depth (16 or 32); null on any failure or for another depth.
GWorldPtr rotationGWorld(GWorldPtr world, const Rect* rect, float angle, UInt8 red, UInt8 green, UInt8 blue,
                         UInt8 alpha);

// A new 32-bit world covering a placed with its top-left at pa and b at pb, cleared to opaque black;
// a's non-black pixels are copied first, then b's non-black pixels where the result is still black
// (a pixel is black when its red, green and blue are 0). *out is null unless both worlds are 32-bit
// and the new world could be made.
void CreateUnionGWorld(GWorldPtr a, Point pa, GWorldPtr b, Point pb, GWorldPtr* out);

// Turns every point of the polygon by the angle (degrees) about the centre of its bounding box,
// which is left as it was.
void rotationPoly(PolyHandle poly, float angle);
// p turned about c by theta radians (clockwise on the screen for a positive theta, v growing
// downward), each coordinate truncated toward zero; c itself stays.
Point rotatePt(Point c, Point p, double theta);

struct Iutil_BufferRec;
// Not provided by this system: null and -1.
GWorldPtr rotationGWorld_poly(GWorldPtr world, const Rect* rect, PolyHandle poly, float angle);
short Iutil_ReturnRotatevImageCreate(Iutil_BufferRec* src, Iutil_BufferRec* dst, float angle, UInt16 type);
short Iutil_RotateHollowOutvImageCreate(Iutil_BufferRec* src, Iutil_BufferRec* dst, float angle, UInt16 type);

// Diagnostics of the image layer: each writes one log line naming what it was given.
void IutilTest_Window();
void IutilTest_DrawGWorld(GWorldPtr world);
void IutilTest_DrawBuffer(const Iutil_BufferRec* rec);
void IutilTest_DrawPixMapPtr(PixMapPtr pm);
