// Turning one object about a point: its rectangle (kept on its exact centre), mask region, polygon
// or rotated-rectangle outline, pictures, rotation flag and direction-dependent fields. A positive
// angle turns the object counter-clockwise on the screen.
#pragma once

#include "model/objects/obj_record.h"

// While set, turned objects keep (and turn) their own pictures instead of being captured anew,
// and a selection turn that would leave the view is refused without the alert. Written by the
// code that turns programs without the camera.
extern UInt8 unCaptureNeed;

// The exact centre of a rectangle: the middle, plus half a pixel on an even side.
void exactRectCentre(const Rect& r, float* cx, float* cy);
// Turns the geometry of the object by the angle about (cx, cy).
void doRollObjOne(OBJ** obj, short degrees, double cx, double cy);
// Turns the object and what it owns; false only when turning its pictures failed. 0, 360 and -360
// change nothing.
Boolean doRollObj(OBJ** obj, short degrees, double cx, double cy);
// Turns the selected objects by 90 or -90 about the centre of their union (Shift or unCaptureNeed:
// their pictures turn with them instead of being captured anew through the window), with one undo
// copy each. Nothing selected, a failed undo copy (the turn is then undone) or a failed picture
// turn give false; a turn that would leave the view turns nothing and gives true.
Boolean doRollObjs(WindowPtr window, short degrees);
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
// The same turn by painting the region into a world, turning the pixels and reading them back:
// what doRollRgn answers for every angle, and how it turns the angles it cannot turn on spans.
RgnHandle paintedRollRgn(RgnHandle region, long degrees);
// Turns the bad-mark offset (kind 9) about (0, 0); 0 leaves it.
void rollBadMarkOffset(OBJ** obj, short degrees);
