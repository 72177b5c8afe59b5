// The stamp database package and its schema: where the two files of a package lie, the statement
// texts of every table, the password and version rows, the candidacy upgrade, uuids and table
// names, and the connection (open, close, attach, table tests, progress, counts).
//
// A package is a folder holding the stamp file "StampDatas.dbq7n" and the index file
// "StampIndexs.dbq7idx", attached as "IndexDB". Packages travel by copying their two files to and
// from a file server and may be opened by two processes at once, so connections keep SQLite's
// rollback journal (a WAL's shared-memory index does not work on a server and a copy without its
// "-wal" file loses committed rows; only the rollback journal makes one transaction over both
// attached files atomic) and wait for a lock held by the other process instead of failing.
//
// Every function returns an SQLite result code unless it says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace q7n::db {

constexpr const char* kStampTable = "dbq7n_stamp";
constexpr const char* kPasswordTable = "dbq7n_password";
constexpr const char* kVersionTable = "dbq7n_version";
constexpr const char* kIndexSchema = "IndexDB";
constexpr const char* kCategoryList = "Favorite_Root";
constexpr const char* kAllStampsList = "StampList_00000000_00000000_00000000_00000000";
constexpr const char* kPackageStampFile = "StampDatas.dbq7n";
constexpr const char* kPackageIndexFile = "StampIndexs.dbq7idx";

constexpr std::int32_t kFormatFirst = 0x10000;
constexpr std::int32_t kFormatCandidacy = 0x10100;
// The object kind of a pack stamp.
constexpr int kPackKind = 14;

// How long a statement waits for a lock the other process holds before it reports busy.
constexpr int kBusyTimeoutMs = 30'000;

// The statement texts of the stored layout, byte for byte (databases written by other machines
// carry them in their schema).
extern const char* const kCreateStampTable11; // "CREATE %s TABLE %s ..." (TEMP or empty, name)
extern const char* const kCreateStampTable14;
extern const char* const kCreateStampIndex11; // "CREATE INDEX %s_idx ON ... %s(...)"
extern const char* const kCreateStampIndex14;
extern const char* const kCreatePasswordTable;
extern const char* const kCreateVersionTable;
extern const char* const kCreateCategoryList; // TEMP or empty, name
extern const char* const kCreateUuidList;     // name
extern const char* const kCreateStatusTable;  // TEMP or empty, name

// A table name this layer puts into statement texts: the stored tables, the work tables, and
// "StampList_" followed by four groups of 8 lower-case hexadecimal digits, each optionally after
// "IndexDB.". Everything else (quotes, spaces, other names) is refused before it reaches SQLite.
bool isKnownTable(std::string_view name);
// A schema name of an attached file: letters, digits and "_", not starting with a digit.
bool isSchemaName(std::string_view name);
// A column of the stamp table (the sort keys of the lists).
bool isStampColumn(std::string_view name);

} // namespace q7n::db

// The main file of the package at path: the path itself when it is a plain file (an old
// single-file database), else the folder (created when nothing is there) and "/StampDatas.dbq7n";
// the path unchanged when the folder cannot be made.
std::string Package_MakeDBPath(std::string_view path);
// The index file of the package folder at path; nothing when the path is not a folder.
std::optional<std::string> Package_MakeIndexPath(std::string_view path);

// "schema.table", or the table alone without a schema.
std::string sql_tablename(std::string_view schema, std::string_view table);
// The prefix followed by a new uuid's 32 digits.
std::string sql_createUUIDString(std::string_view prefix);
// The category table name of 16 identifier bytes: "StampList_%08x_%08x_%08x_%08x" of four
// little-endian words.
std::string sql_tablenameFromUUID(const std::uint8_t (&bytes)[16]);

// A stamp table of the version's layout (0x10100: 14 columns, else 11), TEMP when temporary, and
// its index; a failing CREATE TABLE is returned without the index.
int sql_create_stamptable(sqlite3* db, std::string_view name, bool temporary, std::int32_t dbVersion);
int sql_create_mastertable(sqlite3* db);

// The password hash: 32-bit FNV-1a (offset basis 2166136261, prime 16777619) over the text's UTF-8
// bytes, kept as a signed value. Every machine sharing a database uses this one function.
std::int32_t sql_hashOfPassword(std::string_view password);
int sql_setPasswordHash(sqlite3* db, std::int32_t hash);
// hash -1 and the failing code when there is no row.
int sql_passwordHash(sqlite3* db, std::int32_t& hash);
int sql_setDBVersion(sqlite3* db, std::int32_t version);
// 0x10000 when the version table is missing (code 0) or empty (the step code).
int sql_getDBVersion(sqlite3* db, std::int32_t& version);
// Adds width, height and candidacy, each only after the one before; nothing when width is there.
void sql_addCandidacyTable(sqlite3* db);
// The stamp index made anew in its wide form; the REINDEX's code.
int sql_reBuildIndex(sqlite3* db);

// Opens (creating) the file read-write with the busy time-out, the rollback journal and full
// synchronisation; a file without the stamp table gets it (first format) and the empty
// password's hash. The open call's code on failure (db as SQLite set it), SQLITE_IOERR when the
// journal mode cannot be kept (the connection then stays open for sql_close), else 0.
int sql_open(std::string_view path, sqlite3** db);
// sql_open on the path last opened.
int sql_reopen(sqlite3** db);
int sql_close(sqlite3* db);
int sql_attach(sqlite3* db, std::string_view file, std::string_view schema);
int sql_detach(sqlite3* db, std::string_view schema);
// Whether the table exists (in the schema's file, or anywhere including temporary tables).
bool sql_hasTable(sqlite3* db, std::string_view schema, std::string_view table);
using SqlProgress = int (*)(void*);
void sql_setProgress(sqlite3* db, int steps, SqlProgress callback, void* param);
// Rows of the table; 0 on any failure.
long sql_totalcount(sqlite3* db, std::string_view table);
