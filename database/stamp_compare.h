// The comparison of a program's stamp records with a category, and the status table it builds.
//
// Status codes: 1 new (not in the category, or renamed: it gets a new uuid), 2 the program's copy
// is newer, 3 only in the database (or, comparing existing stamps only, related to a new program
// stamp by name or pack), 4 the database copy is newer, 5 the program stamp is marked noSync,
// 6 to be added to the category only. A stamp in step, or of object kind 6, gets no row.
//
// The status table "statusIDTable", the waiting copies "DBUpdateStampTable" (codes 1, 2 and 5, in
// the layout of the database's version) and "CompareTempTable" are temporary tables of the
// connection.
#pragma once

#include <optional>
#include <set>
#include <string_view>

#include "platform/system/property_list.h"

struct sqlite3;
struct sqlite3_stmt;

namespace q7n::db {
constexpr const char* kStatusTable = "statusIDTable";
constexpr const char* kWaitingTable = "DBUpdateStampTable";
constexpr const char* kCompareTable = "CompareTempTable";
} // namespace q7n::db

// Builds the status table for the records against the category; records that get a new uuid
// carry it afterwards. 1 without records, a work table's creation failure, or the code of the
// database-only insert.
int sql_createComparedTable(sqlite3* db, std::string_view category, q7n::plist::Array* records,
                            std::string_view statusTable, bool existOnly);
// Binds uuid, stampName, the pack archive and the status to a prepared status INSERT, steps, resets.
int sql_StatustableInsert(sqlite3_stmt* statement, const q7n::plist::Dict& record, int status);
int sql_create_clientStatusTable(sqlite3* db, std::string_view table, bool temporary);
int sql_createStatusTableFromStampTable(sqlite3* db, std::string_view uuidTable,
                                        std::string_view statusTable);
// The status of one uuid (0 without a row, code 101).
int sql_pickupStatus(sqlite3* db, std::string_view uuid, int& status);
bool sql_checkStatus(sqlite3* db, int status);
long sql_statusTableCount(sqlite3* db, int status);
// Positions in the list whose status is mode (or mode2 when that is 0 or more).
std::set<std::size_t> sql_selectionFromUUIDArray(sqlite3* db, const q7n::plist::Array& uuids,
                                                 std::string_view statusTable, int mode, int mode2);
// Replaces or adds the waiting copies of codes 1 and 2 in the stamp table, in one transaction
// rolled back on any failure; their uuids when asked. The last insert's code (101), or the failure.
int sql_DBupdateFromStatusTbl(sqlite3* db, q7n::plist::Array* uuids);
// The uuids of codes 3 and 4 (and 1 with includeNewDB), in table order.
int sql_AppUpdateArrayFromStatusTbl(sqlite3* db, q7n::plist::Array* array, bool includeNewDB);
// Adds codes 1 and 6 to the category and the code-2 stamps the category lacks (logged as repairs).
int sql_updateStampListFromStatusTbl(sqlite3* db, std::string_view category);
// The uuids that have status rows, code 1 replaced by the category's stamp of the same name.
q7n::plist::Array sql_readActionUUIDArrayUpdate(sqlite3* db, std::string_view category,
                                                const q7n::plist::Array& uuids);
// Expands packs into their members (one level), keeps those in checkTable, sorted and unique, as
// the new contents of uuids.
int sql_packUpdateUUIDArray(sqlite3* db, std::string_view sourceTable, std::string_view checkTable,
                            q7n::plist::Array& uuids, bool targetAll, bool childOnly);
// The member list of the next row's column 0; nothing after the last row.
std::optional<q7n::plist::Array> sql_pickup_pack_uuids(sqlite3_stmt* statement);
