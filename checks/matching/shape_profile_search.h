// The profile sampling of the position adjustment as the worker pool calls it (defined with the
// position adjustment in adjust_pos.cpp).
#pragma once

#include "platform/toolbox/quickdraw.h"

// Fill the live X (column) or Y (row) profiles of the work buffer of the position-adjustment
// record pos (an AdjustPosRec handle) from rectangle r of the world. paramErr when the record,
// its buffer or the world is missing, or r does not lie inside the world and the record's area.
OSErr GetAdjustPosSamplingX(GWorldPtr world, Rect r, void* pos);
OSErr GetAdjustPosSamplingY(GWorldPtr world, Rect r, void* pos);
