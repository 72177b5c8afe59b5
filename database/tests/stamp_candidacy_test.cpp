// The candidacy columns, the size window, and the candidacy cache as the candidate search reads it.
#include <gtest/gtest.h>

#include <thread>

#include "database/tests/stamp_database_fixture.h"
#include "imaging/sharedmem/sharemem.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

// Exercises the candidacy columns from writing through size search and late update to the
// shared-memory cache. Tests store generated records in the candidacy format, have
// sql_CreateCandidacyArray build the segment from them, and read it back through readCache. The
// segment and the cancel flag do not belong to the database, so they would outlast a test: SetUp
// and TearDown unlink the segment and TearDown lowers the flag, or a later test could find old
// records or start out cancelled.
class CandidacyTest : public StampDatabaseTest {
protected:
    void SetUp() override {
        StampDatabaseTest::SetUp();
        upgrade();
        sharemem_unlink(db::kCandidacyCacheName);
    }
    void TearDown() override {
        sharemem_unlink(db::kCandidacyCacheName);
        DBThread_CancelCreateCandidacyCache = false;
        StampDatabaseTest::TearDown();
    }
    Dict sized(long w, long h) {
        Dict r = maker.make(1);
        r["candidacy_width"] = Value(w);
        r["candidacy_height"] = Value(h);
        return r;
    }
    // The cache as a reader maps it: the header first, then the whole segment.
    struct Cache {
        db::CandidacyCacheHeader header;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
    };
    // The header is mapped alone first because its count and record size give the length of the
    // second mapping: 1500 records of 256 bytes make 384000 bytes plus the header. With no segment
    // the result is nullopt. Everything is copied out before the unmap, so the result outlives the
    // mapping.
    static std::optional<Cache> readCache() {
        auto* head =
            static_cast<std::uint8_t*>(sharemem_map(db::kCandidacyCacheName, db::kCandidacyHeaderSize));
        if (!head) return std::nullopt;
        Cache c{db::readCandidacyHeader(head), {}};
        sharemem_unmap(head, db::kCandidacyHeaderSize);
        const auto size = std::uint64_t(c.header.count * c.header.recordSize) + db::kCandidacyHeaderSize;
        auto* all = static_cast<std::uint8_t*>(sharemem_map(db::kCandidacyCacheName, size));
        for (std::int64_t i = 0; i < c.header.count; ++i) {
            const auto* b = db::candidacyRecordBytes(all, c.header, i);
            c.records.emplace_back(db::candidacyRecordUuid(all, c.header, i),
                                   std::vector<std::uint8_t>(b, b + kGeneratedCandidacySize));
        }
        sharemem_unmap(all, size);
        return c;
    }
};

TEST_F(CandidacyTest, TheSizeWindowFindsBothOrientationsAndClampsLowerBounds) {
    store(Array{Value(sized(100, 40)), Value(sized(3, 2))}, db::kFormatCandidacy);
    struct Case {
        double w, h;
        int limit;
        std::vector<long> widths;
    };
    // Against the stored 100 x 40, a difference of 5 on each side is found in either orientation,
    // while 89 is 11 short and finds nothing. 5 x 5 and 2 x 2 lie so near zero that their lower
    // bounds have to be clamped to reach 3 x 2.
    const std::vector<Case> cases = {
        {95, 45, 10, {100}}, {45, 95, 10, {100}}, {89, 40, 10, {}}, {5, 5, 10, {3}}, {2, 2, 1, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Array found;
        EXPECT_EQ(sql_pickupCandidacyStamps(db, db::kStampTable, c.w, c.h, c.limit, &found, true),
                  SQLITE_DONE);
        std::vector<long> widths;
        for (const auto& f : found) widths.push_back(long(*f.dict()->at("candidacy_width").number()));
        EXPECT_EQ(widths, c.widths);
    }
    Array full;
    EXPECT_EQ(sql_pickupCandidacyStamps(db, db::kStampTable, 95, 45, 10, &full, false), SQLITE_DONE);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_TRUE(full[0].dict()->count("OBJS"));
}

TEST_F(CandidacyTest, ValuesAreWrittenLaterForStampsOfCandidacyKinds) {
    Array records{Value(maker.make(1, false)), Value(maker.make(2, false, 6))};
    // Copied before store gets the array, so the later comparisons do not depend on what store
    // does to its argument.
    const Array keep = records;
    store(records, db::kFormatCandidacy);
    Array uuids;
    // Both stamps lack a value, but the second is of kind 6, which has no candidacy, so only the
    // first is listed as waiting for one.
    EXPECT_EQ(sql_uuidArrayFromCandidacyType(db, &uuids), SQLITE_DONE);
    EXPECT_EQ(uuids, Array{keep[0].dict()->at("uuid")});
    Dict value = *keep[0].dict();
    value["candidacy"] = Value(Data{std::vector<std::uint8_t>(kGeneratedCandidacySize, 7)});
    value["candidacy_width"] = Value(30);
    value["candidacy_height"] = Value(16);
    EXPECT_EQ(sql_updateCandidacy_FromsStampArray(db, db::kStampTable, Array{Value(value), keep[1]}),
              SQLITE_DONE);
    EXPECT_EQ(
        single(
            "SELECT width || 'x' || height || ':' || length(candidacy) FROM dbq7n_stamp WHERE objType = 0"),
        "30x16:200");
    // With nothing in the array to write the answer is SQLITE_OK instead of SQLITE_DONE, so a
    // caller has to take both as success.
    EXPECT_EQ(sql_updateCandidacy_FromsStampArray(db, db::kStampTable, Array{keep[1]}), SQLITE_OK);
}

TEST_F(CandidacyTest, TheCacheHoldsEveryValidRecordBehindItsHeader) {
    // No stamp of a candidacy kind: a header alone.
    store(Array{Value(maker.make(1, true, 6))}, db::kFormatCandidacy);
    EXPECT_EQ(sql_CreateCandidacyArray(db), SQLITE_DONE);
    auto empty = readCache();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->header.count, 0);
    EXPECT_EQ(empty->header.recordSize, 0);

    // A first row without a value, one of another size and one whose uuid does not fit are left
    // out; the rest, more than a block, all read back.
    run("DELETE FROM dbq7n_stamp");
    // The record without a value comes first, so the record size has to be taken from a later row.
    Array records{Value(maker.make(0, false))};
    for (int i = 1; i <= 1500; ++i) records.push_back(Value(maker.make(i)));
    Dict odd = maker.make(2000);
    odd["candidacy"] = Value(Data{std::vector<std::uint8_t>(64, 1)});
    Dict longUuid = maker.make(2001);
    longUuid["uuid"] = Value(std::string(50, 'a'));
    records.insert(records.end(), {Value(odd), Value(longUuid)});
    const Array keep = records;
    store(records, db::kFormatCandidacy);
    EXPECT_EQ(sql_CreateCandidacyArray(db), SQLITE_DONE);
    const auto cache = readCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->header.count, 1500);
    // A record is longer than its 200-byte value, so a reader must step by recordSize and not by
    // the value's length.
    EXPECT_EQ(cache->header.recordSize, 208 + 48);
    // keep[0] was left out, so cache record i is keep[i + 1]. Steps of 97 sample 16 records, the
    // last at 1455; the final one, 1499, is checked after the loop.
    for (std::int64_t i = 0; i < cache->header.count; i += 97) {
        const Dict& r = *keep[std::size_t(i + 1)].dict();
        EXPECT_EQ(cache->records[std::size_t(i)].first, db::uuidOfRecord(r));
        EXPECT_EQ(cache->records[std::size_t(i)].second, r.at("candidacy").data()->bytes);
    }
    EXPECT_EQ(cache->records.back().first, db::uuidOfRecord(*keep[1500].dict()));
    EXPECT_TRUE(
        logged("[DB] sql_CreateCandidacyArray:no candidacy uuid = " + db::uuidOfRecord(*keep[0].dict())));
    EXPECT_TRUE(
        logged("[DB] sql_CreateCandidacyArray:candidacy size 64, not 200 uuid = " + db::uuidOfRecord(odd)));
    EXPECT_TRUE(logged("[DB] sql_CreateCandidacyArray:uuid too long = " + std::string(50, 'a')));
}

TEST_F(CandidacyTest, ACancelledBuildLeavesNoSegment) {
    store(maker.batch(0, 50), db::kFormatCandidacy);
    // A full build first, so that a segment exists which the cancelled build has to take away.
    ASSERT_EQ(sql_CreateCandidacyArray(db), SQLITE_DONE);
    // Cancelled from another thread once the build has begun (its first row read).
    int steps = 0;
    sql_setProgress(
        db, 1,
        [](void* p) {
            if (++*static_cast<int*>(p) == 50) {
                std::thread([] { DBThread_CancelCreateCandidacyCache = true; }).join();
            }
            return 0;
        },
        &steps);
    EXPECT_EQ(sql_CreateCandidacyArray(db), SQLITE_ROW);
    // The handler holds a pointer to the local steps, so it must be gone before this function
    // returns.
    sql_setProgress(db, 0, nullptr, nullptr);
    EXPECT_GE(steps, 50);
    EXPECT_FALSE(readCache());
}

} // namespace
} // namespace q7n::test
