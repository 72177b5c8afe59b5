// Bringing a pack up to date for drawing: re-centred children, instances made where missing,
// children that lost their stamp dropped, and the pack rectangle refitted to its children. With a
// port the board view draws each child's frame (through the pack hooks).
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// False for a null object or a non-pack, true otherwise. zoomMode 1 and 2 draw the frames at
// twice and four times the view scale.
bool DrawSymbolObj(CGrafPtr port, OBJ** pack, unsigned char zoomMode);

// The NG frames recorded in the entries (ngFrameFlags bit 3) as rectangles of `view`: each frame
// centred on its entry offset from the pack centre, doubled when recorded unzoomed, mapped from
// the pack rectangle to `view` and, for a turned pack, moved with its centre turned about the
// centre of `view`.
std::vector<Rect> SymbolNGFrameRects(OBJ** pack, Rect view);
// Frames those rectangles with the current port's pen.
void DrawSymbolNGFramRect(OBJ** pack, Rect view);
