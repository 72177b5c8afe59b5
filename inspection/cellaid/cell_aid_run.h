// What the run asks of the cell aid at every field.
#pragma once

#include "inspection/cellaid/cell_aid_worlds.h"
#include "model/objects/obj_record.h"

// Forgets the cell aid of the last field (the run moves to a new one).
void clearCellAid();
// Marks the last cell-aid object NG so that the next pass searches again.
void setCellAidNGFlag();
// The cell-aid roles of a cell-aid object with a position-adjustment list: listOn when the list
// is not switched off, rotationOn when its turn is on; false when it has no such list.
bool cellAidRoles(OBJ** obj, bool* listOn, bool* rotationOn);
// The retry flags of a cell-aid object's data; none when it has no cell-aid data.
SInt32* cellAidRetryFlags(OBJ** obj);
