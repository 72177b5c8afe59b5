// Shifting an object's drawn frame, mask and polygon (with a pack's children and a marker's search
// rectangle). Kept with the stamps, the lowest library that moves a pack's children, so that the
// pack code moves its members plainly.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::model {

// Moves the object and zeroes its cached board position, so that it is computed again, and drops
// its cached images.
void OffsetObj(OBJ** obj, long dh, long dv);
// The same move that keeps the object's cached images and board position.
void OffsetObjExceptCash(OBJ** obj, long dh, long dv);

} // namespace q7n::model
