// The row reader of the stamp table.
#include "database/stamp_rows.h"

#include <sqlite3.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "database/sql_support.h"
#include "platform/system/keyed_archive.h"

using q7n::db::kUnixTo2001;
using q7n::plist::Data;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

// Tells whether the result row has the column at all. Tables without the candidacy columns give
// shorter rows, and asking SQLite for a column beyond the last one has no defined result, so the
// put helpers check this before they read.
bool present(sqlite3_stmt* s, int column) {
    return column < sqlite3_column_count(s);
}

// A NULL text leaves its key out of the record, while an empty text is stored as an empty string.
void putText(sqlite3_stmt* s, int column, Dict& record, const char* key) {
    if (!present(s, column) || sqlite3_column_type(s, column) == SQLITE_NULL) return;
    const auto* text = sqlite3_column_text(s, column);
    // The byte count is asked for after the text, because SQLite then reports the length of the
    // UTF-8 form just fetched. Building the string from pointer and length also keeps zero bytes
    // inside it.
    const int n = sqlite3_column_bytes(s, column);
    record[key] = Value(std::string(reinterpret_cast<const char*>(text), std::size_t(n)));
}

// The bytes are copied because SQLite's pointer is good only until the statement is stepped, reset
// or finalized. A NULL or zero-length blob gives an empty vector.
std::vector<std::uint8_t> blobOf(sqlite3_stmt* s, int column) {
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    const int n = sqlite3_column_bytes(s, column);
    if (!b || n <= 0) return {};
    return std::vector<std::uint8_t>(b, b + n);
}

void putDate(sqlite3_stmt* s, int column, Dict& record) {
    if (!present(s, column)) return;
    // Dates count from 2001 in the record and from 1970 in the table: 1304480096 becomes
    // 1304480096 - 978307200 = 326172896.
    record["M_Day"] = Value(q7n::plist::Date{sqlite3_column_double(s, column) - kUnixTo2001});
}

// Unlike a text, a NULL blob still sets its key, with empty data.
void putBlob(sqlite3_stmt* s, int column, Dict& record, const char* key) {
    if (!present(s, column)) return;
    record[key] = Value(Data{blobOf(s, column)});
}

// A keyed archive's value; a blob that is no archive gives no key.
void putArchived(sqlite3_stmt* s, int column, Dict& record, const char* key) {
    if (!present(s, column)) return;
    const auto bytes = blobOf(s, column);
    if (bytes.empty()) return;
    if (auto v = q7n::keyed::unarchive(bytes)) record[key] = std::move(*v);
}

// Takes three neighbouring columns starting at first: 4 to 6 in a digest row with pictures, 11 to
// 13 in a full row. Each is checked by itself, so a shorter row just lacks those keys.
void putCandidacy(sqlite3_stmt* s, int first, Dict& record) {
    if (present(s, first)) record["candidacy_width"] = Value(long(sqlite3_column_int64(s, first)));
    if (present(s, first + 1)) record["candidacy_height"] = Value(long(sqlite3_column_int64(s, first + 1)));
    putBlob(s, first + 2, record, "candidacy");
}

} // namespace

// A null statement gives SQLITE_MISUSE without a step. The flags must match the SELECT behind the
// statement, since columns are read by position; withImage counts only together with digest.
int sql_pickup_stamp(sqlite3_stmt* statement, Dict& record, bool digest, bool withImage) {
    if (!statement) return SQLITE_MISUSE;
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) return rc;
    putText(statement, 0, record, "uuid");
    putText(statement, 1, record, "stampName");
    if (digest) {
        putDate(statement, 2, record);
        if (withImage) {
            putBlob(statement, 3, record, "minImage");
            putCandidacy(statement, 4, record);
        }
        return rc;
    }
    putText(statement, 2, record, "compName");
    putText(statement, 3, record, "fileName");
    putDate(statement, 4, record);
    putBlob(statement, 5, record, "minImage");
    putText(statement, 6, record, "comment");
    putArchived(statement, 7, record, "OBJS");
    putArchived(statement, 8, record, "pack_uuids");
    putCandidacy(statement, 11, record);
    return rc;
}
