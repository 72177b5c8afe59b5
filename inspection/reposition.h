// Repositioning objects by finding them again: after a board or its fixture has shifted, each
// selected object's reference picture is found in the current capture and the object is moved
// onto it. The board view's tools and the run's full-automatic repositioning queue use the same
// pass. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

// Finds obj's reference picture in world around its frame; point holds the margins (h, v) on
// entry and the found offset (h, v) on success. False when no search could be made.
bool FindObjsOffset(GWorldPtr world, OBJ** obj, Point* point);

// Moves every selected object onto its found place; false when the operator holds the stop
// button or an object could not be searched.
Boolean RepositionSelectObjs();

} // namespace q7n::inspection
