// The move area of a side: the bounding rectangle of the move points of its visible objects, the
// stretch of stage travel the side's objects need. The whole-board map, the global views and the
// board size check ask for it.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

// The bounding rectangle (left, top, right, bottom) of the move points of the current side's
// objects whose hidden bit (flag bit 0) is clear. r starts as (0x7FFFFFFF, 0x7FFFFFFF, -1, -1)
// and keeps that when no object counts; true when at least one did.
bool getMoveAreaRect(LongRect* r);
// The same for a given side; the current side is left as it was.
bool getMoveAreaRect(long side, LongRect* r);
