// Categories, browsing and search, the comparison with a program's stamps, duplicates and packs.
#include <gtest/gtest.h>

#include "database/tests/stamp_database_fixture.h"
#include "files/stamp_identity.h"
#include "platform/system/keyed_archive.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Dict;
using plist::Value;

// A value that is not a string becomes "?", so a wrong element shows up as a mismatch in the
// comparison instead of dereferencing a null pointer.
std::vector<std::string> texts(const Array& a) {
    std::vector<std::string> out;
    for (const auto& v : a) out.push_back(v.string() ? *v.string() : "?");
    return out;
}

// The record comes in by value, so the caller's copy keeps its name. The other fields, the uuid
// among them, stay as they were, which lets a test change the name alone.
Dict named(Dict r, const char* name) {
    r["stampName"] = Value(name);
    return r;
}

TEST_F(StampDatabaseTest, CategoriesKeepTitlesWithQuotesAndDropOnlyTablesTheyRemoved) {
    const Array stamps = maker.batch(0, 3);
    store(stamps);
    const std::string table = category("Line 3's parts", Array{stamps[0], stamps[1]});
    long added = 0;
    // Stamp 1 is already in the category and stamp 2 is not, so the append must skip one and
    // report one row as added.
    Array more{stamps[1].dict()->at("uuid"), stamps[2].dict()->at("uuid")};
    EXPECT_EQ(sql_appendUUIDArray(db, db::kIndexSchema, table, more, added), SQLITE_DONE);
    EXPECT_EQ(added, 1);
    const Array favorites = sql_get_favorite(db, "IndexDB.Favorite_Root");
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(*favorites[0].dict()->at("table_title").string(), "Line 3's parts");
    EXPECT_EQ(sql_rename_favorite(db, "IndexDB.Favorite_Root", table, "O'Neil 100%"), SQLITE_DONE);
    EXPECT_EQ(*sql_get_favorite(db, "IndexDB.Favorite_Root")[0].dict()->at("table_title").string(),
              "O'Neil 100%");

    // A name not in the list removes nothing and drops nothing.
    const std::uint8_t other[16] = {9};
    const std::string stray = sql_tablenameFromUUID(other);
    ASSERT_EQ(sql_createStampListTable(db, db::kIndexSchema, stray), SQLITE_OK);
    // The result is SQLITE_OK here as well as for the listed category below, so the return code
    // does not tell whether something was removed. The table itself has to be looked up.
    EXPECT_EQ(sql_remove_favorite(db, "IndexDB.Favorite_Root", db::kIndexSchema, stray), SQLITE_OK);
    EXPECT_TRUE(sql_hasTable(db, db::kIndexSchema, stray));
    EXPECT_EQ(sql_remove_favorite(db, "IndexDB.Favorite_Root", db::kIndexSchema, table), SQLITE_OK);
    EXPECT_FALSE(sql_hasTable(db, db::kIndexSchema, table));
    EXPECT_TRUE(sql_get_favorite(db, "IndexDB.Favorite_Root").empty());
}

TEST_F(StampDatabaseTest, BrowsingSortsSearchesAndFindsUnusedStamps) {
    Array stamps{Value(named(maker.make(0), "r1")),  Value(named(maker.make(1), "R10")),
                 Value(named(maker.make(2), "C1")),  Value(named(maker.make(3), "R1'b")),
                 Value(named(maker.make(4), "R_1")), Value(named(maker.make(5), "50%R"))};
    const Array keep = stamps;
    store(stamps);
    // The expected results are written as positions in keep and turned into uuids here.
    auto uuidOf = [&](std::size_t i) { return db::uuidOfRecord(*keep[i].dict()); };
    ASSERT_EQ(sql_makeAllUUIDTable(db), SQLITE_OK);
    struct Case {
        const char* search;
        const char* key;
        bool ascend;
        std::vector<std::size_t> want;
    };
    // The last row shows the plain byte order of the names: "50%R", "C1", "R1'b", "R10", "R_1",
    // "r1". A search matches anywhere in the name, so "R1" finds "r1", "R10" and "R1'b" but not
    // "R_1", where another character stands between the two.
    const std::vector<Case> cases = {
        {"R1", "", true, {0, 1, 3}},           // table order, ASCII case ignored
        {"R1", "stampName", false, {0, 1, 3}}, // "r1" sorts after the capitals, "'" before "0"
        {"'", "", true, {3}},                  // a quote is a plain character
        {"_", "", true, {4}},                  // so are the pattern characters
        {"%", "", true, {5}},
        {"", "stampName", true, {5, 2, 3, 1, 4, 0}},
    };
    for (const Case& c : cases) {
        // The expectations below let the loop go on after a failure, so the trace has to say which
        // search and key it belongs to.
        SCOPED_TRACE(std::string(c.search) + " / " + c.key);
        Array got;
        Array wanted;
        for (std::size_t i : c.want) wanted.emplace_back(uuidOf(i));
        // The -1 stands for no restriction by kind: with an empty search all six stamps come back.
        EXPECT_EQ(sql_makeSortedUUIDArray(db, db::kStampTable, c.key, c.search, -1, c.ascend, &got),
                  SQLITE_DONE);
        EXPECT_EQ(texts(got), texts(wanted));
    }
    // Keys and kinds that are no column of the stamp table are refused.
    Array none;
    // SQLite can bind values but not column names, so a sort key cannot be passed the way a search
    // text can. A key that is not a known column has to end in an error before it becomes part of
    // a statement.
    EXPECT_EQ(sql_makeSortedUUIDArray(db, db::kStampTable, "stampName; DROP TABLE x", "", -1, true, &none),
              SQLITE_ERROR);
    // No stamp here was made with kind 14, the one the later tests use for packs. An unmatched
    // kind is a success with an empty result, not an error.
    EXPECT_EQ(sql_makeSortedUUIDArray(db, db::kStampTable, "", "", 14, true, &none), SQLITE_DONE);
    EXPECT_TRUE(none.empty());

    // category() derives the table name from the title's length, so categories within one test
    // need titles of different lengths: "Chips" gives 5 and "Second" further down gives 6.
    const std::string table = category("Chips", Array{keep[0], keep[2]});
    Array inCategory;
    EXPECT_EQ(sql_makeSortedUUIDArrayWithFavoriteTable(db, table, "stampName", "1", true, &inCategory),
              SQLITE_DONE);
    // Both members contain "1", and "C1" sorts before "r1", so the order is the reverse of the one
    // they were added in.
    EXPECT_EQ(texts(inCategory), (std::vector<std::string>{uuidOf(2), uuidOf(0)}));
    Array unused;
    EXPECT_EQ(sql_makeSortedUnusedUUIDArray(db, sql_get_favorite(db, "IndexDB.Favorite_Root"), "", "R", true,
                                            &unused),
              SQLITE_DONE);
    // Stamps 0 and 2 are in "Chips" and drop out. The other four all have an "R" in their names,
    // "50%R" at its end, and come in table order.
    EXPECT_EQ(texts(unused), (std::vector<std::string>{uuidOf(1), uuidOf(3), uuidOf(4), uuidOf(5)}));
    // Without categories every stamp is unused.
    Array all;
    EXPECT_EQ(sql_makeSortedUnusedUUIDArray(db, Array{}, "", "", true, &all), SQLITE_DONE);
    EXPECT_EQ(all.size(), 6u);

    Array records;
    EXPECT_EQ(sql_makeSortedStampArray(db, table, "", "", "", true, &records, true), SQLITE_DONE);
    EXPECT_EQ(records.size(), 2u);
    // With a temporary copy of the category's rows, each stamp comes from both.
    ASSERT_EQ(sql_createTempTable(db, table, "DBUpdateStampTable"), SQLITE_OK);
    Array both;
    EXPECT_EQ(sql_makeSortedStampArray(db, table, "DBUpdateStampTable", "stampName", "1", true, &both, true),
              SQLITE_DONE);
    // "r1" and "C1" both match "1" and are each listed twice, 2 + 2 = 4. Unlike the union below,
    // this call does not fold repeated stamps.
    EXPECT_EQ(both.size(), 4u);
    // The union of two lists holds each uuid once.
    const std::string second = category("Second", Array{keep[2], keep[3]});
    Array joined;
    EXPECT_EQ(sql_makeUUIDArrayFromTableArray(db, Array{Value(table), Value(second)}, &joined), SQLITE_DONE);
    // The lists hold stamps 0 and 2, and stamps 2 and 3. Stamp 2 is shared, which leaves three.
    EXPECT_EQ(joined.size(), 3u);
    EXPECT_EQ(sql_uuidFromStampName(db, table, "C1"), uuidOf(2));
    // "R10" exists in the stamp table but not in this category, and the lookup is confined to the
    // category.
    EXPECT_FALSE(sql_uuidFromStampName(db, table, "R10"));
    // An unknown uuid yields an empty name in its place rather than being left out, so the names
    // stay lined up with the uuids passed in.
    EXPECT_EQ(texts(sql_StampNameArrayFromuuidArray(db, Array{Value(uuidOf(3)), Value("x")})),
              (std::vector<std::string>{"R1'b", ""}));

    // The column is written directly in Unix seconds, while plist::Date counts from 2001, which is
    // why the check below converts with unixOfDate. These two stamps are the whole category, so
    // its latest date is 200.
    run("UPDATE dbq7n_stamp SET M_Day = 100 WHERE uuid = '" + uuidOf(0) + "'");
    run("UPDATE dbq7n_stamp SET M_Day = 200 WHERE uuid = '" + uuidOf(2) + "'");
    std::optional<plist::Date> latest;
    EXPECT_EQ(sql_LatestStampDate(db, table, latest), SQLITE_OK);
    ASSERT_TRUE(latest);
    EXPECT_EQ(unixOfDate(*latest), 200);
}

// One program record per situation against a category; the status each gets.
TEST_F(StampDatabaseTest, TheComparisonGivesOneStatusPerSituation) {
    Array dbStamps;
    for (int i = 0; i < 9; ++i) dbStamps.emplace_back(maker.make(i * 8)); // all rectangle stamps "R…"
    const Array keep = dbStamps;
    // A pack in the database whose member is only there.
    Dict pack = maker.make(100, false, 14);
    // The member is stamp 8, which no program record below uses, so the comparison can meet it
    // only on the database side.
    pack["pack_uuids"] = Value(Array{keep[8].dict()->at("uuid")});
    dbStamps.push_back(Value(pack));
    store(dbStamps);
    Array inCategory = keep;
    inCategory.push_back(Value(pack));
    const std::string table = category("Main board", inCategory);

    auto program = [&](std::size_t i) { return *keep[i].dict(); };
    // Moves the modification date and leaves uuid and name alone, so that a date difference is the
    // single change. The record must already have M_Day as a date, since it is dereferenced
    // unchecked.
    auto shifted = [&](Dict r, double seconds) {
        r["M_Day"] = Value(plist::Date{r.at("M_Day").date()->secondsSince2001 + seconds});
        return r;
    };
    Dict newer = shifted(program(0), 60), older = shifted(program(1), -60), equal = program(2);
    // Uuid of stamp 3 under a name the category does not have. The comparison treats this as a new
    // stamp and gives the record a new uuid, while the old row counts as matched.
    Dict renamed = named(program(3), "R3-renamed");
    Dict byName = named(program(4), program(5).at("stampName").string()->c_str()); // uuid of 4, name of 5
    // The date of stamp 5 is the starting point because the record is matched with stamp 5 by
    // name. Adding 120 seconds then makes it newer than that row, whatever date stamp 4 has.
    byName["M_Day"] = program(5).at("M_Day");
    byName = shifted(byName, 120);
    Dict noSyncListed = program(6);
    noSyncListed["noSync"] = Value(true);
    Dict noSyncNew = maker.make(500);
    noSyncNew["noSync"] = Value(true);
    // Uuid of stamp 7 with another name, the same situation as the renamed record, yet kind 6 ends
    // with status 0 under its old uuid.
    Dict kind6 = program(7);
    kind6["OBJS"] = Value(Dict{{"objType", Value(6)}});
    kind6["stampName"] = Value("other");
    Dict fresh = maker.make(600);
    Array records{Value(newer),        Value(older),     Value(equal), Value(renamed), Value(byName),
                  Value(noSyncListed), Value(noSyncNew), Value(kind6), Value(fresh)};

    struct Case {
        const char* what;
        std::string uuid;
        int status;
    };
    // The call also changes the uuids inside records, so the case table has to be built after it:
    // the renamed stamp's new uuid is read from records[3], and the order of the array matters.
    // With false as the last argument, stamps found only in the database are listed too.
    ASSERT_EQ(sql_createComparedTable(db, table, &records, "statusIDTable", false), SQLITE_OK);
    const std::vector<Case> cases = {
        {"same uuid, program newer", db::uuidOfRecord(program(0)), 2},
        {"same uuid, database newer", db::uuidOfRecord(program(1)), 4},
        {"same uuid and time", db::uuidOfRecord(program(2)), 0},
        {"renamed: a new uuid", db::uuidOfRecord(*records[3].dict()), 1},
        {"renamed: its old row matched", db::uuidOfRecord(program(3)), 0},
        {"name of another category stamp: that stamp's uuid", db::uuidOfRecord(program(5)), 2},
        {"noSync, uuid in the category", db::uuidOfRecord(program(6)), 5},
        {"noSync, new", db::uuidOfRecord(noSyncNew), 5},
        {"kind 6", db::uuidOfRecord(program(7)), 0},
        {"only in the program", db::uuidOfRecord(fresh), 1},
        {"only in the database", db::uuidOfRecord(program(8)), 3},
        {"the pack, only in the database", db::uuidOfRecord(pack), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so a lookup that leaves the variable untouched fails the check.
        int status = -1;
        sql_pickupStatus(db, c.uuid, status);
        EXPECT_EQ(status, c.status);
    }
    // The two ways the comparison rewrites a program record: a renamed one gets a uuid of its own,
    // and one matched by name takes over the uuid of the stamp it matched.
    EXPECT_NE(db::uuidOfRecord(*records[3].dict()), db::uuidOfRecord(program(3)));
    EXPECT_EQ(db::uuidOfRecord(*records[4].dict()), db::uuidOfRecord(program(5)));
    // Pairs of status and row count: 1 is the renamed and the fresh stamp, 2 the newer one and the
    // one matched by name, 3 stamp 8 and the pack, 4 the older one, 5 the two noSync records.
    const std::vector<std::pair<int, long>> counts = {{1, 2}, {2, 2}, {3, 2}, {4, 1}, {5, 2}, {6, 0}};
    for (auto [status, n] : counts) EXPECT_EQ(sql_statusTableCount(db, status), n) << status;
    // Nine program records went in and six rows wait here, so a record does not get a waiting copy
    // in every situation.
    EXPECT_EQ(count("DBUpdateStampTable"), 6);

    // Only existing stamps: the database-only stamps are left out, the pack's member comes in.
    Array again{Value(maker.make(700)), Value(shifted(pack, -10))};
    // The same status table name is used again, and the results of the first comparison must not
    // linger in it.
    ASSERT_EQ(sql_createComparedTable(db, table, &again, "statusIDTable", true), SQLITE_OK);
    int status = -1;
    sql_pickupStatus(db, db::uuidOfRecord(program(8)), status);
    EXPECT_EQ(status, 3);
    // Stamps 0 to 7 are in the category but not in the program, and would have status 3 if the
    // last argument were false. Just stamp 8 is left, brought in by the pack.
    EXPECT_EQ(sql_statusTableCount(db, 3), 1);
}

TEST_F(StampDatabaseTest, WritingTheComparisonReplacesExactlyTheProgramStampsOnce) {
    Array dbStamps = maker.batch(0, 3);
    const Array keep = dbStamps;
    store(dbStamps);
    const std::string table = category("Board", keep);
    Dict newer = *keep[0].dict();
    newer["M_Day"] = Value(plist::Date{newer.at("M_Day").date()->secondsSince2001 + 10});
    newer["comment"] = Value("edited");
    // One record for each kind of write: stamp 0 is ten seconds newer and replaces its row, and
    // stamp 9 is not in the database and is inserted.
    Array records{Value(newer), Value(maker.make(9))};
    ASSERT_EQ(sql_createComparedTable(db, table, &records, "statusIDTable", false), SQLITE_OK);
    Array written;
    // The status table and the waiting copies outlive this call, and the category update and the
    // repeated runs below work from them.
    EXPECT_EQ(sql_DBupdateFromStatusTbl(db, &written), SQLITE_DONE);
    EXPECT_EQ(written.size(), 2u);
    // Three stamps, one replaced and one inserted, make four. A replacement that kept the old row
    // would give five.
    EXPECT_EQ(count("dbq7n_stamp"), 4);
    EXPECT_EQ(single("SELECT comment FROM dbq7n_stamp WHERE uuid = '" + db::uuidOfRecord(newer) + "'"),
              "edited");
    EXPECT_EQ(sql_updateStampListFromStatusTbl(db, table), SQLITE_OK);
    // The edited stamp is already listed and must not be listed again, so only the new one is
    // added: 3 + 1 = 4.
    EXPECT_EQ(count(table), 4);
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    // A second run finds the rows it wrote and writes them again unchanged.
    EXPECT_EQ(sql_DBupdateFromStatusTbl(db, nullptr), SQLITE_DONE);
    EXPECT_EQ(count("dbq7n_stamp"), 4);
    // A waiting copy that is gone fails the batch: no stamp is deleted without its replacement.
    run("DELETE FROM DBUpdateStampTable WHERE uuid = '" + db::uuidOfRecord(newer) + "'");
    // The status row still asks for the replacement, but its copy is missing. The count has to
    // stay at 4; it would be 3 if the old row had been deleted before the failure.
    EXPECT_NE(sql_DBupdateFromStatusTbl(db, nullptr), SQLITE_DONE);
    EXPECT_EQ(count("dbq7n_stamp"), 4);
}

TEST_F(StampDatabaseTest, DuplicateNamesAndBrokenPacksAreFound) {
    Array stamps{Value(named(maker.make(0), "C1")), Value(named(maker.make(1), "C1")),
                 Value(named(maker.make(2), "C2")), Value(named(maker.make(3), "R5")),
                 Value(named(maker.make(4), "R6"))};
    const Array keep = stamps;
    Dict pack = maker.make(10, false, 14);
    pack["pack_uuids"] = Value(Array{keep[3].dict()->at("uuid"), keep[4].dict()->at("uuid")});
    Dict broken = maker.make(11, false, 14);
    broken["pack_uuids"] = Value(Array{Value("0123456789abcdef0123456789abcdef")});
    Dict twoMissing = maker.make(12, false, 14);
    twoMissing["pack_uuids"] =
        Value(Array{Value("0123456789abcdef0123456789abcde0"), Value("0123456789abcdef0123456789abcde1")});
    // The packs are added after keep was copied, so keep holds just the five plain stamps at
    // positions 0 to 4.
    stamps.insert(stamps.end(), {Value(pack), Value(broken), Value(twoMissing)});
    store(stamps);
    Array firstThree{keep[0].dict()->at("uuid"), keep[1].dict()->at("uuid"), keep[2].dict()->at("uuid")};
    // Two stamps share "C1", but the name is reported once. "C2" occurs a single time and is left
    // out.
    EXPECT_EQ(texts(sql_makeDupStampNameArray(db, firstThree)), (std::vector<std::string>{"C1"}));
    // The call above must not leave a table of this name behind, in the way of a later call.
    EXPECT_FALSE(sql_hasTable(db, {}, "makedupstamptemptable"));
    std::string name;
    EXPECT_EQ(sql_checkNameDuplicate(db, firstThree, &name), 1);
    EXPECT_EQ(name, "C1");

    const std::string table = category("Packs", Array{Value(pack)});
    // This stamp has a uuid of its own and shares just the name "R5" with stamp 3. The category
    // lists the pack and not its members, so the match has to go through the pack's contents.
    Array program{Value(named(maker.make(20), "R5"))};
    const Array dups = sql_foundDupStampsInPacks(db, table, program);
    ASSERT_EQ(dups.size(), 1u);
    EXPECT_EQ(dups[0].dict()->at("dupPackName"), pack.at("stampName"));
    // The uuid reported is that of the member in the database, not the one of the program's stamp.
    EXPECT_EQ(dups[0].dict()->at("dupuuid"), keep[3].dict()->at("uuid"));

    const Array bad = sql_validatePack(db, Array{pack.at("uuid"), broken.at("uuid"), twoMissing.at("uuid")});
    EXPECT_EQ(texts(bad), (std::vector<std::string>{db::uuidOfRecord(broken)}));

    Array longer;
    // Forty uuids are packed before the short list, so that leftovers of a longer result would
    // show in the shorter one.
    for (int i = 0; i < 40; ++i) longer.emplace_back(newUuidText());
    (void)sql_makePackuuidStr(longer);
    const Array few{Value(newUuidText()), Value(newUuidText())};
    const auto packed = sql_makePackuuidStr(few);
    // Each uuid takes 16 bytes, so two fill positions 0 to 31 and the terminator stands at 32.
    EXPECT_EQ(packed[32], '\0');
    // The unpacking gets a bare pointer without a length and has to find the end from the data, so
    // a missing terminator would make it read on past the second uuid.
    EXPECT_EQ(sql_makePackuuidArray(packed.data()), few);
    // The long list must also come back complete and in the same order; the array comparison
    // checks both.
    EXPECT_EQ(sql_makePackuuidArray(sql_makePackuuidStr(longer).data()), longer);
}

} // namespace
} // namespace q7n::test
