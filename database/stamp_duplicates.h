// Duplicate stamp names and pack members, and the packed uuid text.
//
// Names are compared exactly, as texts. A packed uuid text is a block of 33-byte entries (32 uuid
// characters and a zero) closed by an entry whose first byte is zero.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/property_list.h"

struct sqlite3;

// Removes from uuids those already in the category; for the others, pairs each whose name a
// category stamp has: dbStamps (the category's stamps) and appStamps (the given stamps), n-th with
// n-th. 0 or a prepare code.
int sql_makeDupStampArray(sqlite3* db, q7n::plist::Array& uuids, std::string_view category,
                          q7n::plist::Dict& pairs);
// The names that occur more than once among the given stamps.
q7n::plist::Array sql_makeDupStampNameArray(sqlite3* db, const q7n::plist::Array& uuids);
// 1 and the first repeated name when two of the stamps share one (1 also without connection or
// list), else 0, or a prepare code.
int sql_checkNameDuplicate(sqlite3* db, const q7n::plist::Array& uuids, std::string* name);
// Records (stampName, stampuuid, dupPackName, dupuuid) of program records whose name a member of a
// category pack has.
q7n::plist::Array sql_foundDupStampsInPacks(sqlite3* db, std::string_view category,
                                            const q7n::plist::Array& records);
// The packs among the stamps whose one member is not in the stamp table.
q7n::plist::Array sql_validatePack(sqlite3* db, const q7n::plist::Array& uuids);
std::vector<char> sql_makePackuuidStr(const q7n::plist::Array& uuids);
q7n::plist::Array sql_makePackuuidArray(const char* text);
