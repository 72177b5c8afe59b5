// Bringing a pack up to date for drawing: re-centred children, instances made where missing,
// children that lost their stamp dropped, and the pack rectangle refitted to its children. With a
// port the board view draws each child's frame (through the pack hooks).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// False for a null object or a non-pack, true otherwise. zoomMode 1 and 2 draw the frames at
// twice and four times the view scale.
bool DrawSymbolObj(CGrafPtr port, OBJ** pack, unsigned char zoomMode);
