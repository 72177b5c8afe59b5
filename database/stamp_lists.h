// uuid lists, categories and the browsing queries of the stamp database.
//
// A uuid list is a table of one column uuid TEXT PRIMARY KEY: the categories in the index file
// ("IndexDB"), the list of all stamps and work lists in the stamp file. The list of categories
// holds (table_name, table_title, is_leaf) rows, read back as records of those keys.
//
// Table names must be the "StampList_" form or a known table, sort keys columns of the stamp
// table; anything else is refused with 1 before it reaches SQLite. Names, titles and search texts
// are bound, never pasted, so quotes and "%" in them are plain characters: a search text matches
// every stamp whose name contains it, ignoring the case of ASCII letters.
//
// The functions return SQLite codes: 1 for a missing connection, list or refused name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/system/property_list.h"

struct sqlite3;

int sql_createStampListTable(sqlite3* db, std::string_view schema, std::string_view table);
// Creates the list when missing and adds the uuids in one transaction; count the uuids added (one
// already listed is skipped). The last uuid's code (101 added, 1 already there), the prepare
// code, or 0 when there was nothing to do.
int sql_appendUUIDArray(sqlite3* db, std::string_view schema, std::string_view table,
                        const q7n::plist::Array& uuids, long& count);
// The same for the uuids of stamp records, in the stamp file; an already listed uuid counts as
// done, another failure is printed and the loop goes on. The last code.
int sql_updateStampListFromStampArray(sqlite3* db, std::string_view table, const q7n::plist::Array& records);
int sql_favorite_deleteUUIDs(sqlite3* db, std::string_view schema, std::string_view table,
                             const q7n::plist::Array& uuids);
// The list of all stamps made anew from the stamp table.
int sql_makeAllUUIDTable(sqlite3* db);
int sql_makeAllUUIDArray(sqlite3* db, q7n::plist::Array* array);
// A uuid list made anew holding the uuids; the commit's code.
int sql_createIDTable(sqlite3* db, std::string_view table, const q7n::plist::Array& uuids);
// A database file of its own holding the uuids in the table "stamplist"; the last insert's code
// (0 for none), or the open or create failure.
int sql_createDBFileFromArray(const q7n::plist::Array& uuids, std::string_view path);
// A temporary table of the full rows of the listed stamps, with the narrow index.
int sql_createTempTable(sqlite3* db, std::string_view uuidTable, std::string_view tempTable);
// The uuids of one list, or the union of several (a uuid once).
int sql_makeUUIDArrayFromTableArray(sqlite3* db, const q7n::plist::Array& tables, q7n::plist::Array* array);

// Categories.
int sql_create_favoritetable(sqlite3* db, std::string_view schema, std::string_view table, bool temporary);
int sql_insert_favorite(sqlite3* db, std::string_view listTable, std::string_view tableName,
                        std::string_view title, bool isLeaf);
q7n::plist::Array sql_get_favorite(sqlite3* db, std::string_view listTable);
int sql_rename_favorite(sqlite3* db, std::string_view listTable, std::string_view tableName,
                        std::string_view newTitle);
// Deletes the category's row and, only when a row went, drops its table (qualified by schema).
int sql_remove_favorite(sqlite3* db, std::string_view listTable, std::string_view schema,
                        std::string_view tableName);

// Browsing: appends uuids (or records) in the order of key ("ASC" when ascend, else "DESC"; table
// order without a key), filtered by the name text (none when empty) and, where taken, the object
// kind (every kind when negative). The last step code (101 after the last row).
int sql_makeSortedUUIDArray(sqlite3* db, std::string_view table, std::string_view key,
                            std::string_view search, short selectType, bool ascend, q7n::plist::Array* array);
// The stamps of the category; with neither key nor text the category's own rows in its order.
int sql_makeSortedUUIDArrayWithFavoriteTable(sqlite3* db, std::string_view category, std::string_view key,
                                             std::string_view search, bool ascend, q7n::plist::Array* array);
// Records of the category's stamps from the stamp table and, when named, a temporary table as well
// (a stamp in both comes twice).
int sql_makeSortedStampArray(sqlite3* db, std::string_view category, std::string_view tempTable,
                             std::string_view key, std::string_view search, bool ascend,
                             q7n::plist::Array* array, bool digest);
// The stamps in none of the categories (records with table_name); every stamp without any.
int sql_makeSortedUnusedUUIDArray(sqlite3* db, const q7n::plist::Array& categories, std::string_view key,
                                  std::string_view search, bool ascend, q7n::plist::Array* array);

// Look-ups, parallel to the given lists (an empty text where nothing was found).
q7n::plist::Array sql_uuidArrayFromStampName(sqlite3* db, const q7n::plist::Array& names);
q7n::plist::Array sql_StampNameArrayFromuuidArray(sqlite3* db, const q7n::plist::Array& uuids);
std::optional<std::string> sql_uuidFromStampName(sqlite3* db, std::string_view category,
                                                 std::string_view name);
// The latest M_Day of the category's stamps (1970 for an empty category): 0 and the date, else
// the code with no date.
int sql_LatestStampDate(sqlite3* db, std::string_view category, std::optional<q7n::plist::Date>& date);
