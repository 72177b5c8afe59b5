// Drawing while a group instance is stretched or given a find area with the mouse: the member
// outlines fitted into rectangles, and the two mouse loops that feed the trackers of
// group_tracking.h from the input-state service until the button is released.
//
// The loops draw into the current port in grey with pattern XOR, clipped to the visible board
// area, and leave the port's pen and clip as they found them. Mouse points are the current
// port's local coordinates (the board view's); outside the live video world they are converted
// to the members' board coordinates through the group hooks.
#pragma once

#include "model/objects/obj_record.h"

// The outline of one object, by its kind, fitted into r (nothing for an empty r): ovals for OVAL,
// CAPT and kinds 200 to 202; the polygon or mask region mapped from the object's rectangle to r
// (an object with a polygon counts as POLY; SOLD counts as RECT unless SOLD is drawn by region);
// for PACK each child's outline mapped from the pack's rectangle, then r; r framed for any other
// kind, with the turned rectangle of a HISTs object as well.
void trackFrame_forGroup(OBJ** obj, Rect* r);

// Stretches the instance by its top-left or bottom-right grab handle while the button is down.
// 0 when the click is on no handle or the stretch was applied; 1 when it was cancelled (a member
// collapsed or the stretched members left the visible area).
short StretchGroup(OBJ** obj, Point click);
// Sets the find area of the instance by dragging from the click while the button is down (ticks:
// corner-tick mode). 0 when applied or the object is not grouped; 1 when the frame left the
// visible area (nothing changes then).
short SetGroupFindArea(OBJ** obj, Point click, short ticks);

// A new unlinked RGN object standing for obj's group definition: over the union of the record's
// entry rectangles (relative to the centre), each entry's group stamp painted by its kind into
// the entry rectangle (OVAL an oval, POLY and RGN the stamp's polygon or mask mapped from its
// rectangle, SOLD its mask only while SOLD is drawn by region, anything else the rectangle) less
// its colour-replacement hole, and the stamp's chosen picture drawn there. obj's group number,
// sub-number 1. Null without a record, for an empty union or when memory is short.
OBJ** MakeGroupObjectForStampList(OBJ** obj);
