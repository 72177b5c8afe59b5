// Code reading of an object during the run (the bar-code and two-dimensional code kinds).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Reads the object's code and judges it; false when the run must stop.
Boolean checkCodeObj(WindowRef window, GWorldPtr world, OBJ** obj);
