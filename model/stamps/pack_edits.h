// Pack and group operations that stamp creation, deletion and change call: renaming the children
// of packs, removing a child, bringing a pack to zero angle, renewing the packs of a stamp,
// turning and refitting pack records, and the group edit of a stamp's objects.
#pragma once

#include "model/objects/group_record.h"
#include "model/objects/obj_record.h"
#include "model/stamps/group_editing.h"

// The packs of sides A, B and the stamp side that name a stamp by its old name take the new one;
// returns the number of entries renamed. A pack stamp as the new name is reported on the error
// stream and the entries keep their instances and stamp numbers.
int ReNewSymbolObjStampRefName(const char* oldName, const char* newName);
// Removes from the pack every entry naming the stamp `inner` (name and stamp number); returns the
// number removed. A pack all of whose entries name it is hidden with its record unchanged.
int RemovePackInPack(OBJ** pack, OBJ** inner);
// Brings a turned pack's record to zero angle (offsets and entry angles take the turn) and copies
// the pack into `target`; only for a pack not under edit with view mark bit 21 and records on both
// objects. Returns the pack.
OBJ** SymbolObj2ZeroAngle(OBJ** pack, OBJ** target);
// Follows a change of a child stamp in every pack of sides A, B and the stamp side that names it
// (`erase`: the instances are remade and the entry angles take the stamp's former rotation flag;
// otherwise the filter settings reach the instances); returns the number of entries naming it.
int ReNewSymbolObjStamp(OBJ** stamp, unsigned char erase, short rollFlag);
// Turns a pack record by minus an angle in degrees: offsets and entry angles; instances erased.
void trunSymbolObj(OBJ** pack, short angle);
// Sets the pack's rectangle, its record's packRect and centre to r; false when r already is the
// pack's rectangle or the pack has no record.
bool RenewPackingRect(OBJ** pack, Rect r);
// The record's packRect and centre taken from the pack's own rectangle; false without record.
bool RenewPackingRect(OBJ** pack);
// Re-centres the children on the pack centre; true when the offsets changed.
bool recoveryOffset(OBJ** pack);
