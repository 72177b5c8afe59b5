// The stamp table's row reader, and stamps read by uuid from a stamp table in a temporary file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

#include "database/stamp_rows.h"
#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "files/tests/program_fixture.h"
#include "platform/system/keyed_archive.h"

namespace q7n::test {
namespace {

using namespace q7n::obj;
using plist::Array;
using plist::Dict;
using plist::Value;

// The A uuid sorts before the B uuid, so a result in table order can be told from one in the order
// of the request.
constexpr const char* kUuidA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* kUuidB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

class StampRowsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_EQ(sqlite3_open((root.path() / "stamps.db").c_str(), &db), SQLITE_OK);
        exec("CREATE TABLE dbq7n_stamp (uuid TEXT PRIMARY KEY, stampName TEXT, compName TEXT, fileName TEXT, "
             "M_Day REAL, minImage BLOB, comment TEXT, OBJS BLOB, pack_uuids BLOB, objType INTEGER, "
             "useKind INTEGER, candidacy_width INTEGER, candidacy_height INTEGER, candidacy BLOB)");
        hooks::Hooks<files::StampDatabaseHooks>::get().pickupStamp = [](sqlite3_stmt* s, Dict& row) {
            return sql_pickup_stamp(s, row, false, false);
        };
    }
    void TearDown() override {
        sqlite3_close(db);
        ProgramTest::TearDown();
    }
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // A row whose OBJS is the dictionary of a stamp of that name (made and removed again).
    void insert(const char* uuid, const char* name, Rect r, const std::vector<std::uint8_t>* objs = nullptr) {
        OBJ** o;
        {
            SideScope scope(kSideStamp);
            o = newObj();
        }
        (**o).rect = r;
        Handle h = NewHandleClear(Size(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name));
        (**o).dataHandle = HandleToId(h);
        const auto bytes =
            objs ? *objs : keyed::archive(Value(WriteStampLib::getSharedController().makeDictionary(o)));
        {
            SideScope scope(kSideStamp);
            disposeObj(o);
        }
        const auto uuids = keyed::archive(Value(Array{Value(kUuidB)}));
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO dbq7n_stamp VALUES "
                                     "(?,?,'host','prog',1304480096.0,x'0102','note',?,?,0,0,3,4,x'05')",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(s, 1, uuid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 3, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 4, uuids.data(), int(uuids.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    static Value wanted(const char* uuid, const char* name) {
        return Value(Dict{
            {"uuid", Value(uuid)}, {"stampName", Value(name)}, {"M_Day", Value(dateOfUnix(1304480096))}});
    }
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
            char name[kStampNameBufferSize];
            getStampNameText(o, name);
            v.push_back(name);
        }
        return v;
    }

    sqlite3* db = nullptr;
    hooks::Hooks<files::StampDatabaseHooks>::Scoped databaseHooks;
};

// Reads one row straight through sql_pickup_stamp, without the hook. The date is converted back to
// 1970 seconds, which checks the shift to 2001 in both directions, and the two picture bytes come
// from x'0102'.
TEST_F(StampRowsTest, AFullRowFillsEveryKey) {
    insert(kUuidA, "A", Rect{0, 0, 10, 10});
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM dbq7n_stamp", -1, &s, nullptr), SQLITE_OK);
    Dict row;
    EXPECT_EQ(sql_pickup_stamp(s, row, false, false), SQLITE_ROW);
    EXPECT_EQ(*row.at("uuid").string(), kUuidA);
    EXPECT_EQ(*row.at("compName").string(), "host");
    EXPECT_EQ(*row.at("comment").string(), "note");
    EXPECT_EQ(unixOfDate(*row.at("M_Day").date()), 1304480096);
    EXPECT_EQ(row.at("minImage").data()->bytes.size(), 2u);
    ASSERT_TRUE(row.at("OBJS").dict());
    EXPECT_EQ(*row.at("OBJS").find("stampName")->string(), "A");
    EXPECT_EQ(*row.at("pack_uuids").array()->at(0).string(), kUuidB);
    EXPECT_EQ(*row.at("candidacy_width").number(), 3);
    EXPECT_EQ(*row.at("candidacy_height").number(), 4);
    // No second row: the record is left alone.
    Dict none;
    EXPECT_EQ(sql_pickup_stamp(s, none, false, false), SQLITE_DONE);
    EXPECT_TRUE(none.empty());
    sqlite3_finalize(s);
}

// The request is B, A, A and then C, which has no row. The result A, B shows that the repeated
// uuid gives one stamp, that the order is not that of the request, and that the missing row is
// logged without stopping the others.
TEST_F(StampRowsTest, StampsAreReadByUuidAndMissingRowsAreSkipped) {
    insert(kUuidA, "A", Rect{0, 0, 10, 10});
    insert(kUuidB, "B", Rect{0, 0, 20, 20});
    Array records{wanted(kUuidB, "B"), wanted(kUuidA, "A"), wanted(kUuidA, "A"),
                  wanted("cccccccccccccccccccccccccccccccc", "C")};
    ReadStampLib::getSharedController().DBread_sqlite3(records, db);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(uuidOf(getHeadObjSide(kSideStamp)), kUuidA);
    EXPECT_TRUE(logged("[DB] !!! OBJS = nil stampName = C uuid = cccccccccccccccccccccccccccccccc"));
}

TEST_F(StampRowsTest, ARowWhoseArchiveIsDamagedIsSkipped) {
    // The bytes open with the binary property list signature but are far too short for the 32-byte
    // trailer the format ends with, so parsing has to fail after the signature has matched. The
    // row then has no OBJS key, and B after it must still be read.
    const std::vector<std::uint8_t> junk{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    insert(kUuidA, "A", Rect{0, 0, 10, 10}, &junk);
    insert(kUuidB, "B", Rect{0, 0, 20, 20});
    Array records{wanted(kUuidA, "A"), wanted(kUuidB, "B")};
    ReadStampLib::getSharedController().DBread_sqlite3(records, db);
    EXPECT_EQ(names(), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(logged("[DB] !!! OBJS = nil stampName = A"));
}

} // namespace
} // namespace q7n::test
