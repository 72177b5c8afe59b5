// The stamp database client: its preferences and the merge of the managed list, the alert table,
// the access object's error numbers on a real package (also against a second process), and the
// panel's controller without a window: open counting, buttons, sort, search and the click cover.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

#include "database/client_panel_port.h"
#include "database/sql_func.h"
#include "database/tests/stamp_client_fixture.h"
#include "database/tests/stamp_writer_process.h"
#include "platform/resources/resources.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using db::DBPreference;
using plist::Array;
using plist::Dict;
using plist::Value;

// Drives the stamp client at three levels: the preference object on local and managed files, the
// access object on a real package, and the panel's controller without a window. A test usually
// writes preferences through the fixture's helpers and then opens a controller, which finds its
// database through them. Alerts land in the fixture's shown list instead of a dialog, and tests
// that count them clear the list between steps. Some state is global to the process, such as the
// recorded error, the worker flag and the shared controller, so a test that changes it sets it
// back before going on.
std::vector<std::string> titlesOf(const Array& entries) {
    std::vector<std::string> out;
    for (const Value& e : entries) out.push_back(db::textOfRecord(*e.dict(), "fileTitle"));
    return out;
}

// ---- preferences

TEST_F(StampClientTest, TheManagedListReplacesTheLocalOneKeepingTheLocalChoicesButNotTheRememberedPassword) {
    // A stands only in the managed list, C only in the local one and B in both, so the result
    // shows each case: A is added, C is dropped, and B takes the server's path while keeping local
    // choices.
    Dict b = entry("B", "/old/place/B");
    b["passwordRetain"] = Value(true);
    b["passwordOpened"] = Value(true);
    b["compareExistOnly"] = Value(true);
    b["selectedFavoriteTitle"] = Value("Chips");
    writePreference(Dict{{"managedPrefURL", Value(managedURL())},
                         {"selectedFileTitle", Value("B")},
                         {"dbFileArray", Value(Array{Value(b), Value(entry("C", "/local/C"))})}});
    writeManaged(Array{Value(entry("A", "A Stamps")), Value(entry("B", "Packages/B Stamps"))});

    DBPreference pref;
    ASSERT_TRUE(pref.readManagedPrefFile());
    const Array merged = *pref.DBFileArray();
    EXPECT_EQ(titlesOf(merged), (std::vector<std::string>{"A", "B"}));
    const Dict& mergedB = *merged[1].dict();
    EXPECT_EQ(mergedB.count("passwordRetain"), 0u);
    EXPECT_TRUE(mergedB.at("compareExistOnly") == Value(true));
    EXPECT_EQ(db::textOfRecord(mergedB, "selectedFavoriteTitle"), "Chips");
    EXPECT_EQ(db::textOfRecord(mergedB, "filePath"), "Packages/B Stamps");
    // The server's relative path lies in the managed file's folder.
    EXPECT_EQ(*pref.selectedDBFile(), (serverFolder() / "Packages" / "B Stamps").string());
    EXPECT_EQ(*pref.currentDBFavorite(), "Chips");
    EXPECT_TRUE(pref.compareExistOnly());
    // Starts as true so that the check below proves passRetainOpened writes false into it and does
    // not merely leave it alone.
    bool retain = true;
    EXPECT_FALSE(pref.passRetainOpened(&retain));
    EXPECT_FALSE(retain);
    // The merge is a change: it reaches the file on the next write.
    EXPECT_TRUE(pref.writePreference());
    // A second object reads the file afresh, so this holds only if the merged list really reached
    // the disk.
    DBPreference again;
    EXPECT_EQ(titlesOf(*again.DBFileArray()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(StampClientTest, AManagedFileOfAnOldVersionIsNotMergedAndTheOpeningSaysSo) {
    writePreference(Dict{{"managedPrefURL", Value(managedURL())},
                         {"dbFileArray", Value(Array{Value(entry("Mine", package))})}});
    writeManaged(Array{Value(entry("Theirs", package))}, db::kDBPrefVersionRefused);
    DBPreference pref;
    // A refused file leaves the local list as it was. The false result alone does not say why
    // nothing was merged; managedPrefRefused gives the reason.
    EXPECT_FALSE(pref.readManagedPrefFile());
    EXPECT_TRUE(pref.managedPrefRefused());
    EXPECT_EQ(titlesOf(*pref.DBFileArray()), (std::vector<std::string>{"Mine"}));

    db::DBClientPanelController client;
    client.DBOpenClientPanel();
    ASSERT_FALSE(shown.empty());
    // Number 24 is kAlertMessage_DBManagerNeedUpdate. Only the first alert is compared, because no
    // title is selected here and the opening may go on to complain about that as well.
    EXPECT_EQ(shown.front().message, db::DBAlertMessageOf(24, nullptr, nullptr, nullptr).text);
}

TEST_F(StampClientTest, AMissingPreferenceFileIsWrittenOnlyAfterAChange) {
    const auto file = DBPreference::preferencePath();
    DBPreference pref;
    // A missing file gives an empty list, whereas a file that cannot be used gives no list at all,
    // as the next test shows. Callers have to keep the two apart.
    ASSERT_TRUE(pref.DBFileArray());
    EXPECT_TRUE(pref.DBFileArray()->empty());
    // Nothing selected: the per-database flags change nothing and mark nothing.
    pref.setPassRetain(true);
    pref.setCompareExistOnly(true);
    EXPECT_FALSE(pref.needUpdate());
    // True here means that nothing is left to write, not that a file was written: without a change
    // the call succeeds and creates nothing.
    EXPECT_TRUE(pref.writePreference());
    EXPECT_FALSE(std::filesystem::exists(file));

    pref.setShowStatusBar(false);
    EXPECT_TRUE(pref.needUpdate());
    EXPECT_TRUE(pref.writePreference());
    EXPECT_FALSE(pref.needUpdate());
    const auto written = plist::readFile(file);
    ASSERT_TRUE(written && written->dict());
    // Written as a plain number because this is the value that lies in the files on disk; a change
    // to it has to be noticed here.
    EXPECT_EQ(plist::numberIn(*written->dict(), "prefVersion"), 512);
    EXPECT_EQ(db::textOfRecord(*written->dict(), "dbFilePath"), "");
    EXPECT_TRUE(std::filesystem::is_directory(folders::mapPath("~/velkora_DB")));
    // A revert reads what was written.
    pref.setShowStatusBar(true);
    pref.revertPreference();
    EXPECT_FALSE(pref.showStatusBar());
}

TEST_F(StampClientTest, APreferenceFileThatIsNoDictionaryGivesNothingAndIsNeverOverwritten) {
    const auto file = DBPreference::preferencePath();
    std::filesystem::create_directories(file.parent_path());
    Dict good{{"selectedFileTitle", Value("Line 3")},
              {"dbFileArray", Value(Array{Value(entry("Line 3", package))})}};
    const std::vector<std::uint8_t> xml = plist::serialize(Value(good));
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // This one parses as a property list, so only the check that its root is a dictionary can turn
    // it away. The other two cases already fail as property lists.
    const std::vector<std::uint8_t> array = plist::serialize(Value(Array{Value(good)}));
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"truncated", std::vector<std::uint8_t>(xml.begin(), xml.begin() + std::ptrdiff_t(xml.size() / 2))},
        {"a picture", png},
        {"a list", array},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block closes the stream, so that all the bytes are in the file before the
            // preference object opens it.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        DBPreference pref;
        EXPECT_FALSE(pref.DBFileArray());
        EXPECT_FALSE(pref.selectedDBFile());
        // After a failed read the setters have no effect. Were one of them to mark a change,
        // writePreference would replace the user's file with a nearly empty one; as it is, the
        // bytes are compared and must be the same.
        pref.setShowStatusBar(false);
        pref.setDBFile("/elsewhere");
        EXPECT_FALSE(pref.needUpdate());
        EXPECT_TRUE(pref.writePreference());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> after((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        EXPECT_EQ(after, c.bytes);
    }
}

TEST_F(StampClientTest, TheServerIsRememberedFromTheMountTableAndConnectingChecksItIsStillMounted) {
    // The text has the form of the system's mount table, where \040 stands for a space in a
    // share's name. Both / and the Server folder contain the managed file, and the longer mount
    // point has to win. The volume name is the last part of that mount point, not the share's
    // name, while the user and the alternate address come from the mount options.
    const std::string table = "sysfs /sys sysfs rw 0 0\n"
                              "/dev/vda / ext4 rw,relatime 0 0\n"
                              "//fileserver/Stamp\\040Share " +
                              (root.path() / "Volumes" / "Server").string() +
                              " cifs rw,username=aoi,addr=10.0.0.5 0 0\n";
    const auto mounts = root.path() / "mounts";
    // The unnamed stream is closed at the end of the statement, so the table is complete before
    // anything reads it.
    std::ofstream(mounts) << table;
    writePreference(Dict{});
    DBPreference pref;
    // Set before the URL, so that the server is looked up in this table and not in another one.
    pref.setMountTablePath(mounts);
    pref.setManagedPrefURL(managedURL());
    const std::optional<Dict> server = pref.serverInfo();
    ASSERT_TRUE(server);
    EXPECT_EQ(db::textOfRecord(*server, "server"), "fileserver");
    EXPECT_EQ(db::textOfRecord(*server, "volume"), "Server");
    EXPECT_EQ(db::textOfRecord(*server, "user"), "aoi");
    EXPECT_TRUE(server->at("alternateAddresses") == Value(Array{Value("10.0.0.5")}));
    EXPECT_EQ(*pref.serverVolumeName(), "Server");
    EXPECT_TRUE(pref.connectManagedPrefServer());
    // Unmounted since: the client cannot mount it again.
    std::ofstream(mounts, std::ios::trunc) << "/dev/vda / ext4 rw 0 0\n";
    EXPECT_FALSE(pref.connectManagedPrefServer());
    // Nothing remembered: nothing to connect.
    DBPreference fresh;
    writePreference(Dict{});
    fresh.revertPreference();
    EXPECT_TRUE(fresh.connectManagedPrefServer());
}

// ---- alerts

TEST_F(StampClientTest, EveryAlertNumberNamesItsKeyAndStyleAndItsTextIsInTheStringsTable) {
    // In the order of the alert numbers, which start at 1: the key of alert n is keys[n - 1]. A
    // new alert needs its key at the end here and a higher bound in the loop below.
    const char* const keys[] = {"NoDB",
                                "kAlertMessage_NotFound",
                                "NoDBFound",
                                "passwordError",
                                "passwordBroken",
                                "NoCategory",
                                "dbBusy",
                                "dbLocked",
                                "kAlertMessage_InvalidDB_DupStamps",
                                "kAlertMessage_latestStampDateError",
                                "kAlertMessage_DoStampSync",
                                "kAlertMessage_StampSyncDone",
                                "kAlertMessage_DupStampInPack",
                                "kAlertMessage_dbLocked",
                                "kAlertMessage_dbLocked2",
                                "kAlertMessage_dbCopyError",
                                "kAlertMessage_FailureToLock",
                                "kAlertMessage_FailureToUpdateDB",
                                "kAlertMessage_FailureToCacheDB",
                                "kAlertMessage_DBInfoNotFound",
                                "kAlertMessage_CategoryNotFound",
                                "kAlertMessage_LatestDateEmpty",
                                "kAlertMessage_RemoteUpdated",
                                "kAlertMessage_DBManagerNeedUpdate",
                                "kAlertMessage_OutOfMemory",
                                "ReadLockMessage1",
                                "ReadLockMessage2"};
    for (long n = 1; n <= 27; ++n) {
        // Three recognisable parameters go into each alert. None of the texts uses the third, and
        // no %s may remain, which would mean a text with more places than the alert fills.
        const db::DBAlertMessage m = db::DBAlertMessageOf(n, "T1", "T2", "T3");
        EXPECT_EQ(m.key, keys[n - 1]) << n;
        EXPECT_EQ(m.style, n == 11 || n == 12 ? db::DBAlertStyle::Informational : db::DBAlertStyle::Critical)
            << n;
        EXPECT_TRUE(res::localizedString(m.key, "DBClient")) << m.key;
        EXPECT_EQ(m.text.find("%s"), std::string::npos) << m.key << ": a placeholder left unfilled";
        EXPECT_EQ(m.text.find("T3"), std::string::npos) << m.key;
    }
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    const std::string dup = db::DBAlertMessageOf(13, "R1005", "Pack7", nullptr).text;
    // The text of 13 has three places for two parameters: the stamp is named twice and the pack
    // once, with the stamp first. Parameters passed straight through in order would not fill it.
    EXPECT_EQ(count(dup, "R1005"), 2u);
    EXPECT_EQ(count(dup, "Pack7"), 1u);
    EXPECT_LT(dup.find("R1005"), dup.find("Pack7"));
    // Without a parameter the number in this text becomes 0, so the alert can still be shown when
    // nothing was recorded with it.
    EXPECT_NE(db::DBAlertMessageOf(19, nullptr, nullptr, nullptr).text.find("(0)"), std::string::npos);
    EXPECT_NE(db::DBAlertMessageOf(27, "host-2", "40", nullptr).text.find("40 seconds"), std::string::npos);
    // 0 and 28 lie just outside the table, and 4117 is what a SQLite failure without a message of
    // its own turns into. The text has to carry the number, since nothing else in it tells such
    // failures apart.
    for (long unknown : {0L, 28L, 4117L}) {
        const db::DBAlertMessage m = db::DBAlertMessageOf(unknown, "T1", nullptr, nullptr);
        EXPECT_EQ(m.key, "kAlertMessage_Unknown");
        EXPECT_NE(m.text.find(std::to_string(unknown)), std::string::npos) << m.text;
    }
}

TEST_F(StampClientTest, SQLiteResultsBecomeAlertsAndOnlyFailuresShowOne) {
    db::DBClientPanelController client;
    // Busy and locked have messages of their own, 7 and 8. Any other failure is 4096 plus the
    // SQLite code: SQLITE_ERROR is 1 and gives 4097, SQLITE_MISUSE is 21 and gives 4117. OK, ROW
    // and DONE are results of normal work and show nothing.
    const struct {
        int code;
        long alert; // 0: none
    } cases[] = {{SQLITE_OK, 0},     {SQLITE_ROW, 0},      {SQLITE_DONE, 0},     {SQLITE_BUSY, 7},
                 {SQLITE_LOCKED, 8}, {SQLITE_ERROR, 4097}, {SQLITE_MISUSE, 4117}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        shown.clear();
        EXPECT_EQ(client.alertDBError(c.code), c.alert != 0);
        ASSERT_EQ(shown.size(), c.alert != 0 ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(shown.front().message, db::DBAlertMessageOf(c.alert, nullptr, nullptr, nullptr).text);
        }
    }
    // The list is cleared at the start of a pass and not at its end, so it still holds the alert
    // of the last case, SQLITE_MISUSE.
    EXPECT_NE(shown.front().message.find("4117"), std::string::npos);
}

TEST_F(StampClientTest, SilentAndWhileTheLatestDateWorkerRunsAlertsAreOnlyRecorded) {
    db::DBClientPanelController client;
    client.setSilent(true);
    // Instead of being shown, the number and its texts go to the process-wide record, from which
    // they can be shown later. A null parameter is recorded as an empty text.
    client.showAlertMessage(14, "host-3", nullptr, nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(DB_CurrentErrorNo(), 14);
    EXPECT_STREQ(gDB_ErrorMessageParam1, "host-3");
    EXPECT_STREQ(gDB_ErrorMessageParam2, "");
    EXPECT_TRUE(logged("[DB] showAlertMessage(14):mSilentMode == YES"));

    client.setSilent(false);
    // Stands in for a running worker. It must be lowered again right after the call, or later
    // alerts would only be recorded as well.
    DBThread_DoCurrentCategoryLatestStampDate = true;
    client.showAlertMessage(15 | db::kDBAlertModal, "host-4", nullptr, nullptr);
    DBThread_DoCurrentCategoryLatestStampDate = false;
    EXPECT_TRUE(shown.empty());
    // The modal bit travels in the same number as the alert, and is taken off before the number is
    // recorded: 15, not 15 with the bit.
    EXPECT_EQ(DB_CurrentErrorNo(), 15);
    EXPECT_STREQ(gDB_ErrorMessageParam1, "host-4");

    // On a thread of its own an alert is never shown either.
    std::thread([&] { client.showAlertMessage(3, nullptr, nullptr, nullptr); }).join();
    // What holds an alert back is silent mode or the worker flag, not the thread it comes from.
    // With both off, alert 3 is shown once.
    EXPECT_EQ(shown.size(), 1u) << "a plain thread is no worker: the alert is the caller's";
    shown.clear();

    // The recorded alert is shown afterwards with its texts, application-modal even on the panel.
    hooks::Hooks<db::ClientPanelHooks>::Scoped panel;
    hooks::Hooks<db::ClientPanelHooks>::get().panelVisible = [] { return true; };
    // The record still holds 15 and host-4: alert 3, which was shown at once in between, did not
    // replace it.
    DB_ShowAlertMessage(DB_CurrentErrorNo());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().message, db::DBAlertMessageOf(15, "host-4", nullptr, nullptr).text);
    // DB_ShowAlertMessage works through the shared controller and not the local client, so the
    // modal state has to be read there.
    auto& shared = db::DBClientController::sharedController()->dbClientPanelController();
    EXPECT_TRUE(shared.lastAlertModal());
    // Without the modal bit, on the visible panel, it is the panel's own.
    shared.showAlertMessage(3, nullptr, nullptr, nullptr);
    EXPECT_FALSE(shared.lastAlertModal());
    shared.setAlertForceRunModal(true);
    shared.showAlertMessage(3, nullptr, nullptr, nullptr);
    EXPECT_TRUE(shared.lastAlertModal());
    // The shared controller outlives this test, so the switch must not stay on.
    shared.setAlertForceRunModal(false);
}

TEST_F(StampClientTest, ShowingAnEmptyRecordShowsTheNumberWithoutParametersAndTraceLinesFollowTheLevel) {
    DB_CurrentInfoClear();
    DB_ShowAlertMessage(19);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().message, db::DBAlertMessageOf(19, nullptr, nullptr, nullptr).text);
    EXPECT_TRUE(logged("[DB] showAlertMessage:(19)"));
    {
        // Level 0 silences only the trace line. The alert itself is still shown, which makes two
        // in the list, while the log has a line for 19 and none for 20.
        ScopedValue quiet(gDBClient_DebugLogLevel, std::uint64_t(0));
        DB_ShowAlertMessage(20);
    }
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_FALSE(logged("[DB] showAlertMessage:(20)"));
}

// ---- the access object

TEST_F(StampClientTest, SQLiteCodesMapToTheInterfacesErrorNumbers) {
    // Row (100) and done (101) count as success, busy (5) becomes 2 and locked (6) becomes 3; the
    // rest is 4096 plus the code, so 19 gives 4115. These are the interface's numbers, not those
    // of the alerts, where busy is 7 and locked is 8.
    const struct {
        int sqlite, number;
    } cases[] = {{0, 0}, {100, 0}, {101, 0}, {5, 2}, {6, 3}, {1, 4097}, {21, 4117}, {19, 4115}};
    for (const auto& c : cases) EXPECT_EQ(db::SQLiteFunc::error(c.sqlite), c.number) << c.sqlite;
}

TEST_F(StampClientTest, TheAccessObjectWorksOnARealPackage) {
    db::SQLiteFunc f;
    const std::string fresh = (root.path() / "Fresh Package").string();
    // The folder does not exist yet: opening through the access object makes the package and its
    // stamp table.
    ASSERT_EQ(f.openFile(Package_MakeDBPath(fresh)), 0);
    EXPECT_TRUE(f.hasTable({}, db::kStampTable));
    std::uint32_t hash = 0;
    EXPECT_EQ(f.passwordHash(hash), 0);
    EXPECT_EQ(hash, std::uint32_t(sql_hashOfPassword("")));

    Array stamps = maker.batch(0, 6, false);
    EXPECT_EQ(f.insert_DictStamps(db::kStampTable, stamps, false, db::kFormatFirst), 0);
    // The same uuids again: the storage's constraint failure as an error number.
    Array again = stamps;
    // The number is 4097, built from SQLITE_ERROR, and not 4115, which SQLITE_CONSTRAINT would
    // give. A caller therefore cannot recognise duplicates by the constraint code.
    EXPECT_EQ(f.insert_DictStamps(db::kStampTable, again, false, db::kFormatFirst), 4096 + SQLITE_ERROR);
    Array uuids;
    EXPECT_EQ(f.makeSortedUUIDArray(db::kStampTable, "stampName", "", -1, true, uuids), 0);
    // Still six: the failed second insert added no rows and took none away.
    EXPECT_EQ(uuids.size(), 6u);

    ASSERT_EQ(f.create_clientStatusTable(db::kStatusTable, true), 0);
    // The rows are written by hand to have known statuses: the first gets 1 and the other five get
    // 4, which is the count checked next.
    for (int i = 0; i < 6; ++i)
        db::exec(f.db(), "INSERT INTO statusIDTable(uuid, status) VALUES('" +
                             *uuids[std::size_t(i)].string() + "', " + (i == 0 ? "1" : "4") + ")");
    EXPECT_EQ(f.statusTableCount(4), 5);
    std::int32_t status = 0;
    EXPECT_EQ(f.pickupStatus(*uuids[0].string(), status), 0);
    EXPECT_EQ(status, 1);
    // The uuids by name, and a name that is not there as an empty text.
    Array names{Value(db::textOfRecord(*stamps[2].dict(), "stampName")), Value("no such stamp")};
    const Array found = f.uuidArrayFromStampName(names);
    // The answer has one entry for each name, in the same order, so that a caller can pair them by
    // index. A miss must therefore fill its place with an empty text and not be left out.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(*found[0].string(), db::uuidOfRecord(*stamps[2].dict()));
    EXPECT_EQ(*found[1].string(), "");
    f.close();
    EXPECT_EQ(f.db(), nullptr);
    EXPECT_FALSE(checkSideCamera());
}

TEST_F(StampClientTest, ThePlainInterfaceAnswersItsDefaultsAndDoesNothing) {
    db::SQLFunc plain;
    Array list;
    Dict record;
    // The outputs start at 7, a value none of the defaults gives, so that a call which writes to
    // them shows at the end.
    std::int32_t number = 7;
    std::uint32_t hash = 7;
    std::optional<plist::Date> date;
    const std::uint8_t id[16] = {};
    const struct {
        const char* what;
        int result;
    } numbers[] = {
        {"openFile", plain.openFile(package)},
        {"create_mastertable", plain.create_mastertable()},
        {"create_stamptable", plain.create_stamptable("t", true, 0)},
        {"pickup_stamp", plain.pickup_stamp(nullptr, record)},
        {"pickup_stamps", plain.pickup_stamps("SELECT 1", list)},
        {"makeAllUUIDTable", plain.makeAllUUIDTable()},
        {"createTempTable", plain.createTempTable("a", "b")},
        {"makeSortedUUIDArray", plain.makeSortedUUIDArray("a", "b", "c", 0, true, list)},
        {"modifyText", plain.modifyText("a", "b", "c", "d")},
        {"createStampListTable", plain.createStampListTable("", "a")},
        {"appendUUIDArray", plain.appendUUIDArray("", "a", list, number)},
        {"pickupstamps_fromArray", plain.pickupstamps_fromArray("a", list, list)},
        {"insert_DictStamps", plain.insert_DictStamps("a", list, false, 0)},
        {"insert_DictStamp_step", plain.insert_DictStamp_step(nullptr, record)},
        {"create_clientStatusTable", plain.create_clientStatusTable("a", true)},
        {"createComparedTable", plain.createComparedTable("a", list, "b")},
        {"pickupStatus", plain.pickupStatus("a", number)},
        {"DBupdateFromStatusTbl", plain.DBupdateFromStatusTbl()},
        {"AppUpdateArrayFromStatusTbl", plain.AppUpdateArrayFromStatusTbl(list, true)},
        {"packUpdateUUIDArray", plain.packUpdateUUIDArray("a", list, true, true)},
        {"create_favoritetable", plain.create_favoritetable("", "a", true)},
        {"insert_favorite", plain.insert_favorite("a", "b", "c", true)},
        {"remove_favorite", plain.remove_favorite("a", "b", "c")},
        {"rename_favorite", plain.rename_favorite("a", "b", "c")},
        {"favorite_deleteUUIDs", plain.favorite_deleteUUIDs("", "a", list)},
        {"updateStampListFromStatusTbl", plain.updateStampListFromStatusTbl("a")},
        {"createStatusTableFromStampTable", plain.createStatusTableFromStampTable("a", "b")},
        {"passwordHash", plain.passwordHash(hash)},
        {"setPasswordHash", plain.setPasswordHash(1)},
        {"updateStampListFromStampArray", plain.updateStampListFromStampArray("a", list)},
        {"statusTableCount", int(plain.statusTableCount(1))},
        {"makeSortedStampArray", plain.makeSortedStampArray("a", "b", "c", "d", true, list, true)},
        {"makeSortedUUIDArrayWithFavoriteTable",
         plain.makeSortedUUIDArrayWithFavoriteTable("a", "b", "c", true, list)},
        {"latestStampDate", plain.latestStampDate("a", date)},
    };
    // The base class answers 1 to each numbered call, statusTableCount included, so a count of 1
    // from a plain interface does not stand for a row.
    for (const auto& n : numbers) EXPECT_EQ(n.result, 1) << n.what;
    EXPECT_FALSE(plain.hasTable("", db::kStampTable));
    EXPECT_FALSE(plain.checkStatus(1));
    EXPECT_FALSE(plain.tablename("", "a"));
    EXPECT_FALSE(plain.tablenameFromUUID(id));
    EXPECT_FALSE(plain.createUUIDString(""));
    EXPECT_FALSE(plain.get_favorite("a"));
    EXPECT_FALSE(plain.selectionFromUUIDArray(list, "a", 1, 2));
    EXPECT_FALSE(plain.pickup_pack_uuids(nullptr));
    plain.setProgress(1, nullptr, nullptr);
    plain.close();
    EXPECT_TRUE(list.empty() && record.empty() && !date);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(hash, 7u);
    // Counted on the fixture's own connection: the calls above were given the real package, and
    // none of them put a stamp into it.
    EXPECT_EQ(count("dbq7n_stamp"), 0);
}

TEST_F(StampClientTest, ASecondProcessHoldingTheWriteLockGivesBusyAndNothingIsLost) {
    if (!std::getenv("Q7N_DATABASE_DRIVER")) GTEST_SKIP() << "the driver program is not named";
    store(maker.batch(0, 4, false));
    // The fixture lets go of the package, so that only the driver and the client under test
    // compete for it. The pointer is cleared because an assertion may end the test before the
    // package is opened again, and teardown must not meet a closed connection.
    sql_close(db);
    db = nullptr;
    // The driver holds the write lock with half a batch written.
    Driver holder(package, 'H', 'X', 0);
    ASSERT_EQ(holder.line(), "ready");
    holder.tell("go");
    // The driver says this only after writing 5 of its 10 stamps inside an open transaction.
    // Waiting for the line guarantees that the lock is held before the client tries to write.
    ASSERT_EQ(holder.line(), "inside");

    db::SQLiteFunc f;
    ASSERT_EQ(f.openFile(Package_MakeDBPath(package)), 0);
    sqlite3_busy_timeout(f.db(), 200); // the package's own wait is half a minute
    Array mine = maker.batch(100, 3, false);
    // The insert takes its array by reference, so each attempt gets a fresh copy and the second
    // one does not depend on what the first did to it.
    Array attempt = mine;
    EXPECT_EQ(f.insert_DictStamps(db::kStampTable, attempt, false, db::kFormatFirst), 2);

    // A dead process loses its file locks, and SQLite discards its uncommitted transaction, so the
    // same insert now goes through without any repair by the client.
    holder.killNow();
    attempt = mine;
    EXPECT_EQ(f.insert_DictStamps(db::kStampTable, attempt, false, db::kFormatFirst), 0);
    f.close();
    ASSERT_EQ(sql_open(Package_MakeDBPath(package), &db), SQLITE_OK);
    // The four stored before and the three written after; the killed half batch is not there.
    EXPECT_EQ(count("dbq7n_stamp"), 7);
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
}

// ---- the panel's controller

TEST_F(StampClientTest, SilentOpensCountOnThePanelsOwnOpenOnlyWhenItCameFromAManagedFile) {
    struct Case {
        const char* what;
        bool managed;
        std::int32_t countAfterOpen;
        bool openAfterServiceClose;
    };
    // Opened through a managed file, the panel counts as one holder, so a service that opens and
    // closes in between leaves the connection standing. Opened locally it counts as none, and the
    // service's close, being the last, takes the connection away from the panel as well.
    for (const Case c : {Case{"managed", true, 1, true}, Case{"local", false, 0, false}}) {
        SCOPED_TRACE(c.what);
        if (c.managed)
            selectThroughServer();
        else
            selectLocally();
        db::DBClientPanelController client;
        client.DBOpenClientPanel();
        ASSERT_NE(client.db(), nullptr);
        EXPECT_EQ(client.openRetainCount(), c.countAfterOpen);
        EXPECT_EQ(client.dbVersion(), std::uint32_t(db::kFormatFirst));
        client.setSilent(true);
        EXPECT_TRUE(client.UpdateDB_Open());
        client.UpdateDB_Close();
        client.setSilent(false);
        EXPECT_EQ(client.db() != nullptr, c.openAfterServiceClose);
        // The panel's own close ends the connection in both cases, also in the managed one where
        // the count still had a holder.
        client.DBCloseClientPanel();
        EXPECT_EQ(client.db(), nullptr);
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(StampClientTest, NoDatabaseSelectedOrAMissingOneShowsItsAlertAndCreatesNothing) {
    writePreference(Dict{});
    db::DBClientPanelController client;
    client.DBOpenClientPanel();
    EXPECT_EQ(client.db(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, db::DBAlertMessageOf(1, nullptr, nullptr, nullptr).text);

    const std::string gone = (root.path() / "gone").string();
    writePreference(Dict{{"dbFileArray", Value(Array{Value(entry("Gone", gone))})},
                         {"selectedFileTitle", Value("Gone")}});
    // Unlike the access object's openFile, which makes a missing package, the panel must leave the
    // path alone: a mistyped or unmounted path would otherwise turn into an empty database. The
    // alert names the path instead.
    client.DBOpenClientPanel();
    EXPECT_EQ(client.db(), nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].message.find(gone), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(gone));
    // Silent, a service's open shows nothing.
    shown.clear();
    client.setSilent(true);
    // In silent mode the false result is the only sign of failure the caller gets.
    EXPECT_FALSE(client.UpdateDB_Open());
    EXPECT_TRUE(shown.empty());
    // Without a connection the sort and the search say so.
    client.setSilent(false);
    client.sortMenuAction(1);
    client.searchAction("R");
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(StampClientTest, TheButtonsFollowConnectionPasswordModeAndSelection) {
    selectLocally();
    db::DBClientPanelController client;
    struct Case {
        bool connected, password;
        int mode;
        std::size_t selected;
        db::ClientButtons expected;
    };
    const auto buttons = [](bool read, bool write, bool compare, bool sync, bool home, bool key, int picture,
                            const char* keyPicture) {
        db::ClientButtons b;
        b.read = read;
        b.write = write;
        b.compare = compare;
        b.sync = sync;
        b.home = home;
        b.key = key;
        b.syncPicture = picture;
        b.keyPicture = keyPicture;
        return b;
    };
    // Without a connection everything is off, whatever the password and selection say. With one,
    // read needs a selected row; write needs a row and the password, and is off in mode 3; sync is
    // on only in mode 2, with or without a row. The pictures follow the password, but only while
    // connected.
    const Case cases[] = {
        {false, false, 1, 0, buttons(false, false, false, false, false, false, 0, "db_keyclose.tif")},
        {false, true, 2, 3, buttons(false, false, false, false, false, false, 0, "db_keyclose.tif")},
        {true, false, 1, 0, buttons(false, false, true, false, true, true, 0, "db_keyclose.tif")},
        {true, false, 1, 2, buttons(true, false, true, false, true, true, 0, "db_keyclose.tif")},
        {true, false, 2, 2, buttons(true, false, true, true, true, true, 0, "db_keyclose.tif")},
        {true, true, 2, 0, buttons(false, false, true, true, true, true, 1, "db_keyopen.tif")},
        {true, true, 2, 1, buttons(true, true, true, true, true, true, 1, "db_keyopen.tif")},
        {true, true, 3, 1, buttons(true, false, true, false, true, true, 1, "db_keyopen.tif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.password << c.mode << c.selected);
        if (c.connected)
            ASSERT_TRUE(client.openDBFile(false, false));
        else
            client.closeDB();
        // The state is set after the open or close and before buttonSetup, which works out the
        // buttons from what it finds at that moment.
        client.setPasswordChecked(c.password);
        client.setPanelMode(c.mode);
        client.setSelectedRows(c.selected);
        client.buttonSetup();
        EXPECT_EQ(client.buttons(), c.expected);
    }
}

TEST_F(StampClientTest, SortTagsAndTheSearchOrderAndFilterTheCategorysRows) {
    Array stamps = maker.batch(0, 8, false);
    // Packs: two of the stamps carry members, so that packuuids orders them first when descending.
    (*stamps[3].dict())["pack_uuids"] = Value(Array{Value(db::uuidOfRecord(*stamps[4].dict()))});
    store(stamps);
    const std::string table = category("Chips", stamps);
    selectLocally();
    db::DBClientPanelController client;
    client.DBOpenClientPanel();
    ASSERT_EQ(client.favoriteArray().size(), 1u);
    // Looks the names up one by one in the order of stampIDArray, through the fixture's
    // connection, so that the result shows the controller's order and not one made by the query.
    const auto names = [&] {
        std::vector<std::string> out;
        for (const Value& u : client.stampIDArray())
            out.push_back(single("SELECT stampName FROM dbq7n_stamp WHERE uuid='" + *u.string() + "'"));
        return out;
    };
    std::vector<std::string> sorted;
    for (const Value& r : stamps) sorted.push_back(db::textOfRecord(*r.dict(), "stampName"));
    std::sort(sorted.begin(), sorted.end());

    client.updateDB();
    EXPECT_EQ(client.tempDBName(), "statusIDTable");
    EXPECT_EQ(client.stampIDArray().size(), 8u);
    // Tags 1 and 3 sort upwards and 2 downwards. 0 and the unknown 7 both fall back to names in
    // descending order, so an unexpected tag still gives a complete list.
    const struct {
        int tag;
        const char* key;
        bool ascending;
    } tags[] = {{1, "stampName", true},
                {2, "packuuids", false},
                {3, "status", true},
                {0, "stampName", false},
                {7, "stampName", false}};
    for (const auto& t : tags) {
        SCOPED_TRACE(t.tag);
        client.sortMenuAction(t.tag);
        EXPECT_EQ(client.sortKey(), t.key);
        EXPECT_EQ(client.sortAscending(), t.ascending);
        EXPECT_EQ(client.stampIDArray().size(), 8u);
        if (t.tag == 1) {
            EXPECT_EQ(names(), sorted);
        }
        if (t.tag == 0) {
            EXPECT_EQ(names(), std::vector<std::string>(sorted.rbegin(), sorted.rend()));
        }
        if (t.tag == 2) {
            // Only the stamp that was given members has a fixed place, at the top; how the others
            // follow is left open.
            EXPECT_EQ(*client.stampIDArray()[0].string(), db::uuidOfRecord(*stamps[3].dict()));
        }
    }
    // The search keeps the names holding the text; the same text again rebuilds nothing.
    client.sortMenuAction(1);
    // The first four characters of the third name may fit several stamps, so each name found is
    // checked for the text instead of comparing with a fixed list. The check that something was
    // found is needed because the loop also passes on an empty list.
    const std::string part = sorted[2].substr(0, 4);
    client.searchAction(part);
    const Array found = client.stampIDArray();
    for (const std::string& n : names()) EXPECT_NE(n.find(part), std::string::npos) << n;
    EXPECT_FALSE(found.empty());
    // A marker no rebuild could produce: if the repeated search ran again, uuids from the database
    // would take its place. An empty search text then lifts the filter and brings back all 8.
    client.setStampIDArray(Array{Value("kept")});
    client.searchAction(part);
    EXPECT_EQ(client.stampIDArray(), Array{Value("kept")});
    client.searchAction("");
    EXPECT_EQ(client.stampIDArray().size(), 8u);
    // The rows of the category come anew from the database only when the status table is rebuilt.
    run("DELETE FROM " + table);
    // Sorting reads the status table made earlier, so the deleted category rows still show. Only
    // updateDB goes back to the category, and then finds it empty.
    client.sortMenuAction(1);
    EXPECT_EQ(client.stampIDArray().size(), 8u);
    client.updateDB();
    EXPECT_TRUE(client.stampIDArray().empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(StampClientTest, TheProgramsStampsShowFromATemporaryTableAndTheCachedFetchReadsOneRow) {
    store(maker.batch(0, 3, false));
    selectLocally();
    db::DBClientPanelController client;
    client.DBOpenClientPanel();
    // Two stamps of the program against three in the database, with other numbers, so the size of
    // the list tells which source the panel is showing.
    client.stampList() = maker.batch(50, 2, false);
    const std::string wanted = db::uuidOfRecord(*client.stampList()[1].dict());
    client.setPanelMode(3);
    client.updateDB();
    EXPECT_NE(client.tempDBName(), "statusIDTable");
    EXPECT_EQ(client.stampIDArray().size(), 2u);
    int status = -1, error = 0;
    const std::optional<Dict> stamp = client.selectCacheStampFromUUID(wanted, &status, &error);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(db::uuidOfRecord(*stamp), wanted);
    EXPECT_EQ(error, SQLITE_DONE);
    // No compare has been run, so the row has status 0. The variable started at -1 to show that it
    // was really set.
    EXPECT_EQ(status, 0);
    // Mode 1 reads the database's own rows: the program's stamp is not there.
    client.setPanelMode(1);
    const std::optional<Dict> none = client.selectCacheStampFromUUID(wanted, nullptr, &error);
    // Two kinds of nothing have to be kept apart: an empty dictionary means that the query ran and
    // found no row, while nullopt with error 1, as after closeDB below, means that there was no
    // connection to ask.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    client.closeDB();
    EXPECT_FALSE(client.selectCacheStampFromUUID(wanted, nullptr, &error));
    EXPECT_EQ(error, 1);
}

TEST_F(StampClientTest, AfterACompareARowShowsTheCopyItsStatusNames) {
    Array stamps = maker.batch(0, 2, false);
    store(stamps);
    const std::string table = category("Chips", stamps);
    selectLocally();
    db::DBClientPanelController client;
    client.DBOpenClientPanel();
    // The program's copy of the first stamp is a day newer, that of the second a day older.
    Array program = stamps;
    // Moves the stamp's M_Day by a number of seconds: 86400 makes it one day newer, -86400 one day
    // older.
    const auto shift = [](Value& r, double seconds) {
        Dict& d = *r.dict();
        d["M_Day"] = Value(plist::Date{d.at("M_Day").date()->secondsSince2001 + seconds});
    };
    shift(program[0], 86'400);
    shift(program[1], -86'400);
    // Both days are read before the compare gets a pointer to the program's array, so the expected
    // values cannot be touched by it.
    const double programDay = db::unixDayOfRecord(*program[0].dict());
    const double databaseDay = db::unixDayOfRecord(*stamps[1].dict());
    ASSERT_EQ(sql_createComparedTable(client.db(), std::string("IndexDB.") + table, &program,
                                      db::kStatusTable, false),
              SQLITE_OK);
    client.setPanelMode(2);
    client.updateDB();
    EXPECT_EQ(client.stampIDArray().size(), 2u);
    // The first stamp is newer in the program and gets status 2, so its row shows the program's
    // copy; the second is newer in the database, gets 4 and shows the database's. Taking the copy
    // from one fixed side would fail one of the two.
    const struct {
        std::size_t stamp;
        int status;
        double day;
    } cases[] = {{0, 2, programDay}, {1, 4, databaseDay}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        int status = 0, error = 0;
        const std::optional<Dict> shownCopy =
            client.selectCacheStampFromUUID(db::uuidOfRecord(*stamps[c.stamp].dict()), &status, &error);
        ASSERT_TRUE(shownCopy);
        EXPECT_EQ(status, c.status);
        // The fetched copy carries only the whole part of the value, so the original is rounded
        // down before the two are compared.
        EXPECT_EQ(db::unixDayOfRecord(*shownCopy), std::floor(c.day));
    }
}

TEST_F(StampClientTest, TheCoverRefusesASecondActionAndGoesAwayWhenTheActionThrows) {
    db::DBClientPanelController client;
    int refreshes = 0;
    hooks::Hooks<db::ClientPanelHooks>::Scoped panel;
    hooks::Hooks<db::ClientPanelHooks>::get().refreshClientPanel = [&] { ++refreshes; };
    bool inner = true;
    EXPECT_TRUE(client.runCovered("outer", [&] {
        EXPECT_TRUE(client.coverShown());
        // The refused action must not run at all, and the false result tells the caller so. The
        // variable starts as true, so the check after the outer call also proves that the inner
        // call returned.
        inner = client.runCovered("inner", [] { ADD_FAILURE() << "ran under another action"; });
    }));
    EXPECT_FALSE(inner);
    EXPECT_FALSE(client.coverShown());
    // The exception passes through to the caller, but the cover has to be taken down on the way.
    // If it stayed, each later action would be refused, which the call named after rules out.
    EXPECT_THROW(client.runCovered("throws", [] { throw std::runtime_error("out of memory"); }),
                 std::runtime_error);
    EXPECT_FALSE(client.coverShown());
    EXPECT_TRUE(client.runCovered("after", [] {}));
    // Three actions ran, outer, throws and after, with one refresh for the cover's coming and one
    // for its going: 3 x 2 = 6. The refused inner action refreshes nothing.
    EXPECT_EQ(refreshes, 6) << "the panel shows the cover come and go";
}

} // namespace
} // namespace q7n::test
