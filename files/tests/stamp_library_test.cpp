// Stamp-library files and records carrying stamp dictionaries: which stamps are appended, with
// which identity, names and merge codes, and what a damaged record leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "files/stamp_library.h"
#include "files/tests/program_fixture.h"
#include "model/objects/group_record.h"
#include "platform/system/typed_stream.h"

namespace q7n::test {
namespace {

using namespace q7n::obj;
using plist::Array;
using plist::Dict;
using plist::Value;

// The tests put one of these inside a stamp's own dictionary and the other on the record around
// it, so the identity a loaded stamp ends up with tells which place it came from.
constexpr const char* kInsideUuid = "11111111111111111111111111111111";
constexpr const char* kRecordUuid = "22222222222222222222222222222222";

// Builds its input from real stamps: dictionaryOf turns a stamp into its dictionary, record wraps
// that with a name, and existing puts a stamp into the program for the records to meet.
class StampLibraryTest : public ProgramTest {
protected:
    // A stamp dictionary made from a stamp that is removed again.
    static Dict dictionaryOf(const char* name, Rect r, const char* uuid = "") {
        OBJ** o;
        {
            SideScope scope(kSideStamp);
            o = newObj();
        }
        (**o).rect = r;
        (**o).stampNo = 9;
        std::strncpy((**o).uuid, uuid, 40);
        // One cleared byte more than the name, so the copy of strlen bytes below is still ended by
        // a zero.
        Handle h = NewHandleClear(Size(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name));
        (**o).dataHandle = HandleToId(h);
        // The dictionary has to be made while the stamp exists. The stamp is then removed under
        // its own side, so it does not show up in the list the tests check.
        Dict d = WriteStampLib::getSharedController().makeDictionary(o);
        SideScope scope(kSideStamp);
        disposeObj(o);
        return d;
    }
    static Value record(const char* name, Dict objs, const char* uuid = nullptr) {
        Dict r{{"stampName", Value(name)}, {"OBJS", Value(std::move(objs))}};
        if (uuid) r["uuid"] = Value(uuid);
        return Value(std::move(r));
    }
    static OBJ** existing(const char* name, SInt16 number) {
        SideScope scope(kSideStamp);
        OBJ** o = newObj();
        (**o).stampNo = number;
        (**o).rect = Rect{0, 0, 5, 5};
        Handle h = NewHandleClear(Size(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name));
        (**o).dataHandle = HandleToId(h);
        return o;
    }
    static std::vector<std::string> stampNames() {
        std::vector<std::string> v;
        for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
            char name[kStampNameBufferSize];
            getStampNameText(o, name);
            v.push_back(name);
        }
        return v;
    }
};

TEST_F(StampLibraryTest, ALibraryFileGivesOneStampPerNameWithItsIdentity) {
    Array records;
    records.push_back(record("B", dictionaryOf("B", Rect{0, 0, 10, 10}), kRecordUuid));
    // b refers into the array's last element, so it is used before the next push_back, which could
    // move the elements.
    Dict& b = *records.back().dict();
    b["M_Day"] = Value(dateOfUnix(1304480096));
    records.push_back(record("A", dictionaryOf("A", Rect{0, 0, 20, 20}, kInsideUuid)));
    records.push_back(record("A", dictionaryOf("A", Rect{0, 0, 30, 30})));
    const auto bytes = typedstream::archive(Value(records));
    const auto path = dir() / "library.splb";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before LoadStampLib opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Cleared after the stamps for the dictionaries have come and gone, so a nonzero value at the
    // end comes from the loading.
    upeddata = 0;

    // Zero does not tell that anything was loaded, since a broken or missing file answers 0 too;
    // the stamp list and upeddata show it.
    EXPECT_EQ(LoadStampLib(path.c_str()), 0);
    ASSERT_EQ(stampNames(), (std::vector<std::string>{"A", "B"}));
    OBJ** a = getHeadObjSide(kSideStamp);
    OBJ** bb = next(a);
    // The first A after sorting is the one kept.
    const Rect ar = (**a).rect;
    EXPECT_EQ(ar.right, 20);
    EXPECT_EQ(uuidOf(a), kInsideUuid);
    EXPECT_EQ(uuidOf(bb), kRecordUuid);
    EXPECT_EQ(timeStampOf(bb), timeStampText(1304480096));
    // Both dictionaries were made from a stamp numbered 9, so the loading must have given at least
    // one of them another number.
    EXPECT_NE((**a).stampNo, (**bb).stampNo);
    EXPECT_EQ((**a).blockNo, 0);
    EXPECT_EQ((**bb).blockNo, 0);
    EXPECT_NE(upeddata, 0);
}

// A stored date beyond any time stamp (damage; 1.1e47 s, NaN) or at the year 10,000: the stamp
// comes in without a time stamp; the last second of the year 9999 still shows.
TEST_F(StampLibraryTest, AStoredDateOutOfRangeLeavesTheStampWithoutItsTimeStamp) {
    // Dates count from 2001, whose first second is 978307200 in Unix time. 253402300800 -
    // 978307200 = 252423993600 is thus the first second of the year 10,000, and one less is the
    // last that shows. Zero is a valid date, the start of 2001, not a missing one.
    const struct {
        double secondsSince2001;
        bool shown;
    } cases[] = {{1.1e47, false},
                 {-1.1e47, false},
                 {std::nan(""), false},
                 {253402300800.0 - 978307200.0, false},
                 {253402300799.0 - 978307200.0, true},
                 {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsSince2001);
        Array records;
        records.push_back(record("D", dictionaryOf("D", Rect{0, 0, 10, 10}), kRecordUuid));
        (*records.back().dict())["M_Day"] = Value(plist::Date{c.secondsSince2001});
        const auto bytes = typedstream::archive(Value(records));
        const auto path = dir() / "dated.splb";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_EQ(LoadStampLib(path.c_str()), 0);
        ASSERT_EQ(stampNames(), std::vector<std::string>{"D"});
        OBJ** d = getHeadObjSide(kSideStamp);
        EXPECT_EQ(timeStampOf(d).empty(), !c.shown);
        // Without this removal the next case's D would meet a stamp of its own name and go through
        // the replacement instead of being appended.
        SideScope scope(kSideStamp);
        disposeObj(d);
    }
}

TEST_F(StampLibraryTest, AFileThatIsNoLibraryAppendsNothing) {
    const auto path = dir() / "broken.splb";
    std::ofstream(path, std::ios::binary) << "typedstream? no";
    // A readable archive, but its top value is a single dictionary instead of an array of records.
    const auto notArray = typedstream::archive(Value(Dict{{"stampName", Value("A")}}));
    const auto path2 = dir() / "dict.splb";
    std::ofstream(path2, std::ios::binary)
        .write(reinterpret_cast<const char*>(notArray.data()), std::streamsize(notArray.size()));
    upeddata = 0;
    for (const auto& p : {path, path2, dir() / "missing.splb"}) {
        EXPECT_EQ(LoadStampLib(p.c_str()), 0);
        EXPECT_EQ(getHeadObjSide(kSideStamp), nullptr) << p;
    }
    EXPECT_EQ(upeddata, 0);
}

TEST_F(StampLibraryTest, AnIncomingStampOfAnExistingNameIsOfferedToReplaceIt) {
    existing("A", 1);
    existing("Z", 2);
    Dict incoming = dictionaryOf("A", Rect{0, 0, 40, 40});
    hooks::Hooks<model::StampMergeHooks>::Scoped scope;
    std::vector<UpDateStamp::Row> offered;
    // Stands in for running the panel. It copies the rows for the checks after DBread and confirms
    // without changing a selection, so A's row must come already selected.
    hooks::Hooks<model::StampMergeHooks>::get().runUpDateStamp = [&](UpDateStamp& panel) {
        offered = panel.rows();
        return panel.myAction(UpDateStamp::kOK);
    };
    Array records{record("A", incoming)};
    ReadStampLib::getSharedController().DBread(records);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].name, "A");
    EXPECT_TRUE(offered[0].select);
    // Replaced in place: two stamps, the new A's outline.
    ASSERT_EQ(stampNames(), (std::vector<std::string>{"A", "Z"}));
    // The old A was 5 wide and the incoming one is 40, so the width proves that the contents were
    // replaced.
    const Rect r = (**getHeadObjSide(kSideStamp)).rect;
    EXPECT_EQ(r.right, 40);
}

TEST_F(StampLibraryTest, AnEmptyArrayOnlyClearsTheMarks) {
    OBJ** a = existing("A", 1);
    (**a).refCon = 5;
    upeddata = 0;
    Array none;
    ReadStampLib::getSharedController().DBread(none);
    EXPECT_EQ(stampNames(), (std::vector<std::string>{"A"}));
    EXPECT_EQ((**a).refCon, 0);
    EXPECT_EQ(upeddata, 0);
}

TEST_F(StampLibraryTest, ARecordWithoutItsStampStopsTheReadingAndLeavesNoEmptyStamp) {
    Dict broken = dictionaryOf("B", Rect{0, 0, 10, 10});
    // The record keeps its name and its OBJS dictionary; just the entry inside is gone. C after it
    // is intact, so its absence from the list shows that the reading stopped at B.
    broken.erase("OBJ");
    Array records{record("A", dictionaryOf("A", Rect{0, 0, 10, 10})), record("B", broken),
                  record("C", dictionaryOf("C", Rect{0, 0, 10, 10}))};
    ReadStampLib::getSharedController().DBread(records);
    EXPECT_EQ(stampNames(), (std::vector<std::string>{"A"}));
}

TEST_F(StampLibraryTest, ARecordNameThatDiffersFromTheStampsReplacesIt) {
    Array records{record("Renamed", dictionaryOf("Old", Rect{0, 0, 10, 10}))};
    ReadStampLib::getSharedController().DBread(records);
    EXPECT_EQ(stampNames(), (std::vector<std::string>{"Renamed"}));
    EXPECT_TRUE(logged("[DB] DB_StampName(Renamed) != (*oh)->data(Old) recovered."));
}

// The names block after a group record: an empty or unknown name keeps its own entry and does not
// move the names after it.
TEST_F(StampLibraryTest, GroupMembersAreRejoinedSlotBySlot) {
    struct Case {
        const char* names[3]; // source, member 0, member 1
        SInt16 source;
        SInt32 member0, member1;
    } cases[] = {
        {{"S", "", "B"}, 7, -1, 5},
        {{"S", "X", "B"}, 7, -1, 5},
        {{"", "B", "S"}, -1, 5, 7},
    };
    for (const Case& c : cases) {
        // 5 and 7 are the numbers the names must lead to. With S, X and B, S gives the source 7, X
        // matches nothing and leaves member 0 at -1, and B still gives member 1 its 5.
        existing("B", 5);
        existing("S", 7);
        OBJ** g = existing("G", 9);
        (**g).groupNo = 1;
        (**g).srcStampNo = -1;
        // Three fixed slots of 256 bytes follow the two-member record: the source name at +0,
        // member 0 at +256 and member 1 at +512.
        const long size = q7n::group::bareSize(2) + 3 * 256;
        Handle h = NewHandleClear(size);
        // u points straight into the handle's block, so it is used before any later call that
        // could move the block.
        auto* u = reinterpret_cast<UniObj*>(*h);
        u->type = kGroupTypeUniversal;
        const SInt32 two = 2;
        std::memcpy(*h + 164, &two, 4);
        for (int i = 0; i < 3; ++i) std::strcpy(*h + q7n::group::bareSize(2) + 256 * i, c.names[i]);
        addUniversalHandleTypes(g, reinterpret_cast<UniObj**>(h));
        UniObj** rec = getUniversalHandle(g, kGroupTypeUniversal);
        // The source and both entries start at -1, which no stamp here has as its number, so a -1
        // afterwards means the name was not joined.
        setGroupEntryStamp(rec, 0, -1);
        setGroupEntryStamp(rec, 1, -1);
        rejoinGroupsByName();
        EXPECT_EQ((**g).srcStampNo, c.source) << c.names[1];
        EXPECT_EQ(groupEntryStamp(rec, 0), c.member0) << c.names[1];
        EXPECT_EQ(groupEntryStamp(rec, 1), c.member1) << c.names[1];
        // A failed EXPECT does not leave the loop, so each case gets here and the next one starts
        // without a second B, S or G. rec must not be used after this.
        clearProgram();
    }
}

} // namespace
} // namespace q7n::test
