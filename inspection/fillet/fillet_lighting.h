// The fillet lighting of a camera field: the lamp outputs set before the stage moves to a field.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

// Sets the lamps for the field at the board position (the block number is not used); the object
// that asked for the DOAL world, else the fillet object of the field, else none.
OBJ** SetFilletObjCondition(LongPoint position, short block);
