// Stamp identity: the uuid text and the modification time stamp inside a stamp's record, and the
// sorted uuid table that finds a stamp by uuid.
//
// A uuid is 32 lowercase hexadecimal characters and a zero; a stamp without one has the whole
// field zero. A time stamp is the text of a local date ("2011-05-04 12:34:56 +0900"), at most 31
// characters and a zero; one whose first two characters are "20" and whose fifth is "-" is
// valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"

constexpr std::size_t kUuidLength = 32;
// Bytes of uuid text an entry of the uuid table keeps (zero-padded).
constexpr std::size_t kUuidTableText = 40;
constexpr std::size_t kTimeStampMax = 31;

#pragma pack(push, 2)
struct SearchUUIDEntry {
    char uuid[kUuidTableText];
    UInt32 obj; // the object's handle id
};
#pragma pack(pop)
static_assert(sizeof(SearchUUIDEntry) == 44);

extern SearchUUIDEntry* sSearchUUIDTable;
extern std::int64_t sSearchUUIDTableCount;

// Sets the stamp's time stamp to now; with withUser not 0 and an operator logged in, the
// operator's name becomes the stamp's information text.
void SetTimeStamp(OBJ** obj, long withUser);
// The date text of a Unix time in local time, as the time stamp holds it.
std::string timeStampText(std::int64_t unixSeconds);
// The Unix time of a date text; nothing when it is no date text.
std::optional<std::int64_t> parseTimeStampText(std::string_view text);
// Writes a text as the time stamp (cut to 31 bytes between characters).
void setTimeStampText(OBJ** obj, std::string_view text);
bool isValidTimeStamp(OBJ** obj);
// The time stamp as text (empty when none).
std::string timeStampOf(OBJ** obj);

// Dates of property lists (seconds since 2001, UTC) and Unix times; nothing for a date outside the
// years 1 to 9999 (damage: no program stores such a date).
q7n::plist::Date dateOfUnix(std::int64_t unixSeconds);
std::optional<std::int64_t> unixOfDate(q7n::plist::Date date);

// A new uuid text from 16 random bytes.
std::string newUuidText();
// The stamp's uuid when it is exactly 32 characters long, else empty.
std::string uuidOf(OBJ** obj);
// Writes a 32-character uuid (other texts clear the field).
void setUuid(OBJ** obj, std::string_view uuid);
void clearUuid(OBJ** obj);
// Gives the object a new uuid.
void setNewUuid(OBJ** obj);

// qsort comparison of two OBJ** by the 32 bytes of their uuid fields.
int compare_uuid(const void* a, const void* b);
int search_uuid_Compare(const void* a, const void* b);
void search_uuid_makeTable(long side);
OBJ** search_uuid_fromTable(const char* uuid);
void search_uuid_clearTable();
