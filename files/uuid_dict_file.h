// The uuid dictionary file beside a program ("<program>_DBDict"): the stamp identities (uuid and
// time stamp per stamp name) the program's stamps had in the stamp database. Loading applies it;
// saving deletes it, since the saved program then holds the identities itself.
//
// Root dictionary: "uuidDict_FileVersion" (integer, 65536; a larger one is refused),
// "uuidDict_CreateDate" (date), "uuidDict_Array" (one dictionary per stamp: "stampName",
// "uuid", optional "M_Day").
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/file_manager.h"

constexpr long kUuidDictFileVersion = 0x10000;
constexpr long kUuidDictTooNew = -5502;
inline constexpr const char* kUuidDictSuffix = "_DBDict";

// The companion name: the path itself when its last component is longer than the suffix and
// already ends with it, else the path with the suffix appended.
std::string MakeSubPrefixFilename(const std::string& path, const std::string& suffix);

class uuidDictFileRead {
public:
    // Reads the companion file of the program path: 0 with the dictionary, -1 when the file is
    // missing or no property list, -5502 when its version is above 65536.
    static long readDictFile(q7n::plist::Dict& out, const std::string& programPath);
};

// Applies the companion file to the stamps from `first` on; the number of stamps that got a new
// uuid (0 also when there is no file).
long updateUUIDFromDictFile(const std::string& programPath, OBJ** first);
// The same for a program file, then hands each changed stamp's uuid to the board objects that
// use it.
long updateUUIDFromDictFSSpec(const FSSpec* spec, OBJ** first);
void deleteDictFile(const std::string& programPath);
void deleteDictFSSpec(const FSSpec* spec);
