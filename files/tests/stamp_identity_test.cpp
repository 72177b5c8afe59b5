// Stamp identity: uuids kept unique by the oldest time stamp, the records written for the stamp
// database, the uuids of a pack's stamps and the uuid table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "files/tests/program_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::obj;
using plist::Array;
using plist::Dict;
using plist::Value;

// This has the valid form of 32 lowercase hex digits, so it is replaced only for being shared or
// on request, not for its form.
constexpr const char* kShared = "00112233445566778899aabbccddeeff";

// The tests put stamps on the stamp side, run the shared writer over them, and check both the
// records it returns and what it changed in the stamps. The writer is one object for the whole
// process, so its two switches carry over from test to test unless they are set again.
class StampIdentityTest : public ProgramTest {
protected:
    // Starts with every stamp as a target, so a test need not place objects that use its stamps.
    // Tests about use or renewal change the switches themselves.
    void SetUp() override {
        ProgramTest::SetUp();
        writer().setUUIDResetAll(false);
        writer().setTargetAll(true);
    }
    // The uuid table leads to stamps of this test, so it is cleared before the base class tears
    // down.
    void TearDown() override {
        search_uuid_clearTable();
        writer().setUUIDResetAll(false);
        writer().setTargetAll(false);
        ProgramTest::TearDown();
    }
    static WriteStampLib& writer() { return WriteStampLib::getSharedController(); }
    static OBJ** stamp(const char* name, SInt16 number, const char* uuid = "", const char* time = "") {
        SideScope scope(kSideStamp);
        OBJ** o = newObj();
        (**o).rect = Rect{0, 0, 10, 10};
        (**o).stampNo = number;
        Handle h = NewHandleClear(Size(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name));
        (**o).dataHandle = HandleToId(h);
        // strncpy fills the rest of its count with zeros, so a short uuid such as "0123" is
        // followed by zeros only, and the default "" gives a stamp without one.
        std::strncpy((**o).uuid, uuid, 40);
        std::strncpy((**o).timeStamp, time, 31);
        return o;
    }
    static std::string text(const Value& record, const char* key) {
        const Value* v = record.find(key);
        return v && v->string() ? *v->string() : std::string("<none>");
    }
};

// The stamps are from 2010, 2012 and 2011, so A keeps the uuid while B and C each get another. The
// set has three members only if the new ones also differ from each other.
TEST_F(StampIdentityTest, TheOldestStampKeepsASharedUuidAndTheOthersGetNewOnes) {
    OBJ** a = stamp("A", 1, kShared, "2010-01-01 00:00:00 +0000");
    OBJ** b = stamp("B", 2, kShared, "2012-01-01 00:00:00 +0000");
    OBJ** c = stamp("C", 3, kShared, "2011-01-01 00:00:00 +0000");
    upeddata = 0;
    Array records;
    EXPECT_EQ(writer().write2DBQ7(records), "");
    EXPECT_EQ(uuidOf(a), kShared);
    std::set<std::string> uuids{uuidOf(a), uuidOf(b), uuidOf(c)};
    EXPECT_EQ(uuids.size(), 3u);
    EXPECT_EQ(uuidOf(b).size(), 32u);
    EXPECT_EQ(uuidOf(c).size(), 32u);
    // Giving out new uuids changes the stamps, so the program must be marked as changed; the value
    // was set to 0 before the call to make this visible.
    EXPECT_NE(upeddata, 0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(text(records[0], "uuid"), kShared);
    EXPECT_EQ(text(records[0], "stampName"), "A");
    const Value* day = records[0].find("M_Day");
    ASSERT_TRUE(day && day->date());
    // 2010-01-01 00:00 UTC is 14610 days after the start of 1970, and 14610 * 86400 = 1262304000.
    EXPECT_EQ(unixOfDate(*day->date()), 1262304000);
    EXPECT_EQ(records[0].find("pack_uuids")->array()->size(), 0u);
}

TEST_F(StampIdentityTest, DistinctValidUuidsLeaveTheProgramUnchanged) {
    stamp("A", 1, "0123456789abcdef0123456789abcdef", "2010-01-01 00:00:00 +0000");
    stamp("B", 2, "fedcba9876543210fedcba9876543210", "2010-01-01 00:00:00 +0000");
    upeddata = 0;
    Array records;
    writer().write2DBQ7(records);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(upeddata, 0);
}

TEST_F(StampIdentityTest, GroupedStampsAreLeftOutAndCounted) {
    for (SInt16 i = 1; i <= 3; ++i) (**stamp("G", i, "")).groupNo = 1;
    stamp("plain", 4, "");
    Array records;
    const std::string message = writer().write2DBQ7(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(text(records[0], "stampName"), "plain");
    // The message has to give the number of stamps left out. It is empty when none are, as the
    // test of the shared uuid shows.
    EXPECT_NE(message.find('3'), std::string::npos) << message;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
        // A grouped stamp is skipped before uuids are given out, so it must still have none.
        if ((**o).groupNo != 0) {
            EXPECT_EQ(uuidOf(o), "");
        }
    }
}

TEST_F(StampIdentityTest, RenewingAllUuidsGivesFreshOnesAndKeepsTheStamps) {
    OBJ** a = stamp("A", 1, kShared, "2010-01-01 00:00:00 +0000");
    // Switched off first to show that asking for new uuids turns it on again by itself.
    writer().setTargetAll(false);
    writer().setUUIDResetAll(true);
    EXPECT_TRUE(writer().targetAll());
    Array records;
    writer().write2DBQ7(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(text(records[0], "prev_uuid"), kShared);
    EXPECT_EQ(text(records[0], "uuid").size(), 32u);
    EXPECT_NE(text(records[0], "uuid"), kShared);
    // The new uuid exists only in the record, next to the old one as "prev_uuid". The stamp keeps
    // its own, unlike the stamps that lose a shared uuid.
    EXPECT_EQ(uuidOf(a), kShared);
}

TEST_F(StampIdentityTest, WithoutTargetAllOnlyStampsInUseAreWritten) {
    stamp("used", 1, "");
    stamp("unused", 2, "");
    {
        // An object on side A that carries stamp number 1 is what makes that stamp count as used.
        // The inner block ends the scope before the writer runs.
        SideScope scope(kSideA);
        (**newObj()).stampNo = 1;
    }
    writer().setTargetAll(false);
    Array records;
    writer().write2DBQ7(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(text(records[0], "stampName"), "used");
    // Whatever the writer does to find the stamps in use, it must leave refCon at 0 on written and
    // skipped stamps alike.
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) EXPECT_EQ((**o).refCon, 0);
}

TEST_F(StampIdentityTest, AnInvalidTimeStampIsRenewedWhenWritten) {
    OBJ** a = stamp("A", 1, kShared, "yesterday");
    EXPECT_FALSE(isValidTimeStamp(a));
    Array records;
    writer().write2DBQ7(records);
    // The new time goes into the stamp itself, not just into the record.
    EXPECT_TRUE(isValidTimeStamp(a)) << timeStampOf(a);
    EXPECT_TRUE(parseTimeStampText(timeStampOf(a)).has_value());
}

TEST_F(StampIdentityTest, APackListsEachOfItsStampsUuidsOnce) {
    stamp("A", 1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    stamp("B", 2, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    OBJ** pack = stamp("P", 3);
    (**pack).kind = kKindPACK;
    // A is repeated both directly and again after B, so comparing with the previous child alone
    // would not be enough. The result is A, then B, in order of first appearance; a name without a
    // stamp adds nothing.
    const char* children[] = {"A", "A", "B", "A", "A", "missing"};
    const long n = long(std::size(children));
    Handle h = NewHandleClear(long(q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(n)));
    auto* u = reinterpret_cast<UniObj*>(*h);
    u->type = SymbolObjTypeUniversal;
    std::memcpy(*h + q7n::uni::kPackCount, &n, 4);
    for (long i = 0; i < n; ++i)
        std::strcpy(*h + q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i) +
                        q7n::uni::kPackStampName,
                    children[i]);
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(h));
    const Array uuids = writer().Pack_uuids(pack);
    ASSERT_EQ(uuids.size(), 2u);
    EXPECT_EQ(*uuids[0].string(), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(*uuids[1].string(), "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    // The first stamp on the side is not a pack, so its list is empty.
    EXPECT_TRUE(writer().Pack_uuids(getHeadObjSide(kSideStamp)).empty());
}

TEST_F(StampIdentityTest, TheUuidTableFindsStampsWithAndWithoutTheTable) {
    OBJ** a = stamp("A", 1, "cccccccccccccccccccccccccccccccc");
    OBJ** b = stamp("B", 2, "0123456789abcdef0123456789abcdef");
    stamp("short", 3, "0123");
    search_uuid_makeTable(kSideStamp);
    // The stamp with the uuid "0123" is not entered, as that is not 32 digits long.
    EXPECT_EQ(sSearchUUIDTableCount, 2);
    // The first pass searches with the table and then clears it; the second must give the same
    // answers without it.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(search_uuid_fromTable("cccccccccccccccccccccccccccccccc"), a) << pass;
        EXPECT_EQ(search_uuid_fromTable("0123456789abcdef0123456789abcdef"), b) << pass;
        EXPECT_EQ(search_uuid_fromTable("ffffffffffffffffffffffffffffffff"), nullptr) << pass;
        search_uuid_clearTable();
    }
}

TEST_F(StampIdentityTest, SupplyingARecordAddsTheStampDictionary) {
    stamp("A", 1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    stamp("B", 2, "");
    // A uuid that is found decides. A well-formed but unknown one falls back to the name, and the
    // malformed "zz" to "prev_uuid". The malformed "short" with only a name adds nothing, even
    // though A exists. In the last case the empty "OBJS" already there must stay, so it has no
    // name and gives "", which differs from null, where no key may appear.
    struct Case {
        Dict record;
        const char* expected; // stamp name of "OBJS", or null for none
    } cases[] = {
        {Dict{{"uuid", Value("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")}}, "A"},
        {Dict{{"uuid", Value("ffffffffffffffffffffffffffffffff")}, {"stampName", Value("B")}}, "B"},
        {Dict{{"uuid", Value("zz")}, {"prev_uuid", Value("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")}}, "A"},
        {Dict{{"uuid", Value("short")}, {"stampName", Value("A")}}, nullptr},
        {Dict{{"uuid", Value("ffffffffffffffffffffffffffffffff")}}, nullptr},
        {Dict{{"uuid", Value("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")}, {"OBJS", Value(Dict{})}}, ""},
    };
    for (Case& c : cases) {
        writer().supplyStampDict(c.record);
        const auto it = c.record.find("OBJS");
        if (!c.expected) {
            EXPECT_EQ(it, c.record.end());
            continue;
        }
        ASSERT_NE(it, c.record.end());
        const Value* name = it->second.find("stampName");
        EXPECT_EQ(name ? *name->string() : std::string(), c.expected);
    }
}

TEST_F(StampIdentityTest, AStampEditedByALoggedInOperatorCarriesTheName) {
    hooks::Hooks<files::StampDatabaseHooks>::Scoped scope;
    OBJ** a = stamp("A", 1);
    char info[64] = {};
    // The name is stored only when someone is logged in and the second argument is 1. Both failing
    // combinations come first, because a name stored earlier would hide them.
    SetTimeStamp(a, 1);
    EXPECT_FALSE(getStampInfoUniversal(a, 1, info, sizeof info));
    hooks::Hooks<files::StampDatabaseHooks>::get().loginName = [] { return std::string("operator7"); };
    SetTimeStamp(a, 0);
    EXPECT_FALSE(getStampInfoUniversal(a, 1, info, sizeof info));
    SetTimeStamp(a, 1);
    ASSERT_TRUE(getStampInfoUniversal(a, 1, info, sizeof info));
    EXPECT_STREQ(info, "operator7");
    EXPECT_TRUE(isValidTimeStamp(a));
}

TEST_F(StampIdentityTest, TimeStampsAndUuidsHaveTheirTextForms) {
    // 12:34:56 at +0900 is 03:34:56 UTC, so the offset must be subtracted. The second check goes
    // from number to text and back, so it does not depend on the zone in which the text is
    // written.
    EXPECT_EQ(parseTimeStampText("2011-05-04 12:34:56 +0900"), 1304480096);
    EXPECT_EQ(parseTimeStampText(timeStampText(1304480096)), 1304480096);
    EXPECT_FALSE(parseTimeStampText("Tuesday"));
    OBJ** a = stamp("A", 1);
    SetTimeStamp(a, 0);
    EXPECT_TRUE(isValidTimeStamp(a));
    EXPECT_LE(timeStampOf(a).size(), 31u);
    const std::string u = newUuidText();
    ASSERT_EQ(u.size(), 32u);
    EXPECT_EQ(u.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(u, newUuidText());
}

} // namespace
} // namespace q7n::test
