// The cell-aid match of a marker object's picture (the picture-finder variant of the cell aid).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Finds the object's stamp picture in world around rect, within the horizontal and vertical
// ranges; 1 when it was found (the offset is then held for getCellOffsetXY) with its score in
// percent, 0 when not.
short cellAidForMarker(GWorldPtr world, OBJ** obj, short rangeH, short rangeV, Rect rect, long* score);
// The offset the last cell-aid match holds.
void getCellOffsetXY(Point* offset);
