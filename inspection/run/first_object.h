// The first-object phase of a board: markers and position aid, side check, barcode and bad-mark
// blocks before the first field.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// 0 stop this tick, 1 this tick's work is done, 2 inspect fields, 3 the markers are done and no
// object follows them, 4 the board is NG already and is to be ended.
unsigned char CheckFirstObject(OBJ** start, WindowRef window, GWorldPtr world);
