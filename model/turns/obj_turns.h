// Flipping objects, and turned copies of a stamp's mask, polygon and pictures into an object.
#pragma once

#include "model/objects/obj_record.h"

// Exchanges the two bytes of a non-zero search-area margin word (+78) unless the object is a
// rotated rectangle.
void doRollAntenna(OBJ** obj);
// Flips the selected objects left to right (code 0) or top to bottom (1) about the centre of
// their union, with one undo copy each; with Shift held their pictures are flipped instead of
// captured anew through the window. Nothing selected, or a failed undo copy (the flip is then
// undone), give false.
Boolean doMirrorObj(WindowPtr window, short code);
// Flips one object from its old rectangle into the new one (code 0 left to right, 1 top to
// bottom), toggling its mirror marks (+204 bits 3 and 2); true.
Boolean doMirrorObj(OBJ** obj, Rect newRect, Rect oldRect, WindowPtr window, short code);
// A new region flipped top to bottom (code 1) or left to right; null for an empty region or no
// memory. doMirrorRgn_ is the same.
RgnHandle doMirrorRgn(RgnHandle region, short code);
RgnHandle doMirrorRgn_(RgnHandle region, short code);
// The object's pictures flipped within r; a picture that cannot be recorded anew stays as it was
// and the result is false. No pictures give false.
Boolean doMirrorPicture(OBJ** obj, const Rect* r, short code);
// The source's mask, polygon or pictures copied into the target, turned by a rotation code
// (0..3, -1..-3) or angle and fitted to the target's rectangle.
void turnCopyMask(OBJ** from, OBJ** to, short codeOrAngle, UInt8 unused);
void turnCopyPoly(OBJ** from, OBJ** to, short codeOrAngle, UInt8 unused);
Boolean turnCopyPict(OBJ** from, OBJ** to, short codeOrAngle);
