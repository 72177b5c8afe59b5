// The NG picture a check attaches to an object it judged NG: the world inside the object's
// rectangle, kept with the object for the review and the result pictures.
// Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Attaches the object's NG picture made from the world inside its rectangle.
Boolean registErrorPic2(OBJ** obj, GWorldPtr world);
// As registErrorPic2, but only when retries are off or the repeat pass runs (true otherwise).
Boolean registErrorPic(OBJ** obj, GWorldPtr world);
// As registErrorPic; a turned object's picture comes from an upright copy of the world.
Boolean registErrorPic_angle(OBJ** obj, GWorldPtr world);
