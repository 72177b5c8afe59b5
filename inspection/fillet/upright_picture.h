// An object's picture drawn into a world of its own, upright as the judgements compare it: a
// rotated shape's picture turned by the object's angle, as its area of the field is laid upright
// before it is judged. Both the basic and the fillet judgement draw their pictures so.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// A new world of bounds at depth holding the picture; null when the world cannot be made.
GWorldPtr drawnPicture(OBJ** obj, PicHandle h, const Rect& bounds, short depth);
