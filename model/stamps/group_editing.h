// Editing placed groups: opening an instance for member editing, marking its members, renewing
// their pictures, and re-linking group stamps after reading.
#pragma once

#include "model/objects/obj_record.h"

// Opens a closed instance for member editing (only the touched member stays selected) or closes
// an open one (every member selected, the edit handed on for propagation). 1 for a grouped
// object, else 0.
short doGroupEdit(OBJ** obj);
// Re-derives the group definition from an edited instance (obj's record becomes the definition)
// and carries it to the changed members' stamps, to every other instance of the group on sides A
// and B (members moved to their new places, members deleted from the edited instance deleted
// there too) and to the group stamps.
void ModifyGroup(OBJ** obj);
// Sets the inspected mark, sets the NG flag, or clears the NG flag on every member.
void SetGroupFinsh(OBJ** obj);
void SetGroupNG(OBJ** obj);
void SetGroupOK(OBJ** obj);
// Captures the pictures of every member of the instance again, stopping at the first failed
// capture. A member keeps its old pictures until its new ones are captured: a failed capture
// leaves it as it was.
void doRenewPicture(OBJ** obj);
// Re-links, on the stamp side, entries whose group stamp lies in another folder to the unclaimed
// stamp of the group's own folder with the entry's size.
void checkAndRejointEachObj();
// Remakes the selected instance of obj as a new group with angle 0, keeping its find area (in
// the new unturned frame) and bits 5 and 6 of +172, also on the new group stamps. 1 on success.
short doDupGroup(OBJ** obj);
// Copies the group stamps of the stamp's group as a new group (next group number and
// sub-number, next free stamp numbers); a copy whose name contains `find` is named `replace`
// followed by what came after the first `find`. A stop alert when the stamp has no group record
// or the group's stamps do not match the record's member count.
void DuplicateGroupStamp(OBJ** stamp, const char* find, const char* replace);
// After a program load: checkAndRejointEachObj; 0.
short GroupStampReadRecovery(OBJ** obj);
