// The frame of the mark a bad-mark object encloses: the object keeps the mark's edges as offsets
// about the centre (rect2), taught at the object's own width.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Turns frame (the object's frame where it is drawn or searched) into the enclosed mark's frame
// about the same centre; a frame about twice or half the object's width (3 pixels or more off)
// scales the offsets with it.
void setEnclosedBadMark(OBJ** obj, Rect* frame);
