// The cell aid as the judgement of a cell-aid object runs it.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Set while the cell aid measures the objects' angle: the judgement keeps their measured angle.
extern UInt8 gCheckThetaByCellAid2;

// Corrects the field by the cell-aid object; rect receives the found cell. False when broken off.
Boolean cellAid(WindowRef window, GWorldPtr world, OBJ** obj, Rect* rect);
// Applies the found cell offset of the object.
void getCellOffset(OBJ** obj, Rect* rect);
