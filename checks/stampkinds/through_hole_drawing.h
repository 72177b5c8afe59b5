// How a through-hole object (kind 31) looks on the board view: its frame, and once it has been
// judged a frame round every NG blowhole that its check recorded.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Frame grown round each NG hole, in view pixels.
inline constexpr short kThroughHoleHoleMargin = 3;

// Draws the object at `view` (its rectangle in the current port) turned by `angle` degrees about
// the frame's centre moved by (offsetH, offsetV). With colour 0 the frame itself is drawn and the
// holes take the current pen colour (the board view's way); otherwise only the holes, in red, and
// the pen colour is put back. Objects of other kinds are not drawn.
void ThroughHole_DrawObject(OBJ** obj, const Rect* view, short angle, short offsetH, short offsetV,
                            short colour);
