// The ordinary object check: the capture against the object's taught pictures, cell by cell.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// True when the check ran to its end (good or NG in the object); false when it was broken off.
Boolean checkObjOneBasic(WindowRef window, GWorldPtr world, OBJ** obj);
