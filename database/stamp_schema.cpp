// The package's files, the stored layout, the password and version rows, uuids and the connection.
#include "database/stamp_schema.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "database/sql_support.h"
#include "files/stamp_identity.h"

namespace q7n::db {

const char* const kCreateStampTable11 =
    "CREATE %s TABLE %s ( \t\t\t\tuuid\t\t\tTEXT PRIMARY "
    "KEY,\t\t\t\t\t\tstampName\t\tTEXT,\t\t\t\t\t\t\t\t\tcompName\t\tTEXT,\t\t\t\t\t\t\t\t\tfileName\t\tTEXT,"
    "\t\t\t\t\t\t\t\t\tM_Day\t\t\tINTEGER,\t\t\t\t\t\t\t\tminImage\t\tBLOB,"
    "\t\t\t\t\t\t\t\t\tcomment\t\t\tTEXT,\t\t\t\t\t\t\t\t\tobjData\t\t\tBLOB,"
    "\t\t\t\t\t\t\t\t\tpackuuids\t\tBLOB,\t\t\t\t\t\t\t\t\tobjType\t\t\tINTEGER,"
    "\t\t\t\t\t\t\t\tuseKind\t\t\tINTEGER\t\t\t\t\t\t\t\t\t)\t\t\t\t\t\t\t\t\t\t";
const char* const kCreateStampTable14 =
    "CREATE %s TABLE %s ( \t\t\t\tuuid\t\t\tTEXT PRIMARY "
    "KEY,\t\t\t\t\t\tstampName\t\tTEXT,\t\t\t\t\t\t\t\t\tcompName\t\tTEXT,\t\t\t\t\t\t\t\t\tfileName\t\tTEXT,"
    "\t\t\t\t\t\t\t\t\tM_Day\t\t\tINTEGER,\t\t\t\t\t\t\t\tminImage\t\tBLOB,"
    "\t\t\t\t\t\t\t\t\tcomment\t\t\tTEXT,\t\t\t\t\t\t\t\t\tobjData\t\t\tBLOB,"
    "\t\t\t\t\t\t\t\t\tpackuuids\t\tBLOB,\t\t\t\t\t\t\t\t\tobjType\t\t\tINTEGER,"
    "\t\t\t\t\t\t\t\tuseKind\t\t\tINTEGER,\t\t\t\t\t\t\t\twidth\t\t\tINTEGER,"
    "\t\t\t\t\t\t\t\theight\t\t\tINTEGER,\t\t\t\t\t\t\t\tcandidacy\t\tBLOB\t\t\t\t\t\t\t\t\t)"
    "\t\t\t\t\t\t\t\t\t\t";
const char* const kCreateStampIndex11 =
    "CREATE INDEX %s_idx ON\t\t\t\t\t\t\t\t\t%s(uuid, stampName, compName, fileName, M_Day, comment)\t";
const char* const kCreateStampIndex14 = "CREATE INDEX %s_idx ON\t\t\t\t\t\t\t\t\t%s(uuid, stampName, "
                                        "compName, fileName, M_Day, comment, width, height)\t";
const char* const kCreatePasswordTable = "CREATE TABLE dbq7n_password\t\t\t\t(\tpassword\t\t\tINTEGER\t)";
const char* const kCreateVersionTable = "CREATE TABLE dbq7n_version\t\t\t\t(\tversion\t\t\t\tINTEGER )";
const char* const kCreateCategoryList = "CREATE %s TABLE %s ( \t\t\t\ttable_name\t\tTEXT PRIMARY "
                                        "KEY,\t\t\t\t\ttable_title\t\tTEXT,\t\t\t\t\t\t\t\tis_"
                                        "leaf\t\t\tINTEGER\t\t\t\t\t\t\t\t)\t\t\t\t\t\t\t\t\t";
const char* const kCreateUuidList =
    "CREATE TABLE %s ( \t\t\t\tuuid\t\t\tTEXT PRIMARY KEY\t\t\t\t\t\t)\t\t\t\t\t\t\t\t\t\t";
const char* const kCreateStatusTable =
    "CREATE %s TABLE %s ( \t\t\t\tuuid\t\t\tTEXT PRIMARY "
    "KEY,\t\t\t\t\t\tstampName\t\tTEXT,\t\t\t\t\t\t\t\t\tpackuuids\t\tBLOB,"
    "\t\t\t\t\t\t\t\t\tstatus\t\t\tINTEGER\t\t\t\t\t\t\t\t\t)\t\t\t\t\t\t\t\t\t\t";

namespace {

constexpr std::array kWorkTables{kStampTable,        kPasswordTable,          kVersionTable,
                                 kCategoryList,      "statusIDTable",         "DBUpdateStampTable",
                                 "CompareTempTable", "makedupstamptemptable", "stamplist"};

constexpr std::array kStampColumns{"uuid",     "stampName", "compName", "fileName",  "M_Day",
                                   "minImage", "comment",   "objData",  "packuuids", "objType",
                                   "useKind",  "width",     "height",   "candidacy"};

bool isHexGroup(std::string_view s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

bool isKnownTable(std::string_view name) {
    const std::string_view schema = "IndexDB.";
    if (name.substr(0, schema.size()) == schema) name.remove_prefix(schema.size());
    for (const char* t : kWorkTables)
        if (name == t) return true;
    const std::string_view list = "StampList_";
    if (name.size() != list.size() + 35 || name.substr(0, list.size()) != list) return false;
    name.remove_prefix(list.size());
    for (int i = 0; i < 4; ++i) {
        if (!isHexGroup(name.substr(std::size_t(i) * 9, 8))) return false;
        if (i < 3 && name[std::size_t(i) * 9 + 8] != '_') return false;
    }
    return true;
}

bool isSchemaName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool isStampColumn(std::string_view name) {
    for (const char* c : kStampColumns)
        if (name == c) return true;
    return false;
}

std::string fill(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace q7n::db

using namespace q7n::db;

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::mutex gPathLock;
std::string gLastPath;

} // namespace

std::string Package_MakeDBPath(std::string_view path) {
    std::string p(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 && ::mkdir(p.c_str(), 0777) != 0) return p;
    if (!isFolder(p)) return p; // an old single-file database, or nothing could be made
    return p + "/" + kPackageStampFile;
}

std::optional<std::string> Package_MakeIndexPath(std::string_view path) {
    std::string p(path);
    if (!isFolder(p)) return std::nullopt;
    return p + "/" + kPackageIndexFile;
}

std::string sql_tablename(std::string_view schema, std::string_view table) {
    if (schema.empty()) return std::string(table);
    return std::string(schema) + "." + std::string(table);
}

std::string sql_createUUIDString(std::string_view prefix) {
    return std::string(prefix) + newUuidText();
}

std::string sql_tablenameFromUUID(const std::uint8_t (&bytes)[16]) {
    std::uint32_t w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
               std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
    char name[64];
    std::snprintf(name, sizeof name, "StampList_%08x_%08x_%08x_%08x", w[0], w[1], w[2], w[3]);
    return name;
}

int sql_create_stamptable(sqlite3* db, std::string_view name, bool temporary, std::int32_t dbVersion) {
    if (!isKnownTable(name)) return SQLITE_ERROR;
    const bool wide = dbVersion == kFormatCandidacy;
    int rc =
        exec(db, fill(wide ? kCreateStampTable14 : kCreateStampTable11, {temporary ? "TEMP" : "", name}));
    if (rc != SQLITE_OK) return rc;
    // The index lives beside its table (a temporary table's index is temporary).
    return exec(db, fill(wide ? kCreateStampIndex14 : kCreateStampIndex11, {name, name}));
}

int sql_create_mastertable(sqlite3* db) {
    return sql_create_stamptable(db, kStampTable, false, kFormatFirst);
}

std::int32_t sql_hashOfPassword(std::string_view password) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : password) {
        h ^= c;
        h *= 16777619u;
    }
    return std::int32_t(h);
}

int sql_setPasswordHash(sqlite3* db, std::int32_t hash) {
    exec(db, std::string("DROP TABLE ") + kPasswordTable);
    if (int rc = exec(db, kCreatePasswordTable); rc != SQLITE_OK) return rc;
    return exec(db, std::string("INSERT INTO ") + kPasswordTable + " (password) values(" +
                        std::to_string(hash) + ")");
}

int sql_passwordHash(sqlite3* db, std::int32_t& hash) {
    hash = -1;
    Statement s(db, "SELECT password FROM dbq7n_password");
    if (!s) return s.code();
    const int rc = s.step();
    if (rc != SQLITE_ROW) return rc;
    hash = std::int32_t(sqlite3_column_int64(s.get(), 0));
    return SQLITE_OK;
}

int sql_setDBVersion(sqlite3* db, std::int32_t version) {
    exec(db, std::string("DROP TABLE ") + kVersionTable);
    if (int rc = exec(db, kCreateVersionTable); rc != SQLITE_OK) return rc;
    return exec(db, std::string("INSERT INTO ") + kVersionTable + " (version) values(" +
                        std::to_string(version) + ")");
}

int sql_getDBVersion(sqlite3* db, std::int32_t& version) {
    version = kFormatFirst;
    Statement s(db, "SELECT version FROM dbq7n_version");
    if (!s) return s.code() == SQLITE_ERROR ? SQLITE_OK : s.code();
    const int rc = s.step();
    if (rc != SQLITE_ROW) return rc;
    version = std::int32_t(sqlite3_column_int64(s.get(), 0));
    return SQLITE_OK;
}

void sql_addCandidacyTable(sqlite3* db) {
    if (exec(db, "ALTER TABLE dbq7n_stamp ADD COLUMN width\t\tINTEGER") != SQLITE_OK) return;
    if (exec(db, "ALTER TABLE dbq7n_stamp ADD COLUMN height\t\tINTEGER") != SQLITE_OK) return;
    exec(db, "ALTER TABLE dbq7n_stamp ADD COLUMN candidacy\tBLOB");
}

int sql_reBuildIndex(sqlite3* db) {
    exec(db, std::string("DROP INDEX ") + kStampTable + "_idx");
    exec(db, fill(kCreateStampIndex14, {kStampTable, kStampTable}));
    return exec(db, "REINDEX dbq7n_stamp");
}

int sql_open(std::string_view path, sqlite3** db) {
    const std::string p(path);
    int rc = sqlite3_open_v2(p.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(gPathLock);
        if (gLastPath != p) gLastPath = p;
    }
    sqlite3_busy_timeout(*db, kBusyTimeoutMs);
    // The rollback journal, never a WAL (see the header); a file another program left in WAL mode
    // is turned back, and one that cannot be is refused.
    {
        Statement mode(*db, "PRAGMA journal_mode=DELETE");
        if (!mode || mode.step() != SQLITE_ROW || mode.text(0) != "delete") return SQLITE_IOERR;
    }
    exec(*db, "PRAGMA synchronous=FULL");
    if (!sql_hasTable(*db, {}, kStampTable)) {
        sql_create_mastertable(*db);
        sql_setPasswordHash(*db, sql_hashOfPassword(""));
    }
    return SQLITE_OK;
}

int sql_reopen(sqlite3** db) {
    std::string p;
    {
        std::lock_guard lock(gPathLock);
        p = gLastPath;
    }
    return sql_open(p, db);
}

int sql_close(sqlite3* db) {
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK) std::printf("sql_close() = %d\n", rc);
    return rc;
}

int sql_attach(sqlite3* db, std::string_view file, std::string_view schema) {
    if (!isSchemaName(schema)) return SQLITE_ERROR;
    Statement s(db, std::string("ATTACH ? AS ") + std::string(schema));
    if (!s) return s.code();
    s.bindText(1, file);
    const int rc = s.step();
    if (rc != SQLITE_DONE) return rc;
    // An index file left in WAL mode by another program is turned back like the stamp file.
    exec(db, "PRAGMA " + std::string(schema) + ".journal_mode=DELETE");
    return SQLITE_OK;
}

int sql_detach(sqlite3* db, std::string_view schema) {
    if (!isSchemaName(schema)) return SQLITE_ERROR;
    return exec(db, std::string("DETACH ") + std::string(schema));
}

bool sql_hasTable(sqlite3* db, std::string_view schema, std::string_view table) {
    if (!db) return false;
    Statement s;
    if (!schema.empty()) {
        if (!isSchemaName(schema)) return false;
        s.prepare(db, "SELECT name FROM (SELECT * FROM " + std::string(schema) +
                          ".sqlite_master) WHERE type='table' AND name = ?");
    } else {
        s.prepare(db, "SELECT name FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
                      "sqlite_temp_master) WHERE type='table' AND name = ?");
    }
    if (!s) return false;
    s.bindText(1, table);
    return s.step() == SQLITE_ROW;
}

void sql_setProgress(sqlite3* db, int steps, SqlProgress callback, void* param) {
    if (db) sqlite3_progress_handler(db, steps, callback, param);
}

long sql_totalcount(sqlite3* db, std::string_view table) {
    if (!isKnownTable(table)) return 0;
    Statement s(db, "SELECT count(*) from " + std::string(table));
    if (!s || s.step() != SQLITE_ROW) return 0;
    return long(sqlite3_column_int64(s.get(), 0));
}
