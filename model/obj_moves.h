// The moves of an object on the board: shifting its drawn frame, mask and polygon (with a pack's
// children and a marker's search rectangle), setting or shifting its move point, and clearing the
// reference values of the current side's objects.
//
// Invariant kept by the callers: the board position of an object's frame centre is its move point
// plus the board equivalent of (TV centre - frame centre); every move here but OffsetObjExceptCash
// and SetMovePoint zeroes the cached board position so that it is computed again.
//
// A marker's search rectangle follows through the marker records' own slots
// (model::turnHooks().resizeMarker, model::dupHooks().updateMarkerPosition), which the
// inspection's markers fill.
#pragma once

#include "model/objects/obj_record.h"
#include "model/stamps/obj_offsets.h"

namespace q7n::model {

void SetMovePoint(OBJ** obj, long x, long y);
void OffsetMovePoint(OBJ** obj, long dx, long dy);
void ClearObjRefcon();
// Shifts an object, or every member of its group that does not move alone (each marked moved with
// the group; a member already marked is left where it is).
void OffsetObjects(OBJ** obj, long dh, long dv);

} // namespace q7n::model
