// Turning one object about a point: its rectangle (kept on its exact centre), mask region, polygon
// or rotated-rectangle outline, pictures, rotation flag and direction-dependent fields. A positive
// angle turns the object counter-clockwise on the screen.
#pragma once

#include "model/objects/obj_record.h"

// The exact centre of a rectangle: the middle, plus half a pixel on an even side.
void exactRectCentre(const Rect& r, float* cx, float* cy);
// Turns the geometry of the object by the angle about (cx, cy).
void doRollObjOne(OBJ** obj, short degrees, double cx, double cy);
// Turns the object and what it owns; false only when turning its pictures failed. 0, 360 and -360
// change nothing.
Boolean doRollObj(OBJ** obj, short degrees, double cx, double cy);
// Turns the object's pictures from the old rectangle into the new one; true when all were turned.
Boolean doRollPicture(OBJ** obj, const Rect* oldRect, const Rect* newRect, short degrees);
// Whether newRect fits the old rectangle turned by the angle: up to 2 pixels short it is widened
// (or narrowed by any amount) from its own top-left and accepted; more than 2 is refused, with the
// stop alert when `alert` is set.
Boolean checkEqualRect(const Rect* oldRect, Rect* newRect, short degrees, UInt8 alert);
// Where the object's mask bounds land for a rotation code (0..3, -1..-3) or an angle, mapped onto
// m (in/out).
void getMapRect(OBJ** obj, long codeOrAngle, Rect* m);
// A new region turned counter-clockwise by the angle, or null for an empty region or no memory.
RgnHandle doRollRgn(RgnHandle region, long degrees);
// Turns the bad-mark offset (kind 9) about (0, 0); 0 leaves it.
void rollBadMarkOffset(OBJ** obj, short degrees);
