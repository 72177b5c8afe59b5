// The package's files, the stored layout, its upgrade, and stamp rows written and read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "database/tests/stamp_database_fixture.h"
#include "files/stamp_identity.h"
#include "platform/system/keyed_archive.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

// The CREATE text as sqlite_master keeps it: "CREATE TABLE " and the rest from the name on, up
// to the table's closing bracket (an index keeps its text to the end).
std::string stored(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    const bool index = text.rfind("CREATE INDEX", 0) == 0;
    std::string s = (index ? std::string("CREATE INDEX ") : std::string("CREATE TABLE ")) + text.substr(at);
    return index ? s : s.substr(0, s.find_last_not_of(" \t") + 1);
}

TEST_F(StampDatabaseTest, APackageOpensAsOneFolderOfTwoFiles) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(package) / "StampDatas.dbq7n"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(package) / "StampIndexs.dbq7idx"));
    // An old single-file database is the file itself, without a package index.
    const std::string single = (root.path() / "old.db").string();
    std::ofstream(single).close();
    EXPECT_EQ(Package_MakeDBPath(single), single);
    EXPECT_FALSE(Package_MakeIndexPath(single));
    EXPECT_EQ(sql_tablename("IndexDB", "Favorite_Root"), "IndexDB.Favorite_Root");
    EXPECT_EQ(sql_tablename("", "Favorite_Root"), "Favorite_Root");
    const std::uint8_t id[16] = {1, 0, 0, 0, 0xff, 0xee, 0xdd, 0xcc, 0, 0, 0, 0x80, 9, 8, 7, 6};
    EXPECT_EQ(sql_tablenameFromUUID(id), "StampList_00000001_ccddeeff_80000000_06070809");
    EXPECT_EQ(sql_createUUIDString("").size(), 32u);
}

TEST_F(StampDatabaseTest, AFileLeftInWalModeIsTurnedBackToTheRollbackJournal) {
    const std::string file = (root.path() / "wal.db").string();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE t (x);", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    sqlite3* opened = nullptr;
    ASSERT_EQ(sql_open(file, &opened), SQLITE_OK);
    {
        db::Statement mode(opened, "PRAGMA journal_mode");
        EXPECT_EQ(mode.step(), SQLITE_ROW);
        EXPECT_EQ(mode.text(0), "delete");
    }
    EXPECT_TRUE(sql_hasTable(opened, {}, "dbq7n_stamp"));
    sql_close(opened);
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
}

TEST_F(StampDatabaseTest, ANewFileIsTheFirstFormatAndTheUpgradeAddsTheCandidacyColumnsOnce) {
    EXPECT_EQ(single("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(single("PRAGMA synchronous"), "2");
    EXPECT_EQ(column("PRAGMA table_info(dbq7n_stamp)").size(), 11u);
    EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'dbq7n_stamp'"),
              stored(db::fill(db::kCreateStampTable11, {"", "dbq7n_stamp"}), "dbq7n_stamp"));
    EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'dbq7n_stamp_idx'"),
              stored(db::fill(db::kCreateStampIndex11, {"dbq7n_stamp", "dbq7n_stamp"}), "dbq7n_stamp_idx"));
    EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'dbq7n_password'"),
              db::kCreatePasswordTable);
    std::int32_t hash = 0, version = 0;
    EXPECT_EQ(sql_passwordHash(db, hash), SQLITE_OK);
    EXPECT_EQ(hash, sql_hashOfPassword(""));
    EXPECT_EQ(hash, std::int32_t(2166136261u));
    EXPECT_FALSE(sql_hasTable(db, {}, "dbq7n_version"));
    EXPECT_EQ(sql_getDBVersion(db, version), SQLITE_OK);
    EXPECT_EQ(version, 0x10000);

    upgrade();
    EXPECT_EQ(column("PRAGMA table_info(dbq7n_stamp)").size(), 14u);
    EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'dbq7n_stamp_idx'"),
              stored(db::fill(db::kCreateStampIndex14, {"dbq7n_stamp", "dbq7n_stamp"}), "dbq7n_stamp_idx"));
    EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'dbq7n_version'"), db::kCreateVersionTable);
    EXPECT_EQ(sql_getDBVersion(db, version), SQLITE_OK);
    EXPECT_EQ(version, 65792);
    sql_addCandidacyTable(db);
    EXPECT_EQ(column("PRAGMA table_info(dbq7n_stamp)").size(), 14u);
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");

    // Work tables of both layouts, temporary ones counted by the table test.
    ASSERT_EQ(sql_create_stamptable(db, "DBUpdateStampTable", true, db::kFormatCandidacy), SQLITE_OK);
    EXPECT_TRUE(sql_hasTable(db, {}, "DBUpdateStampTable"));
    EXPECT_EQ(
        single("SELECT sql FROM sqlite_temp_master WHERE name = 'DBUpdateStampTable'"),
        stored(db::fill(db::kCreateStampTable14, {"TEMP", "DBUpdateStampTable"}), "DBUpdateStampTable"));
    ASSERT_EQ(sql_create_clientStatusTable(db, "statusIDTable", true), SQLITE_OK);
    EXPECT_EQ(single("SELECT sql FROM sqlite_temp_master WHERE name = 'statusIDTable'"),
              stored(db::fill(db::kCreateStatusTable, {"TEMP", "statusIDTable"}), "statusIDTable"));
}

TEST_F(StampDatabaseTest, APasswordIsKeptAsTheHashOfItsText) {
    ASSERT_EQ(sql_setPasswordHash(db, sql_hashOfPassword("línea 3")), SQLITE_OK);
    std::int32_t hash = 0;
    EXPECT_EQ(sql_passwordHash(db, hash), SQLITE_OK);
    EXPECT_EQ(hash, sql_hashOfPassword("línea 3"));
    EXPECT_NE(hash, sql_hashOfPassword("linea 3"));
    run("DELETE FROM dbq7n_password");
    EXPECT_EQ(sql_passwordHash(db, hash), SQLITE_DONE);
    EXPECT_EQ(hash, -1);
}

// Full and digest reads of a stored record, in both layouts.
TEST_F(StampDatabaseTest, RecordsReadBackInFullAndAsDigests) {
    struct Case {
        const char* what;
        bool upgraded, withCandidacy, digest, withImage;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"full, first format",
         false,
         false,
         false,
         false,
         {"M_Day", "OBJS", "comment", "compName", "fileName", "minImage", "pack_uuids", "stampName", "uuid"}},
        {"full, wide, NULL candidacy",
         true,
         false,
         false,
         false,
         {"M_Day", "OBJS", "candidacy", "candidacy_height", "candidacy_width", "comment", "compName",
          "fileName", "minImage", "pack_uuids", "stampName", "uuid"}},
        {"digest", true, true, true, false, {"M_Day", "stampName", "uuid"}},
        {"digest with pictures",
         true,
         true,
         true,
         true,
         {"M_Day", "candidacy", "candidacy_height", "candidacy_width", "minImage", "stampName", "uuid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM dbq7n_stamp");
        if (c.upgraded && column("PRAGMA table_info(dbq7n_stamp)").size() == 11) upgrade();
        Dict written = maker.make(3, c.withCandidacy);
        const Dict original = written;
        store(Array{Value(written)}, c.upgraded ? db::kFormatCandidacy : db::kFormatFirst);
        Array read;
        const std::string columns =
            c.digest ? (c.withImage ? "uuid,stampName,M_Day,minImage,width,height,candidacy"
                                    : "uuid,stampName,M_Day")
                     : "*";
        EXPECT_EQ(
            sql_pickup_stamps(db, "SELECT " + columns + " FROM dbq7n_stamp", &read, c.digest, c.withImage),
            SQLITE_DONE);
        ASSERT_EQ(read.size(), 1u);
        const Dict& r = *read[0].dict();
        std::vector<std::string> keys;
        for (const auto& [k, v] : r) keys.push_back(k);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(r.at("uuid"), original.at("uuid"));
        EXPECT_EQ(r.at("M_Day"), original.at("M_Day"));
        if (!c.digest) {
            EXPECT_EQ(r.at("OBJS"), original.at("OBJS"));
            EXPECT_EQ(r.at("pack_uuids"), Value(Array{}));
            // The picture is stored as TIFF and decodes to the thumbnail's size.
            const auto& tiff = r.at("minImage").data()->bytes;
            ASSERT_GE(tiff.size(), 4u);
            EXPECT_TRUE((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'));
        }
        if (c.upgraded && !c.withCandidacy && !c.digest) {
            EXPECT_EQ(*r.at("candidacy_width").number(), 0);
            EXPECT_EQ(*r.at("candidacy_height").number(), 0);
            EXPECT_TRUE(r.at("candidacy").data()->bytes.empty());
            EXPECT_EQ(single("SELECT typeof(width) || typeof(candidacy) FROM dbq7n_stamp"), "nullnull");
        }
        if (c.withImage) {
            EXPECT_EQ(r.at("candidacy"), original.at("candidacy"));
        }
    }
}

TEST_F(StampDatabaseTest, WritingKeepsWholeSecondsFreshUuidsAndTheTableAsItWasOnAFailure) {
    Dict a = maker.make(1), b = maker.make(2);
    a["M_Day"] = Value(plist::Date{1'300'000'000.75 - db::kUnixTo2001});
    b["uuid"] = Value("");
    Array batch{Value(a), Value(b)};
    ASSERT_EQ(sql_insert_DictStamps(db, db::kStampTable, batch, false, db::kFormatFirst), SQLITE_DONE);
    // The written records lose their picture and dictionary; the empty uuid stays empty.
    EXPECT_FALSE(batch[0].dict()->count("OBJS"));
    EXPECT_FALSE(batch[0].dict()->count("minImage"));
    EXPECT_EQ(db::uuidOfRecord(*batch[1].dict()), "");
    EXPECT_EQ(single("SELECT M_Day FROM dbq7n_stamp WHERE stampName = 'C2'"), "1300000000");
    EXPECT_EQ(single("SELECT typeof(M_Day) FROM dbq7n_stamp WHERE stampName = 'C2'"), "integer");
    const std::string fresh = single("SELECT uuid FROM dbq7n_stamp WHERE stampName = 'R3'");
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(fresh.find_first_not_of("0123456789abcdef"), std::string::npos);
    Array read;
    sql_pickup_stamps(db, "SELECT uuid,stampName,M_Day FROM dbq7n_stamp WHERE stampName = 'C2'", &read, true,
                      false);
    EXPECT_EQ(unixOfDate(*read.at(0).dict()->at("M_Day").date()), 1'300'000'000);

    // A stamp already stored, written again without update: the constraint code, and the stamp
    // written before it in the same batch is gone with the batch.
    Array again{Value(maker.make(7)), Value(a)};
    EXPECT_EQ(sql_insert_DictStamps(db, db::kStampTable, again, false, db::kFormatFirst), SQLITE_ERROR);
    EXPECT_EQ(count("dbq7n_stamp"), 2);
    // With update the row is replaced.
    Dict renamed = a;
    renamed["stampName"] = Value("C2'50%");
    Array update{Value(renamed)};
    EXPECT_EQ(sql_insert_DictStamps(db, db::kStampTable, update, true, db::kFormatFirst), SQLITE_DONE);
    EXPECT_EQ(count("dbq7n_stamp"), 2);
    EXPECT_EQ(single("SELECT stampName FROM dbq7n_stamp WHERE uuid = '" + db::uuidOfRecord(a) + "'"),
              "C2'50%");
}

TEST_F(StampDatabaseTest, AnUnreadablePictureIsStoredEmpty) {
    Dict a = maker.make(1);
    a["minImage"] = Value(Data{{'n', 'o', 't', ' ', 'p', 'n', 'g'}});
    store(Array{Value(a)});
    EXPECT_EQ(single("SELECT length(minImage) || typeof(minImage) FROM dbq7n_stamp"), "0blob");
    EXPECT_TRUE(logged("[DB] sql_insert_DictStamp_step:minImage exception stamp = C2"));
}

TEST_F(StampDatabaseTest, StampsAreReadByUuidAndTextsAreChangedByUuid) {
    Array records = maker.batch(0, 3);
    const Array keep = records;
    store(records);
    Array uuids{keep[2].dict()->at("uuid"), Value("ffffffffffffffffffffffffffffffff"),
                keep[0].dict()->at("uuid")};
    Array read;
    EXPECT_EQ(sql_pickupstamps_fromArray(db, db::kStampTable, uuids, &read, true), SQLITE_OK);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].dict()->at("stampName"), keep[2].dict()->at("stampName"));
    EXPECT_EQ(read[0].dict()->size(), 3u);
    EXPECT_EQ(sql_pickupstamps_fromDigestArray(db, db::kStampTable, read), SQLITE_OK);
    EXPECT_EQ(read[1].dict()->at("OBJS"), keep[0].dict()->at("OBJS"));

    const std::string uuid = db::uuidOfRecord(*keep[1].dict());
    EXPECT_EQ(sql_modifyText(db, db::kStampTable, uuid, "comment", "it's 100% new"), SQLITE_DONE);
    EXPECT_EQ(single("SELECT comment FROM dbq7n_stamp WHERE uuid = '" + uuid + "'"), "it's 100% new");
    // A column or table that is not of the stamp layout is refused before SQLite sees it.
    EXPECT_EQ(sql_modifyText(db, db::kStampTable, uuid, "comment = 'x', stampName", "y"), SQLITE_ERROR);
    EXPECT_EQ(sql_modifyText(db, "dbq7n_stamp; DROP TABLE dbq7n_stamp", uuid, "comment", "y"), SQLITE_ERROR);
    EXPECT_EQ(count("dbq7n_stamp"), 3);
}

} // namespace
} // namespace q7n::test
