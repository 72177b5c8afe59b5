// An upright copy of the surroundings of an object placed at an angle.
#pragma once

#include "model/objects/obj_record.h"

// None when the object's angle (+104) is 0, it is a rotated shape (+106 set) or its kind is
// LBADM. Otherwise a new world of the object's rectangle grown by 8 + dh + the horizontal search
// margin and 8 + dv + the vertical one, then by half the excess of its diagonal over its width
// and height (so the turned content fits), turned back by the object's angle about its centre.
// The caller disposes of it (DisposeGWorld).
GWorldPtr ForAngleWorld(OBJ** obj, GWorldPtr world, short dh, short dv);
