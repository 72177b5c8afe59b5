// Fixture of the stamp database tests: a package in a folder of its own, opened with its index
// attached, and the generated stamp records.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/tests/stamp_records.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "tests/support/test_support.h"

namespace q7n::test {

class StampDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close(); // the log opens anew in this test's folder
        // A quote in the folder's name: the file names reach SQLite bound, never pasted.
        package = (root.path() / "Line 3's Stamps").string();
        ASSERT_EQ(sql_open(Package_MakeDBPath(package), &db), SQLITE_OK);
        ASSERT_EQ(sql_attach(db, *Package_MakeIndexPath(package), db::kIndexSchema), SQLITE_OK);
        ASSERT_EQ(sql_create_favoritetable(db, db::kIndexSchema, db::kCategoryList, false), SQLITE_OK);
    }
    void TearDown() override {
        sql_close(db);
        Debug_Close();
    }
    // Whether the log written so far holds a text.
    static bool logged(std::string_view text) {
        std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str().find(text) != std::string::npos;
    }

    // Runs a statement that must succeed.
    void run(const std::string& sql) { ASSERT_EQ(db::exec(db, sql), SQLITE_OK) << sql; }
    std::string single(const std::string& sql) {
        db::Statement s(db, sql);
        EXPECT_TRUE(s) << sql << ": " << sqlite3_errmsg(db);
        if (!s || s.step() != SQLITE_ROW) return "<none>";
        return s.text(0);
    }
    long count(const std::string& table) { return sql_totalcount(db, table); }
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        db::Statement s(db, sql);
        while (s && s.step() == SQLITE_ROW) out.push_back(s.text(0));
        return out;
    }
    // A category of the given title holding the records' uuids; its table name.
    std::string category(const std::string& title, const plist::Array& records) {
        const std::uint8_t id[16] = {
            std::uint8_t(title.size()), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        const std::string table = sql_tablenameFromUUID(id);
        EXPECT_EQ(sql_insert_favorite(db, "IndexDB.Favorite_Root", table, title, true), SQLITE_DONE);
        plist::Array uuids;
        for (const auto& r : records) uuids.emplace_back(db::uuidOfRecord(*r.dict()));
        long added = 0;
        sql_appendUUIDArray(db, db::kIndexSchema, table, uuids, added);
        return table;
    }
    void store(plist::Array records, std::int32_t version = db::kFormatFirst) {
        ASSERT_EQ(sql_insert_DictStamps(db, db::kStampTable, records, false, version), SQLITE_DONE);
    }
    void upgrade() {
        sql_addCandidacyTable(db);
        sql_reBuildIndex(db);
        sql_setDBVersion(db, db::kFormatCandidacy);
    }

    TempRoot root;
    std::string package;
    sqlite3* db = nullptr;
    StampRecordMaker maker{20260101};
};

} // namespace q7n::test
