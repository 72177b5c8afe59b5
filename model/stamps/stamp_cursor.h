// The stamp cursor: the box that follows the current stamp while it is placed, held as the state
// that the stamp copies update.
#pragma once

#include "model/objects/obj_record.h"

// The cursor box: the current stamp's rectangle, or its group rectangle for a group stamp.
extern Rect gCusBox;
// Rebuilds the cursor image from the stamp and sets gCusBox from it.
void upDateStampCus(OBJ** stamp);
// Turns the cursor a quarter turn back ((object's rotation flag + current stamp's) & 3) times, so
// that it matches the object's orientation; nothing without object or current stamp.
void TurnStampCus(OBJ** obj);
