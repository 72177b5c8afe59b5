// Editing placed groups: opening an instance for member editing, marking its members, renewing
// their pictures, and re-linking group stamps after reading.
#pragma once

#include "model/objects/obj_record.h"

// Opens a closed instance for member editing (only the touched member stays selected) or closes
// an open one (every member selected, the edit handed on for propagation). 1 for a grouped
// object, else 0.
short doGroupEdit(OBJ** obj);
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
// After a program load: checkAndRejointEachObj; 0.
short GroupStampReadRecovery(OBJ** obj);
