// The group stamps' names that travel after a group stamp's record in program files: 256 bytes
// for the name of the owner's source stamp (+170), then 256 bytes per member entry for the name
// of the member's group stamp, each zero-terminated. In memory the block sits at 204 + 36n of
// the record while bit 1 of the owner's +172 is set.
//
// Names are read from a stored block with every bound checked: a block cut short, a member count
// beyond the record or a name without terminator never reads past the record.
#pragma once

#include <vector>

#include "model/objects/group_numbers.h"
#include "model/objects/obj_record.h"

// 256 + 256 x member count; 0 without a record.
long GetGroupNameAddSize(OBJ** obj);
// Attaches the names block to the record (bit 1 of +172 clear): the added size; -1 when the
// record cannot grow (bit 1 stays clear); 0 when nothing was done.
long AddGroupStampName(OBJ** obj);
// The names block as a separate block (the caller disposes it), its size in size; null and 0
// without a record.
Ptr GetGroupStampNameForSaveFile(OBJ** obj, long* size);
// Drops the names block (bit 1 set): the record goes back to 204 + 36n bytes, bit 1 cleared.
void DelGroupStampName(OBJ** stamp);
// Shows each name of an attached names block on the message line.
void LockGroupStampNameInFile(OBJ** obj);
// A loaded group stamp whose own name has no folder separator gets its group's folder from the
// attached names, and the member names outside that folder take its new name.
void AddGroupFolderNameInFile(OBJ** stamp);
// The names of an attached block in order (source stamp first, then one per entry), each cut at
// its terminator or at its slot's end; empty when no block is attached. Names the block cannot
// back are left out.
std::vector<std::string> groupStampNames(OBJ** obj);
