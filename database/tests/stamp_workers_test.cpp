// The stamp database's two workers and the entry points that run on other threads: each worker on
// its own connection to the package, while the main thread (or the candidate search's thread)
// goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "database/tests/stamp_client_fixture.h"
#include "imaging/sharedmem/sharemem.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Value;

class StampWorkersTest : public StampClientTest {
protected:
    void SetUp() override {
        StampClientTest::SetUp();
        sharemem_unlink(db::kCandidacyCacheName);
    }
    void TearDown() override {
        DB_QuitWorkers();
        sharemem_unlink(db::kCandidacyCacheName);
        DBThread_CancelCreateCandidacyCache = false;
        StampClientTest::TearDown();
    }
    static void waitLatest() {
        while (!DBThread_IsDone()) std::this_thread::yield();
    }
    static void waitCache() {
        while (!DBThread_CreateCandidacyCacheIsDone()) std::this_thread::yield();
    }
    // The record count of the cache segment, nothing when there is none.
    static std::optional<std::int64_t> cachedRecords() {
        auto* head =
            static_cast<std::uint8_t*>(sharemem_map(db::kCandidacyCacheName, db::kCandidacyHeaderSize));
        if (!head) return std::nullopt;
        const std::int64_t n = db::readCandidacyHeader(head).count;
        sharemem_unmap(head, db::kCandidacyHeaderSize);
        return n;
    }
    Array candidacyStamps(int n) {
        upgrade();
        Array records = maker.batch(0, n, true);
        store(records, db::kFormatCandidacy);
        return records;
    }
};

TEST_F(StampWorkersTest, TheLatestDateIsTheCategorysNewestStampReadWhileTheMainThreadWrites) {
    EXPECT_TRUE(DBThread_IsDone()) << "no worker was ever started";
    Array stamps = maker.batch(0, 12, false);
    store(stamps);
    const std::string table = category("Chips", Array(stamps.begin(), stamps.begin() + 8));
    double newest = 0;
    for (int i = 0; i < 8; ++i) newest = std::max(newest, unixDayOf(*stamps[std::size_t(i)].dict()));
    selectLocally("Line 3", true);
    DB_SetCurrentInfo("Line 3", table.c_str(), 1.0);

    ASSERT_EQ(DBThread_Start_CurrentCategoryLatestStampDate(), 0);
    // The main thread writes stamps of no category until the worker is done.
    int written = 0;
    while (!DBThread_IsDone()) {
        Array more = maker.batch(1000 + written, 1, false);
        ASSERT_EQ(sql_insert_DictStamps(db, db::kStampTable, more, false, db::kFormatFirst), SQLITE_DONE);
        ++written;
    }
    EXPECT_EQ(DBThread_Result_CurrentCategoryLatestStampDate(), std::floor(newest));
    EXPECT_EQ(DB_CurrentErrorNo(), 0);
    EXPECT_TRUE(DBThread_IsDone()) << "asked again after the join";
    EXPECT_TRUE(shown.empty());
}

TEST_F(StampWorkersTest, AnUnknownDatabaseRecordsAlertTenAndShowsNothing) {
    selectLocally();
    DB_SetCurrentInfo("Line 9", "StampList_00000001_00000002_00000003_00000004", 1.0);
    DBThread_Start_CurrentCategoryLatestStampDate();
    waitLatest();
    EXPECT_EQ(DBThread_Result_CurrentCategoryLatestStampDate(), 0.0);
    EXPECT_EQ(DB_CurrentErrorNo(), 10);
    EXPECT_TRUE(shown.empty());
    // The caller shows it afterwards.
    DB_ShowAlertMessage(DB_CurrentErrorNo());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, db::DBAlertMessageOf(10, nullptr, nullptr, nullptr).text);
}

TEST_F(StampWorkersTest, TheCacheWorkerBuildsTheCacheAndACancelRightAfterItsStartLeavesNone) {
    const Array records = candidacyStamps(30);
    selectLocally();
    EXPECT_TRUE(DBThread_CreateCandidacyCacheIsDone());
    EXPECT_FALSE(DBThread_WaitCreateCandidacyCache(true)) << "nothing runs";
    DBThread_Start_CreateCandidacyCache();
    waitCache();
    EXPECT_EQ(cachedRecords(), std::int64_t(records.size()));
    // With no worker running a cancelling wait leaves the cache alone; the clearing removes it.
    EXPECT_FALSE(DBThread_WaitCreateCandidacyCache(true));
    EXPECT_TRUE(cachedRecords());
    DB_ClearCandidacyCache();
    EXPECT_FALSE(cachedRecords());

    for (int round = 0; round < 5; ++round) {
        DBThread_Start_CreateCandidacyCache();
        EXPECT_TRUE(DBThread_WaitCreateCandidacyCache(true)) << round;
        EXPECT_FALSE(cachedRecords()) << round;
        EXPECT_TRUE(DBThread_CreateCandidacyCacheIsDone());
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(StampWorkersTest, TheCandidateSearchWaitsForTheCacheAndFetchesStampsFromItsOwnThread) {
    const Array records = candidacyStamps(20);
    selectLocally();
    Array uuids;
    for (const Value& r : records) uuids.emplace_back(db::uuidOfRecord(*r.dict()));
    DBThread_Start_CreateCandidacyCache();
    Array fetched;
    std::optional<std::int64_t> seen;
    std::thread search([&] {
        DBThread_WaitCreateCandidacyCache(false);
        seen = cachedRecords();
        DB_StampArrayFromUUIDArray(uuids, fetched, false, true, true);
    });
    search.join();
    EXPECT_EQ(seen, std::int64_t(records.size()));
    ASSERT_EQ(fetched.size(), uuids.size());
    for (std::size_t i = 0; i < uuids.size(); ++i) {
        EXPECT_EQ(db::uuidOfRecord(*fetched[i].dict()), *uuids[i].string());
        EXPECT_TRUE(fetched[i].dict()->count("OBJS"));
    }
    Array sized;
    const Value* w = records[0].dict()->find("candidacy_width") != records[0].dict()->end()
                         ? &records[0].dict()->at("candidacy_width")
                         : nullptr;
    ASSERT_TRUE(w);
    const Value* h = &records[0].dict()->at("candidacy_height");
    DB_CandidacyPickupStamps(sized, long(*w->number()), long(*h->number()), 0);
    EXPECT_FALSE(sized.empty());
    EXPECT_EQ(DB_CurrentVersion(), 0u) << "a silent open needs the managed list";
}

TEST_F(StampWorkersTest, UpdatingTheStampsAnswersFalseAndLeavesTheProgramMarkedUpdated) {
    selectLocally();
    DB_ClearUpdatedFlag();
    EXPECT_FALSE(DB_IsUpdated());
    EXPECT_FALSE(DB_UpdateStamps());
    EXPECT_TRUE(DB_IsUpdated());
    DB_ClearUpdatedFlag();
    EXPECT_FALSE(DB_IsUpdated());
    // The current information and the recorded failure go together.
    DB_SetCurrentInfo("Line 3", "StampList_00000001_00000002_00000003_00000004", 2.0);
    DB_RecordError(22, "Chips", nullptr, nullptr);
    DB_CurrentInfoClear();
    EXPECT_STREQ(DB_CurrentDatabaseNamePointer(), "");
    EXPECT_STREQ(DB_CurrentCategoryTableNamePointer(), "");
    EXPECT_EQ(DB_CurrentLatestUpdateTime(), 0.0);
    EXPECT_EQ(DB_CurrentErrorNo(), 0);
    EXPECT_STREQ(gDB_ErrorMessageParam1, "");
    // A long name is cut at a whole character within the buffer.
    std::string longName(300, 'x');
    longName.replace(254, 2, "\xc3\xa9");
    DB_SetCurrentInfo(longName.c_str(), "", 0);
    EXPECT_EQ(std::string(DB_CurrentDatabaseNamePointer()), std::string(254, 'x'));
}

} // namespace
} // namespace q7n::test
