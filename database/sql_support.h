// What the statements of the stamp database share: a prepared statement that finalizes itself,
// statement execution, and the step code as the stamp database's callers read it.
#pragma once

#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace q7n::db {

// Seconds from 1 January 1970 to 1 January 2001 (the epoch of record dates).
constexpr double kUnixTo2001 = 978'307'200.0;

// A table name (already checked) as statement text.
inline std::string name(std::string_view table) {
    return std::string(table);
}

// A prepared statement, finalized on every way out.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql) { code_ = prepare(db, sql); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepare(sqlite3* db, std::string_view sql);
    // The prepare code (0 when prepared).
    int code() const { return code_; }
    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt* get() const { return s_; }

    void bindText(int index, std::string_view text);
    void bindBlob(int index, const void* bytes, std::size_t size);
    // The step code; a constraint failure reads 1, as callers of the stamp database expect.
    int step();
    void reset();
    std::string text(int column) const;

private:
    sqlite3_stmt* s_ = nullptr;
    int code_ = SQLITE_MISUSE;
};

// The step code as the stamp database reports it: constraint failures (the primary key of a uuid
// list, a stamp already stored) are the generic error 1.
int stampStepCode(int code);
// The format with each "%s" replaced by the next argument (other characters as they stand).
std::string fill(std::string_view format, std::initializer_list<std::string_view> args);
// Runs one or more statements; the code.
int exec(sqlite3* db, std::string_view sql);

// One transaction that rolls back unless committed, so that a failure part-way leaves the files
// as they were before it; within a transaction already open, a part of it that commits with it.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // The BEGIN's code (0 when the transaction runs).
    int code() const { return code_; }
    int commit();

private:
    sqlite3* db_;
    bool nested_;
    int code_;
    bool open_;
};

} // namespace q7n::db
