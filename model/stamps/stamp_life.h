// Creating, renaming and deleting stamps.
//
// A new stamp is a full copy of the object it is made from, cleaned of everything that belongs
// to one placement (the cleaning table in stamp_life.cpp), appended at the tail of the stamp side
// and made the current stamp. Deleting a stamp lowers every number above it on every working
// side at once (objects, source links, group member entries), so references stay consistent
// without a renumbering pass in between; the operator-level deletions run the full renumbering
// afterwards.
//
// Every operation that walks another side restores the caller's side on every return.
#pragma once

#include "model/objects/obj_record.h"

// The new stamp made from obj under name, or null (nothing is left behind then).
OBJ** addShapeObj(OBJ** obj, const char* name);
// A new stamp copied from obj's stamp under name, with obj's rectangle and pictures; obj keeps
// its stamp. Null when obj's stamp is missing or the copy fails.
OBJ** addShapeShape(OBJ** obj, const char* name);

// The result of newShapeObjWithName when an existing stamp was renamed instead of made.
OBJ** renamedStampResult();
// The operator's new-stamp command: the new stamp, renamedStampResult() when the object's stamp
// was renamed, or null.
OBJ** newShapeObjWithName(OBJ** obj, const char* name);
OBJ** newShapeObj(OBJ** obj);
// Makes the stamp current and refreshes the stamp menu, palette and cursor.
void selectShape(OBJ** stamp);

// Renames by field: in every stamp name beginning with prefix, the field after `field`
// separators is replaced by text. The number of stamps whose name begins with prefix.
long rePlaceStampName(const char* prefix, const char* text, char separator, short field);
// Resolves folder clashes between marked (+88 not 0, newly loaded) and unmarked stamps before
// the stop stamp: of a clashing pair where exactly one has a group number, the other gets "+" in
// front of its name.
void renameFolderOrGroup(OBJ** stop);
// Appends "+" to the stamp's name and gives 0 when another record of the current side bears the
// same name; 1 when the name is unique.
short autoShapeRename(OBJ** stamp);
// Clears the temporary-new-stamp mark (+214) of every stamp.
void ClearTempNewStamp();

// Deletes one stamp: its users on sides 0 to 5 lose their number and pictures (and with
// deleteObjects are hidden for undo), numbers above it are lowered by one.
void delOneStamp(OBJ** stamp, short deleteObjects);
// The operator's stamp deletion; 0 when nothing was deleted, else the dialog's choice (2 or 3),
// or the result of doKillNoUseStamp with killUnused.
short doDelShape(OBJ** obj, unsigned char killUnused, unsigned char useCurrent);
// Deletes every stamp nothing uses, after confirmation; 2 when stamps were deleted, else 0.
short doKillNoUseStamp();
