// One object standing for a whole group instance: the members' pictures, masks and frames
// combined, for searches that treat the group as one part.
#pragma once

#include "model/objects/obj_record.h"

// A new object combining the picture, mask and rectangle of obj's group members (erase: the
// members are erased from the combined picture's background); null on failure. The caller
// erases it (EraseObj).
OBJ** MakeGroupObject(OBJ** obj, Boolean erase);
// Recomputes the centre kept in the group record of every group of the current side.
void UpDateGroupCenter();
