// Stamp dictionaries: the keyed, self-contained image of one stamp (its record, name, mask,
// polygon, block marker, past data, pictures and attachments) in which stamps travel to the stamp
// database and stamp-library files; and the two shared controllers that write and read them.
//
// Every byte block inside a dictionary is in the stored (big-endian) order of program files, so a
// dictionary made on one host reads on any other. Handle ids inside the stored record and inside
// attachment headers are written as 0: they mean nothing outside this process, and leaving them
// out makes a dictionary written, read back and written again the same bytes.
//
// The dictionary travels as a binary property list (plist::serialize); its "minImage" is PNG data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"

struct sqlite3;

// The stored record is exactly this long; a dictionary whose "OBJ" is not is refused.
constexpr std::size_t kStampDictObjSize = 1242;

// The writer side: stamp dictionaries, stamp identity and the records for the stamp database.
class WriteStampLib {
public:
    static WriteStampLib& getSharedController();

    // The stamp's dictionary; the stamp and its attachments are left as they were.
    q7n::plist::Dict makeDictionary(OBJ** stamp) const;

    // YES also turns mTargetAll on.
    void setUUIDResetAll(bool reset);
    void setTargetAll(bool all);
    bool uuidReset() const { return mUUIDReset; }
    bool targetAll() const { return mTargetAll; }

    // Appends one stamp record per stamp to write; the message about grouped stamps left out
    // (empty when none).
    std::string write2DBQ7(q7n::plist::Array& records);
    // The distinct uuids of the stamps a pack object uses, in child order (at most 1,000).
    q7n::plist::Array Pack_uuids(OBJ** pack) const;
    // Adds "OBJS" and "minImage" for the stamp the record names.
    void supplyStampDict(q7n::plist::Dict& record) const;

private:
    bool mUUIDReset = false;
    bool mTargetAll = false;
};

// The reader side.
class ReadStampLib {
public:
    static ReadStampLib& getSharedController();

    // Fills the target record and its handles from a stamp dictionary: 1 when read, 0 when "OBJ"
    // is missing, empty or not a whole record (the target is then untouched).
    long array2obj(const q7n::plist::Dict& dict, OBJ** target) const;
    // The bytes of the data value under the key; empty (length 0) when missing.
    static std::span<const std::uint8_t> getData(const q7n::plist::Dict& dict, std::string_view key);

    // Reads a stamp-library file into the stamp list.
    std::string readStampLib_name(const char* path);
    std::string readStampLib(const std::string& path);
    // Appends the stamps of records that carry their stamp dictionary ("OBJS").
    std::string DBread(q7n::plist::Array& records);
    // Appends the stamps of records read by uuid from the stamp table of the open database.
    std::string DBread_sqlite3(q7n::plist::Array& records, sqlite3* db);
};

// A name taken from a C string: UTF-8 as it is; other bytes in the set-up's encoding, and when
// that fails too, byte for byte as the old default C-string encoding read them.
std::string stringWithCString2(const char* text);

namespace q7n::files {
// The stamp-dictionary keys of the universal handle types that travel as a plain header-converted
// copy ("FutureUni%d": type minus 10).
inline constexpr int kFutureUniTypes[] = {11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24};
inline constexpr int kFirstICUniType = 100;
inline constexpr int kICUniCount = 10;
} // namespace q7n::files
