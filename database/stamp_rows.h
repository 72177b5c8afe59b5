// Turning rows of the stamp table into stamp records.
//
// A full row of "dbq7n_stamp" holds, by column: 0 uuid, 1 stampName, 2 compName, 3 fileName
// (texts), 4 M_Day (seconds since 1970), 5 minImage (picture bytes), 6 comment, 7 OBJS (the stamp
// dictionary as a keyed archive, a binary property list), 8 pack_uuids (an array, archived the
// same way), 9 objType and 10 useKind (not read), and in newer tables 11 candidacy_width,
// 12 candidacy_height and 13 candidacy. A digest row holds uuid, stampName and M_Day, and with
// pictures minImage, candidacy_width, candidacy_height and candidacy.
#pragma once

#include "platform/system/property_list.h"

struct sqlite3_stmt;

// Steps the statement once; on a row (100) fills the record from its columns (a damaged archive
// leaves its key out); on any other code the record is left alone. The step code.
int sql_pickup_stamp(sqlite3_stmt* statement, q7n::plist::Dict& record, bool digest, bool withImage);
