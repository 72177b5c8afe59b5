// The shape of an oval, region or polygon object as a mask the checks count their pixels under.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

// Erases rect of world to white and paints the object's shape into it in black: the oval of rect,
// the object's mask region or its polygon (nothing more for other kinds or a missing outline). The
// current port is put back.
void paintObjShape(OBJ** obj, GWorldPtr world, const Rect& rect);

} // namespace q7n::inspection
