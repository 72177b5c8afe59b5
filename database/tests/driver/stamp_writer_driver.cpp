// One of two processes writing the same stamp package: started by the two-process tests with the
// package folder, its own name letter and the other's, and the batch in which it is to stop and
// wait (to be killed there), or -1.
//
// It says "ready" and waits for "go" on standard input; then writes 50 batches of 10 generated
// stamps, each batch with its uuids in a category of its own in the index file, in one
// transaction, and after every batch reads the other's stamps: a batch seen in part is reported
// as "torn" and ends the run. After the last batch it says "done" and, on "check", the number of
// stamp rows and the integrity check of both files.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "database/database.h"
#include "database/tests/stamp_records.h"

namespace {

using namespace q7n;
using plist::Array;
using plist::Value;

constexpr int kBatches = 50;
constexpr int kBatchSize = 10;

std::string categoryOf(char letter) {
    const std::uint8_t id[16] = {std::uint8_t(letter)};
    return sql_tablenameFromUUID(id);
}

std::string single(sqlite3* db, const std::string& sql) {
    db::Statement s(db, sql);
    if (!s || s.step() != SQLITE_ROW) return "<none>";
    return s.text(0);
}

void say(const std::string& line) {
    std::cout << line << std::endl;
}

bool hear(const std::string& word) {
    std::string line;
    return std::getline(std::cin, line) && line == word;
}

// Batches of the writer that are there in part: a batch is whole or not there at all.
// Read in one read transaction, so that the three counts see one state of both files.
long tornBatches(sqlite3* db, char letter) {
    const std::string n(1, letter);
    db::exec(db, "BEGIN;");
    const long torn =
        std::atol(single(db, "SELECT count(*) FROM (SELECT substr(stampName, 1, 4) AS b, count(*) AS n FROM "
                             "dbq7n_stamp WHERE stampName LIKE '" +
                                 n + ":%' GROUP BY b HAVING n != 10)")
                      .c_str()) +
        // a batch's stamps and its category rows go together
        (std::atol(
             single(db, "SELECT count(*) FROM dbq7n_stamp WHERE stampName LIKE '" + n + ":%'").c_str()) !=
         sql_totalcount(db, "IndexDB." + categoryOf(letter)));
    db::exec(db, "COMMIT;");
    return torn;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string package = argv[1];
    const char self = argv[2][0], other = argv[3][0];
    const int stopIn = std::atoi(argv[4]);
    sqlite3* db = nullptr;
    if (sql_open(Package_MakeDBPath(package), &db) != SQLITE_OK) return 3;
    if (sql_attach(db, *Package_MakeIndexPath(package), db::kIndexSchema) != SQLITE_OK) return 3;
    const std::string mine = categoryOf(self);
    if (!sql_hasTable(db, db::kIndexSchema, mine)) sql_createStampListTable(db, db::kIndexSchema, mine);
    if (!sql_hasTable(db, db::kIndexSchema, categoryOf(other)))
        sql_createStampListTable(db, db::kIndexSchema, categoryOf(other));
    test::StampRecordMaker maker{std::uint32_t(self)};
    say("ready");
    if (!hear("go")) return 4;
    for (int b = 0; b < kBatches; ++b) {
        Array records;
        Array uuids;
        for (int i = 0; i < kBatchSize; ++i) {
            plist::Dict r = maker.make(b * kBatchSize + i);
            char name[32];
            std::snprintf(name, sizeof name, "%c:%02d:%d", self, b, i);
            r["stampName"] = Value(name);
            uuids.push_back(r.at("uuid"));
            records.emplace_back(std::move(r));
        }
        db::Transaction batch(db);
        if (batch.code() != SQLITE_OK) return 5;
        if (b == stopIn) {
            // Half the batch written, the write lock held: the test kills the process here.
            Array half(records.begin(), records.begin() + kBatchSize / 2);
            sql_insert_DictStamps(db, db::kStampTable, half, false, db::kFormatFirst);
            say("inside");
            hear("never");
            return 6;
        }
        if (const int rc = sql_insert_DictStamps(db, db::kStampTable, records, false, db::kFormatFirst);
            rc != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %d %s\n", rc, sqlite3_errmsg(db));
            return 7;
        }
        long added = 0;
        if (sql_appendUUIDArray(db, db::kIndexSchema, mine, uuids, added) != SQLITE_DONE ||
            added != kBatchSize)
            return 8;
        if (batch.commit() != SQLITE_OK) return 9;
        if (tornBatches(db, other) != 0) {
            say("torn");
            return 10;
        }
    }
    say("done");
    if (!hear("check")) return 11;
    say(std::to_string(sql_totalcount(db, db::kStampTable)) + " " +
        single(db, "PRAGMA main.integrity_check") + " " + single(db, "PRAGMA IndexDB.integrity_check") + " " +
        std::to_string(tornBatches(db, other)));
    sql_close(db);
    return 0;
}
