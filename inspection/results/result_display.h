// Result boxes on the view: a small translucent box beside an NG object with its result text and
// reference, one box per NG member around a group, and the marks of an object's point records
// (arrows, squares and triangles). Everything is drawn into the current port (or the world
// given) with QuickDraw's pen, so that the picture shows through the box.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The line height of the result box for a text size: size + 2 above 11, else 10.
short resultLineHeight(short textSize);

// The box of the object under the mouse (gHitObj, judged, with the result cursor 146) drawn into
// world at the mouse position, inside the live-view rectangle.
void DispResult(OpaqueGrafPtr* world);
// The object's result at a point of the current port: a SOLD object's region result, a centred
// box 3 down and 2 right of `at` for any other NG code; nothing for a good object.
void DispResult(OBJ** obj, Rect bounds, Point at);
// One result box at `at` (its horizontal centre when `centred` is 1), kept inside bounds; *box
// receives it. Returns the box's bottom + 2; without text nothing is drawn, *box is not written
// and `at.v` is returned.
short DispResult(Point at, OBJ** obj, short centred, Rect bounds, Rect* box);
// A box for each NG member of the object's group, placed about the live view's centre: beside
// the members of a group taller than wide, else stacked upwards above it.
void DispGroupResult(OpaqueGrafPtr* world, OBJ** obj, unsigned char zoomMode);
// The marks of the object's point records of type 2 (arrows to points) and 4 (NG leads).
void DispResultPointMem(OpaqueGrafPtr* world, OBJ** obj, unsigned char centred, unsigned char zoomMode,
                        unsigned char noTriangle);
// An arrow whose tip is `lift` pixels above `at`, turned by `angle` degrees (0 points down onto
// the point, 180 up), 2 pixels wide, in the foreground colour of the current port.
void drawArrow(Point at, short angle, short lift);
// Diamonds 12 pixels across at the object's type-2 point records (not for rotated shapes).
void DispICGapErrorPoint(OBJ** obj, Rect rect, unsigned char convert);
