// The group stamps' names that travel after a stamp's group record in program files, and the
// renumbering of groups after a load. Both only write a log line; the group records stay as they are.
#pragma once

#include "model/objects/obj_record.h"

// A group stamp whose name has no folder separator gets its group's folder from the stored names.
void AddGroupFolderNameInFile(OBJ** stamp);
// Drops the stored names after the member entries of the stamp's group record.
void DelGroupStampName(OBJ** stamp);
// Moves the group numbers of a loaded program above the counters and refits the counters.
void ReGroupNumber();
