// Stamp records read from and written to stamp tables.
//
// A record read in full holds uuid, stampName, compName, fileName, M_Day, minImage (the stored
// TIFF bytes), comment, OBJS, pack_uuids and, from a wide row, candidacy_width, candidacy_height
// and candidacy. A digest record holds uuid, stampName and M_Day, and with pictures minImage and
// the candidacy keys the statement selected.
//
// Writing takes a record's OBJS (the stamp dictionary) and pack_uuids as keyed archives, its
// minImage (the dictionary's PNG, or an image's TIFF) as TIFF, and its M_Day in whole seconds since
// 1970, truncated toward zero.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/stamp_rows.h"
#include "platform/system/property_list.h"

struct sqlite3;
struct sqlite3_stmt;

// Appends a record per row of the statement; 1 without a connection or array, the prepare code
// (SQLite's message printed), else the last step code (101 after the last row).
int sql_pickup_stamps(sqlite3* db, std::string_view sql, q7n::plist::Array* array, bool digest,
                      bool withImage);
// Appends the rows of the table with the given uuids, in their order (uuids without a row left
// out); 1 for a missing or empty list, the prepare code, else 0.
int sql_pickupstamps_fromArray(sqlite3* db, std::string_view table, const q7n::plist::Array& uuids,
                               q7n::plist::Array* array, bool digest);
// Reads every record's full row into that record (by its uuid); 1 for an empty list, the prepare
// code, else 0.
int sql_pickupstamps_fromDigestArray(sqlite3* db, std::string_view table, q7n::plist::Array& records);

// Writes the records in one transaction: with update, each record's old row is deleted first.
// Any failing step rolls the whole batch back (no row goes without its replacement) and is
// returned; 101 when every record was written (also for none). A record without a uuid is written
// under a new one (the record keeps its empty uuid); minImage and OBJS leave the written records.
int sql_insert_DictStamps(sqlite3* db, std::string_view table, q7n::plist::Array& records, bool update,
                          std::int32_t dbVersion);
// Binds one record to a prepared stamp INSERT (11 or 14 parameters) and steps it once.
int sql_insert_DictStamp_step(sqlite3_stmt* statement, q7n::plist::Dict& record);
// INSERT INTO destination SELECT * FROM source.
int sql_insertStampFromTable(sqlite3* db, std::string_view source, std::string_view destination);
// Sets one text column of a stamp's row; the step code (101 when done).
int sql_modifyText(sqlite3* db, std::string_view table, std::string_view uuid, std::string_view column,
                   std::string_view text);

namespace q7n::db {
// The uuid text of a record, empty when it has none.
std::string uuidOfRecord(const q7n::plist::Dict& record);
std::string textOfRecord(const q7n::plist::Dict& record, std::string_view key);
// Seconds since 1970 of the record's M_Day, truncated toward zero (0 without a date).
double unixDayOfRecord(const q7n::plist::Dict& record);
// The object kind inside the record's OBJS (-1 without one).
long objTypeOfRecord(const q7n::plist::Dict& record);
// The keyed archive of the record's pack_uuids (an empty list without one).
std::vector<std::uint8_t> packArchiveOfRecord(const q7n::plist::Dict& record);
} // namespace q7n::db
