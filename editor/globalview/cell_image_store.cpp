/*
 * Stores and reads back pictures as rows of a SQLite table, in a database file kept in a folder
 * beside the program file. The methods share one connection, mydb_: adding a row and reading by
 * key open it on demand, while reading the whole table needs it open already. Both reads go
 * through select, which turns rows into records that own their bytes. Statement failures are
 * logged once per opened connection, so a damaged file does not fill the log.
 */
#include "editor/globalview/cell_image_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "imaging/numeric/fft2d.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"

namespace q7n::globalview {

namespace fs = std::filesystem;

const char* const create_sql = "CREATE TABLE CELL_IMAGE ("
                               "ID\t\tINTEGER PRIMARY KEY, "
                               "name\t\tTEXT, "
                               "type\t\tINTEGER, "
                               "param\t\tBLOB, "
                               "image\t\tBLOB"
                               ")";

namespace {

// Copies the bytes because SQLite's pointer lasts only until the next step or finalize. NULL and a
// zero-length blob both come back empty; select tells them apart through hasImage.
std::vector<std::uint8_t> columnBytes(sqlite3_stmt* s, int column) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    const int n = sqlite3_column_bytes(s, column);
    if (p == nullptr || n <= 0) return {};
    return std::vector<std::uint8_t>(p, p + n);
}

} // namespace

CellImageStore::~CellImageStore() {
    if (mydb_ != nullptr) sqlite3_close(mydb_);
}

// The folder takes the program file's name without its extension: /jobs/a.prg gives /jobs/a_DB. A
// failed creation is only logged and the path still returned, so the failure then shows up when
// the database is opened.
std::optional<fs::path> CellImageStore::ROBO_DB_Path() {
    if (programFile_.empty()) return std::nullopt;
    const fs::path folder = programFile_.parent_path() / (programFile_.stem().string() + "_DB");
    std::error_code ec;
    if (!fs::is_directory(folder, ec) && !fs::create_directory(folder, ec))
        DebugPrintfWithTime("Folder 作れませんネン。%s", folder.c_str());
    return folder;
}

// Returns 1 when already open, otherwise 0 or an SQLite code. Since 0 also covers an empty program
// path, callers test mydb_ rather than the result.
int CellImageStore::open_CELL_IMAGE() {
    if (mydb_ != nullptr) return 1;
    const auto folder = ROBO_DB_Path();
    if (!folder) return 0;
    const fs::path file = *folder / kCellImageFileName;
    std::error_code ec;
    // An existing file is never recreated: a damaged or foreign one stays as it is and its
    // statements fail instead. An empty file holds nothing to lose and gets the table.
    const bool isNew = !fs::exists(file, ec) || fs::file_size(file, ec) == 0;
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (isNew ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        DebugPrintfWithTime("sqlite3_open Error %d %s", rc, db ? sqlite3_errmsg(db) : "");
        // SQLite usually hands back a handle even when opening fails, and it must be released;
        // closing a null one does nothing.
        sqlite3_close(db);
        return rc;
    }
    mydb_ = db;
    reported_ = false;
    if (isNew) return sqlite3_exec(mydb_, create_sql, nullptr, nullptr, nullptr);
    return 0;
}

void CellImageStore::close_CELL_IMAGE() {
    if (mydb_ == nullptr) return;
    sqlite3_close(mydb_);
    mydb_ = nullptr;
}

void CellImageStore::delete_CELL_IMAGE() {
    if (const auto folder = ROBO_DB_Path()) {
        std::error_code ec;
        const fs::path file = *folder / kCellImageFileName;
        if (fs::exists(file, ec)) fs::remove(file, ec);
    }
    if (mydb_ != nullptr) sqlite3_close(mydb_);
    mydb_ = nullptr;
}

void CellImageStore::reportStatementError(const std::string& statement, int code) {
    if (reported_) return;
    reported_ = true;
    DebugPrintfWithTime("statement error=%s Error %d", statement.c_str(), code);
    DebugPrintfWithTime("%s: %s", kCellImageFileName, sqlite3_errmsg(mydb_));
}

int CellImageStore::add_CELL_IMAGE(std::uint64_t key, const std::vector<std::uint8_t>* imageData) {
    if (mydb_ == nullptr) {
        open_CELL_IMAGE();
        if (mydb_ == nullptr) return -1;
    }
    int rc = sqlite3_exec(mydb_, "BEGIN;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) DebugPrintfWithTime("sqlite3_exec BEGIN Error %d", rc);
    sqlite3_stmt* s = nullptr;
    static const char* const insert = "insert into CELL_IMAGE values(?,?,?,?,?)";
    rc = sqlite3_prepare_v2(mydb_, insert, -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        // Tested before reportStatementError, which sets reported_ and would silence this line.
        if (!reported_) DebugPrintfWithTime("sqlite3_prepare Error %d", rc);
        reportStatementError(insert, rc);
    } else {
        static const std::uint8_t zeros[8] = {};
        sqlite3_bind_int64(s, 1, sqlite3_int64(key));
        sqlite3_bind_text(s, 2, "CELL_IMAGE", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 3, 0);
        sqlite3_bind_blob(s, 4, zeros, sizeof zeros, SQLITE_STATIC);
        // With no picture the fifth parameter stays unbound, which SQLite stores as NULL, and the
        // row reads back with hasImage false. SQLITE_STATIC makes no copy, so the caller's bytes
        // must stay unchanged until the statement is finalized.
        if (imageData != nullptr)
            sqlite3_bind_blob64(s, 5, imageData->data(), imageData->size(), SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    return sqlite3_exec(mydb_, "COMMIT;", nullptr, nullptr, nullptr);
}

// Needs an open mydb_. A statement that cannot be prepared gives an empty list, and one that fails
// midway keeps the rows read so far; neither gives nullopt, which the callers reserve for having
// no database.
std::optional<std::vector<CellImageRecord>> CellImageStore::select(const std::string& statement) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(mydb_, statement.c_str(), -1, &s, nullptr);
    std::vector<CellImageRecord> records;
    if (rc != SQLITE_OK) {
        reportStatementError(statement, rc);
        return records;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        CellImageRecord r;
        // The whole 64 bits: a key is x × 2^32 + y, and a 32-bit read would keep only y.
        r.ID = std::uint64_t(sqlite3_column_int64(s, 0));
        if (const auto* name = sqlite3_column_text(s, 1)) r.stampName = reinterpret_cast<const char*>(name);
        r.TYPE = sqlite3_column_int(s, 2);
        r.param = columnBytes(s, 3);
        r.hasImage = sqlite3_column_type(s, 4) != SQLITE_NULL;
        r.image = columnBytes(s, 4);
        records.push_back(std::move(r));
    }
    if (step != SQLITE_DONE) reportStatementError(statement, step);
    sqlite3_finalize(s);
    return records;
}

std::optional<std::vector<CellImageRecord>> CellImageStore::read_CELL_IMAGE(std::uint64_t key) {
    if (mydb_ == nullptr) {
        open_CELL_IMAGE();
        if (mydb_ == nullptr) return std::nullopt;
    }
    char statement[96];
    // The key is printed signed, as it was bound on insert, so one with its top bit set still
    // matches its row. The quoted number is compared as an integer because ID has integer
    // affinity. Even 20 characters of key fit the buffer.
    std::snprintf(statement, sizeof statement, "SELECT * FROM CELL_IMAGE WHERE ID='%lld'",
                  static_cast<long long>(key));
    return select(statement);
}

std::optional<std::vector<CellImageRecord>> CellImageStore::read_All_() {
    if (mydb_ == nullptr) return std::nullopt;
    auto records = select("SELECT * FROM CELL_IMAGE");
    // Sorts by the unsigned key, so x leads and y breaks ties: x 1, y 9 (4294967305) comes before
    // x 2, y 0 (8589934592). Keys with the top bit set go last, though SQLite holds them as
    // negative.
    std::stable_sort(records->begin(), records->end(),
                     [](const CellImageRecord& a, const CellImageRecord& b) { return a.ID < b.ID; });
    DebugPrintfWithTime("%d", int(records->size()));
    for (const CellImageRecord& r : *records) {
        // Rows whose picture is empty or cannot be decoded are skipped for writing only; they stay
        // in the returned list.
        if (r.image.empty()) continue;
        if (const NSImagePtr picture = NSImage::imageWithData(r.image))
            write_NSImageImage(picture.get(), -1, 0);
    }
    return records;
}

} // namespace q7n::globalview
