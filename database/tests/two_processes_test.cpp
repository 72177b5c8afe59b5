// Two processes writing one stamp package at once, each reading the other's batches; and the same
// with one of them killed inside a batch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/tests/stamp_database_fixture.h"
#include "database/tests/stamp_writer_process.h"

namespace q7n::test {
namespace {

class TwoProcessesTest : public StampDatabaseTest {
protected:
    void SetUp() override {
        if (!std::getenv("Q7N_DATABASE_DRIVER")) GTEST_SKIP() << "the driver program is not named";
        StampDatabaseTest::SetUp();
        // The package is made here; the drivers open it as it stands.
        sql_close(db);
        db = nullptr;
    }
    long rowsOf(char letter) {
        return std::atol(
            single("SELECT count(*) FROM dbq7n_stamp WHERE stampName LIKE '" + std::string(1, letter) + ":%'")
                .c_str());
    }
    void reopen() {
        ASSERT_EQ(sql_open(Package_MakeDBPath(package), &db), SQLITE_OK);
        ASSERT_EQ(sql_attach(db, *Package_MakeIndexPath(package), db::kIndexSchema), SQLITE_OK);
    }
};

TEST_F(TwoProcessesTest, BothWritersSeeOnlyWholeBatchesAndEndWithEveryRow) {
    Driver a(package, 'A', 'B', -1), b(package, 'B', 'A', -1);
    ASSERT_EQ(a.line(), "ready");
    ASSERT_EQ(b.line(), "ready");
    a.tell("go");
    b.tell("go");
    EXPECT_EQ(a.line(), "done");
    EXPECT_EQ(b.line(), "done");
    a.tell("check");
    b.tell("check");
    EXPECT_EQ(a.line(), "1000 ok ok 0");
    EXPECT_EQ(b.line(), "1000 ok ok 0");
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    reopen();
    EXPECT_EQ(single("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(count("dbq7n_stamp"), 1000);
}

TEST_F(TwoProcessesTest, AWriterKilledInsideABatchLeavesNoPartOfIt) {
    Driver a(package, 'A', 'B', 20), b(package, 'B', 'A', -1);
    ASSERT_EQ(a.line(), "ready");
    ASSERT_EQ(b.line(), "ready");
    // Killed with half its 21st batch written and the write lock held. The other starts only then,
    // so that it waits for the lock whatever the machine's load: a busy machine could otherwise let
    // it finish every batch before the first reaches its 21st, and nothing would write over the
    // journal the killed one leaves (its header is not yet valid, so no reader rolls it back).
    a.tell("go");
    ASSERT_EQ(a.line(), "inside");
    b.tell("go");
    a.killNow();
    EXPECT_EQ(b.line(), "done");
    b.tell("check");
    EXPECT_EQ(b.line(), "700 ok ok 0");
    EXPECT_EQ(b.wait(), 0);
    reopen();
    EXPECT_EQ(rowsOf('A'), 200);
    EXPECT_EQ(rowsOf('B'), 500);
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(single("PRAGMA IndexDB.integrity_check"), "ok");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(package) / "StampDatas.dbq7n-journal"));
}

} // namespace
} // namespace q7n::test
