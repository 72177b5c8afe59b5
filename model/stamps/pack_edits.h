// Pack and group operations that stamp creation, deletion and change call: renaming the children
// of packs, removing a child, bringing a pack to zero angle, renewing the packs of a stamp,
// turning and refitting pack records, and the group edit of a stamp's objects.
#pragma once

#include "model/objects/group_record.h"
#include "model/objects/obj_record.h"
#include "model/stamps/group_editing.h"

// The packs that name a stamp by its old name take the new one.
void ReNewSymbolObjStampRefName(const char* oldName, const char* newName);
// Removes from the pack the children of the stamp.
void RemovePackInPack(OBJ** pack, OBJ** stamp);
// Brings the pack record of a new stamp to zero angle against the object it was made from.
void SymbolObj2ZeroAngle(OBJ** stamp, OBJ** obj);
// Renews the pack stamps that use the stamp after its change (the change dialog's flags
// combined, the stamp's former rotation flag).
void ReNewSymbolObjStamp(OBJ** stamp, unsigned char flags, short rollFlag);
// Turns a pack record by an angle in degrees.
void trunSymbolObj(OBJ** pack, short angle);
// Renews a pack's rectangle in its record from the pack's rectangle; recomputes the child
// offsets and rectangle of a pack.
void RenewPackingRect(OBJ** pack);
void recoveryOffset(OBJ** pack);
