// Rows of the stamp database's stamp table: one row made of the input, read by uuid into the stamp
// list as the stamp list tools read the database, and read as the digest rows the tools list. The
// input holds the row's fourteen columns in table order, separated by kColumnEnd; each column
// begins with a byte that gives how it is stored ('T' text, 'B' blob, 'R' an 8-byte real, 'I' an
// 8-byte integer, 'N' null; anything else: the column's own kind with that byte as data).
// Whatever the row holds, the reading ends, the stamps it appended are whole, and clearing the
// program frees every handle it made.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "database/stamp_rows.h"
#include "files/file_hooks.h"
#include "files/stamp_dictionary.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"

namespace {

constexpr std::string_view kColumnEnd{"\0Q7N\0", 5};
constexpr int kColumns = 14;
// The table as the database keeps it; the kind of each column as the system writes it.
constexpr const char* kTable =
    "CREATE TABLE dbq7n_stamp (uuid TEXT PRIMARY KEY, stampName TEXT, compName TEXT, fileName TEXT, "
    "M_Day REAL, minImage BLOB, comment TEXT, OBJS BLOB, pack_uuids BLOB, objType INTEGER, "
    "useKind INTEGER, candidacy_width INTEGER, candidacy_height INTEGER, candidacy BLOB)";
constexpr char kColumnTypes[kColumns + 1] = "TTTTRBTBBIIIIB";

void bindColumn(sqlite3_stmt* s, int column, std::string_view field) {
    char kind = kColumnTypes[column];
    if (!field.empty() && std::strchr("TBRIN", field[0])) {
        kind = field[0];
        field.remove_prefix(1);
    }
    const int index = column + 1;
    switch (kind) {
    case 'T':
        sqlite3_bind_text(s, index, field.data(), int(field.size()), SQLITE_TRANSIENT);
        break;
    case 'B':
        sqlite3_bind_blob(s, index, field.data(), int(field.size()), SQLITE_TRANSIENT);
        break;
    case 'R': {
        double v = 0;
        if (!field.empty()) std::memcpy(&v, field.data(), std::min(field.size(), sizeof v));
        sqlite3_bind_double(s, index, v);
        break;
    }
    case 'I': {
        sqlite3_int64 v = 0;
        if (!field.empty()) std::memcpy(&v, field.data(), std::min(field.size(), sizeof v));
        sqlite3_bind_int64(s, index, v);
        break;
    }
    default:
        sqlite3_bind_null(s, index);
        break;
    }
}

sqlite3* openTable() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, kTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "q7n fuzz stamp_record: no table: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    static const bool prepared = [] {
        q7n::hooks::Hooks<q7n::files::StampDatabaseHooks>::get().pickupStamp =
            [](sqlite3_stmt* s, q7n::plist::Dict& row) { return sql_pickup_stamp(s, row, false, false); };
        return true;
    }();
    (void)prepared;
    const std::size_t before = q7n::fuzz::liveHandles();

    std::array<std::string_view, kColumns> fields{};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int c = 0; c < kColumns && !rest.empty(); ++c) {
        const std::size_t end = rest.find(kColumnEnd);
        fields[std::size_t(c)] = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kColumnEnd.size());
    }
    sqlite3* db = openTable();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO dbq7n_stamp VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                       nullptr);
    for (int c = 0; c < kColumns; ++c) bindColumn(insert, c, fields[std::size_t(c)]);
    sqlite3_step(insert);
    sqlite3_finalize(insert);

    // The digest rows the tools list, with and without pictures.
    q7n::plist::Array records;
    for (const bool withImage : {false, true}) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           withImage ? "SELECT uuid, stampName, M_Day, minImage, candidacy_width, "
                                       "candidacy_height, candidacy FROM dbq7n_stamp"
                                     : "SELECT uuid, stampName, M_Day FROM dbq7n_stamp",
                           -1, &select, nullptr);
        q7n::plist::Dict row;
        while (sql_pickup_stamp(select, row, true, withImage) == SQLITE_ROW) {
            if (!withImage) records.push_back(q7n::plist::Value(row));
            row.clear();
        }
        sqlite3_finalize(select);
    }
    // The stamps of those rows, read by uuid.
    ReadStampLib::getSharedController().DBread_sqlite3(records, db);
    sqlite3_close(db);

    q7n::fuzz::expectSideWhole(kSideStamp, "stamp_record");
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "stamp_record");
    return 0;
}
