// Statements, steps and transactions of the stamp database.
#include "database/sql_support.h"

namespace q7n::db {

int Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_finalize(s_);
    s_ = nullptr;
    if (!db) return code_ = SQLITE_MISUSE;
    code_ = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &s_, nullptr);
    if (code_ == SQLITE_OK && !s_) code_ = SQLITE_ERROR; // an empty text
    return code_;
}

void Statement::bindText(int index, std::string_view text) {
    sqlite3_bind_text(s_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void Statement::bindBlob(int index, const void* bytes, std::size_t size) {
    // A zero-length BLOB, never NULL, for an empty value.
    if (size == 0)
        sqlite3_bind_zeroblob(s_, index, 0);
    else
        sqlite3_bind_blob(s_, index, bytes, int(size), SQLITE_TRANSIENT);
}

int Statement::step() {
    return stampStepCode(sqlite3_step(s_));
}

void Statement::reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
}

std::string Statement::text(int column) const {
    const auto* t = sqlite3_column_text(s_, column);
    if (!t) return {};
    return std::string(reinterpret_cast<const char*>(t), std::size_t(sqlite3_column_bytes(s_, column)));
}

int stampStepCode(int code) {
    return (code & 0xFF) == SQLITE_CONSTRAINT ? SQLITE_ERROR : code;
}

int exec(sqlite3* db, std::string_view sql) {
    if (!db) return SQLITE_MISUSE;
    const std::string text(sql);
    return stampStepCode(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr));
}

// IMMEDIATE: the write lock is taken at the start, where the busy time-out waits for the other
// process, instead of at the first write, where a deferred reader that must upgrade gets busy at
// once. Inside a caller's transaction a savepoint, so that the caller's work and this one commit
// together and a failure here undoes this part alone.
Transaction::Transaction(sqlite3* db)
    : db_(db), nested_(db && sqlite3_get_autocommit(db) == 0),
      code_(exec(db, nested_ ? "SAVEPOINT q7n_part;" : "BEGIN IMMEDIATE;")), open_(code_ == SQLITE_OK) {}

Transaction::~Transaction() {
    if (!open_) return;
    if (nested_) {
        exec(db_, "ROLLBACK TO q7n_part;");
        exec(db_, "RELEASE q7n_part;");
    } else {
        exec(db_, "ROLLBACK;");
    }
}

int Transaction::commit() {
    if (!open_) return code_;
    const int rc = exec(db_, nested_ ? "RELEASE q7n_part;" : "COMMIT;");
    if (rc == SQLITE_OK) open_ = false;
    return rc;
}

} // namespace q7n::db
