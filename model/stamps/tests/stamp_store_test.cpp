// Numbering, naming, finding, listing and counting stamps.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/stamps/tests/stamp_fixture.h"

namespace {

using q7n::test::StampTest;
using namespace q7n::obj;

class StampStore : public StampTest {};

// getNewShapeNoMax gives one more than the highest number, getNewShapeNo one more than the count
// of stamps. They part where there are gaps or repeats: {1, 2, 7} gives 8 and 4, {5, 5} gives 6
// and 3.
TEST_F(StampStore, NewNumbersFollowTheHighestAndTheCount) {
    struct Case {
        std::vector<short> numbers;
        short max;
        short count;
    };
    const Case cases[] = {
        {{}, 1, 1},
        {{1, 2, 7}, 8, 4},
        {{5, 5}, 6, 3},
        {{3, 1, 2}, 4, 4},
    };
    for (const Case& c : cases) {
        {
            // The stamps of the case before must go first, or they would count again: with {1, 2,
            // 7} still there, {5, 5} would give 8 and 6 instead of 6 and 3.
            SideScope side(kSideStamp);
            clearObjHiSpeed();
        }
        for (short n : c.numbers) stamp(n, "s");
        EXPECT_EQ(getNewShapeNoMax(), c.max) << c.numbers.size();
        EXPECT_EQ(getNewShapeNo(), c.count) << c.numbers.size();
    }
}

// A name without the separator is handled in two ways: GetFolderName and GetLastName both leave it
// whole, while GetFolderAndLastName gives an empty folder and the whole name as the last part. Its
// folder part also keeps the closing separator, which GetFolderName drops.
TEST_F(StampStore, FolderAndLastNamesCutAtTheLastSeparator) {
    struct Case {
        char sep;
        const char* name;
        const char* folderName; // GetFolderName
        const char* lastName;   // GetLastName
        const char* folderPart; // GetFolderAndLastName
    };
    const Case cases[] = {
        {'/', "A/B/C", "A/B", "C", "A/B/"},
        {'/', "ABC", "ABC", "ABC", ""},
        {'/', "/X", "", "X", "/"},
        {'/', "A/", "A", "", "A/"},
        {':', "LIB:R:0402", "LIB:R", "0402", "LIB:R:"},
        {':', "LIB/R", "LIB/R", "LIB/R", ""},
    };
    for (const Case& c : cases) {
        // The three functions take no separator argument, so it has to be set before they are
        // called.
        setSeparator(c.sep);
        char a[256], b[256], folder[256], last[256];
        // GetFolderName and GetLastName overwrite the name they are given, so they need a copy
        // each.
        std::strcpy(a, c.name);
        std::strcpy(b, c.name);
        GetFolderName(a);
        GetLastName(b);
        GetFolderAndLastName(c.name, folder, last);
        EXPECT_STREQ(a, c.folderName) << c.name;
        EXPECT_STREQ(b, c.lastName) << c.name;
        EXPECT_STREQ(folder, c.folderPart) << c.name;
        EXPECT_EQ(std::string(folder) + last, c.name) << "the two parts make the name again";
    }
}

// Ranking the separator first is not enough for this order: character by character, A/B/C would
// then come before A/B0. The expected sign is the opposite, because names directly in a folder
// come before those of its sub-folders.
TEST_F(StampStore, FolderOrderPutsTheSeparatorFirstAndKeepsFoldersTogether) {
    struct Case {
        char sep;
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {'/', "A/Z", "AB", -1},    // the separator before any other character
        {'/', "AB", "ABC", -1},    // the shorter first
        {'/', "F/B", "F/A", 1},    // same folder: by the last field
        {'/', "A/B/C", "A/B0", 1}, // a sub-folder after the names of its parent folder
        {'/', "X/\xE9", "X/e", 1}, // bytes compare unsigned
        {'/', "Q/1", "Q/1", 0},    // equal
        {':', "A:Z", "AB", -1},    // whichever character is the separator
        {':', "A/Z", "AB", -1},    // '/' is an ordinary character then: '/' < 'B'
        {':', "A:Z", "A!", -1},    // the separator even before a smaller byte
    };
    for (const Case& c : cases) {
        int r = compareStampNamesAZ(c.a, c.b, c.sep);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1. The swapped call
        // must give the opposite sign, as a sort needs a consistent order.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        int back = compareStampNamesAZ(c.b, c.a, c.sep);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
    // The plain order knows no separator: '!' (33) sorts before '/' (47).
    EXPECT_GT(compareStampNamesPlain("A/Z", "A!"), 0);
    EXPECT_LT(compareStampNamesAZ("A/Z", "A!", '/'), 0);
}

TEST_F(StampStore, StampListSortsByThePreferredOrderAndNamesUnnamedStamps) {
    stamp(1, "AB");
    stamp(2, nullptr);
    stamp(3, "A/Z");
    OBJ** emptyName = stamp(4, "");
    stamp(5, "A/B");
    stamp(6, "A!");
    (**emptyName).inspected = 1;

    // Reads the list back as names: the object id is copied out of the bytes of each entry and
    // turned into its stamp again.
    auto listed = [](Handle list, long n) {
        std::vector<std::string> v;
        for (long i = 0; i < n; ++i) {
            UInt32 id;
            std::memcpy(&id, *list + i * sizeof(StampListEntry) + offsetof(StampListEntry, stamp), 4);
            v.push_back(nameText(fromId<OBJ>(id)));
        }
        return v;
    };
    long n = -1;
    // Listing also changes the stamps: those with no name or an empty one are given a numbered
    // name, and the inspected byte is cleared.
    Handle list = getStampListHandle(&n);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(listed(list, n),
              (std::vector<std::string>{".NoNameStamp1", ".NoNameStamp2", "A/B", "A/Z", "A!", "AB"}));
    EXPECT_EQ((**emptyName).inspected, 0) << "state bytes cleared";
    // The data handle is resized to the new name and its closing zero: 13 characters make 14
    // bytes.
    EXPECT_EQ(GetHandleSize(dataHandle(emptyName)), long(std::strlen(".NoNameStamp2") + 1));
    // The list belongs to the caller, who disposes of it after use.
    DisposeHandle(list);

    // In the plain order A! moves ahead of A/B, as '!' is 33 and '/' is 47. The unnamed stamps
    // stay in front because '.' is 46 and 'A' is 65, and they keep the names that the first
    // listing gave them.
    q7n::prefs::write<SInt32>(kPrefStampListPlainOrder, 1);
    list = getStampListHandle(&n);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listed(list, n),
              (std::vector<std::string>{".NoNameStamp1", ".NoNameStamp2", "A!", "A/B", "A/Z", "AB"}));
    DisposeHandle(list);

    SideScope side(kSideStamp);
    clearObjHiSpeed();
    // The count starts at a wrong value to show that an empty side sets it to 0 as well as
    // returning no list.
    n = 7;
    EXPECT_EQ(getStampListHandle(&n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(StampStore, LookupsFollowRenamesAndTakeTheFirstOfRepeatedNumbersAndNames) {
    OBJ** a = stamp(3, "LIB/R0402");
    OBJ** b = stamp(5, "LIB/C0603");
    OBJ** c = stamp(3, "LIB/R0402");
    // The current side is not the stamp side, so the lookups below have to reach the stamps by
    // themselves; the last check of the test is that they leave this side as it was.
    gSide = kSideA;

    EXPECT_EQ(getShapeObj2(3), a);
    EXPECT_EQ(getShapeObj2(5), b);
    EXPECT_EQ(getShapeObj2(9), nullptr);
    EXPECT_EQ(getShapeObj3(3), a) << "no index table: the stamp side is walked";
    // The buffer starts with other text to show that a failed search empties it and does not leave
    // an old name behind.
    char name[256] = "junk";
    EXPECT_EQ(searchShapeName(5, name), b);
    EXPECT_STREQ(name, "LIB/C0603");
    EXPECT_EQ(searchShapeName(8, name), nullptr);
    EXPECT_STREQ(name, "");

    EXPECT_EQ(findStampName("LIB/R0402"), a);
    // The search goes on from the given stamp and does not start again at the head: from a it
    // finds c, from c nothing, although a has the same name.
    EXPECT_EQ(findSameStampName(a), c);
    EXPECT_EQ(findSameStampName(c), nullptr);
    EXPECT_EQ(findStampName("LIB/R040"), nullptr) << "whole names only";
    EXPECT_EQ(findStampName(""), nullptr);

    // The lookups differ in their side effect: this one leaves gNowStampObj alone, while
    // getStampWithName and getStampWithZ set it to the stamp they find.
    EXPECT_EQ(getStampWithNameNoSetNowStamp("LIB/C0603"), b);
    EXPECT_EQ(gNowStampObj, nullptr);
    EXPECT_EQ(getStampWithName("LIB/C0603"), b);
    EXPECT_EQ(gNowStampObj, b);
    EXPECT_EQ(getStampWithZ(3), a);
    EXPECT_EQ(gNowStampObj, a);

    setName(a, "LIB/R0402X");
    EXPECT_EQ(findStampName("LIB/R0402"), c) << "the renamed stamp no longer answers to its old name";
    EXPECT_EQ(findStampName("LIB/R0402X"), a);

    // The table is made after the rename, so LIB/R0402 now leads to c alone. Its entries are in
    // strcmp order, not in list order.
    findStampName_makeTable(kSideStamp);
    ASSERT_EQ(sFindStampNameTableCount, 3);
    for (std::int64_t i = 1; i < sFindStampNameTableCount; ++i)
        EXPECT_LE(std::strcmp(sFindStampNameTable[i - 1].name, sFindStampNameTable[i].name), 0);
    for (OBJ** s : {a, b}) EXPECT_EQ(findStampName_fromTable(nameText(s).c_str()), s);
    EXPECT_EQ(findStampName_fromTable("LIB/R0402"), c);
    EXPECT_EQ(getStampWithNameNoSetNowStamp_fromTable("LIB/C0603"), b);
    EXPECT_EQ(findStampName_fromTable("LIB/NONE"), nullptr);
    // A pack entry's name field: the name ends at its first zero byte, whatever follows.
    EXPECT_EQ(findStampName_fromTable(std::string_view("LIB/C0603\0\0junk", 15)), b);
    EXPECT_EQ(findStampName_fromTable(std::string_view("LIB/C0603", 7)), nullptr) << "a prefix is no name";

    setName(c, "LIB/R0402X");
    // The table is made again after the rename so that it holds the new name, which a and c now
    // share.
    findStampName_makeTable(kSideStamp);
    EXPECT_EQ(findStampName_fromTable("LIB/R0402X"), a) << "repeated names: the first in list order";

    findStampName_clearTable();
    EXPECT_EQ(sFindStampNameTableCount, 0);
    EXPECT_EQ(findStampName_fromTable("LIB/C0603"), b) << "no table: the linear search";
    EXPECT_EQ(findStampName_fromTable(std::string_view("LIB/C0603\0x", 11)), b);
    EXPECT_EQ(gSide, kSideA);
}

TEST_F(StampStore, TableLeavesUnnamedStampsOutAndIsAbsentForAnEmptySide) {
    // With no stamps to list there is no table at all: the pointer is null, not an empty block.
    findStampName_makeTable(kSideStamp);
    EXPECT_EQ(sFindStampNameTableCount, 0);
    EXPECT_EQ(sFindStampNameTable, nullptr);
    stamp(1, nullptr);
    stamp(2, "");
    OBJ** named = stamp(3, "N");
    findStampName_makeTable(kSideStamp);
    ASSERT_EQ(sFindStampNameTableCount, 1);
    EXPECT_EQ(sFindStampNameTable[0].stamp, named);
    // Stamp 2 does have an empty name, but an empty name is not an answer to a search.
    EXPECT_EQ(findStampName_fromTable(""), nullptr);
}

TEST_F(StampStore, DuplicateChecksHonourTheExcludedAndTheStopStamp) {
    OBJ** a = stamp(1, "F/one");
    OBJ** b = stamp(2, "F/two");
    OBJ** c = stamp(3, "G/one");
    OBJ** d = stamp(4, "F/two");
    gSide = kSideB;

    // The excluded stamp is passed over, so that a stamp does not count as its own duplicate:
    // without b the answer is d, with nothing excluded it is b.
    EXPECT_EQ(checkDoubleBoxingStampName("F/two", b), d);
    EXPECT_EQ(checkDoubleBoxingStampName("F/two", nullptr), b);
    EXPECT_EQ(checkDoubleBoxingStampName("F/one", a), nullptr);

    struct Stop {
        OBJ** excluded;
        OBJ** stop;
        OBJ** expected;
    };
    // The list order is a, b, c, d, and F/two is the name of b and d. The walk ends with the stop
    // stamp, which is itself still compared.
    const Stop stops[] = {
        {b, c, nullptr}, // the duplicate lies after the stop stamp
        {b, d, d},       // the stop stamp itself is the duplicate
        {nullptr, a, nullptr},
        {nullptr, b, b},
        {b, nullptr, nullptr}, // no stop stamp: nothing
    };
    for (const Stop& s : stops) {
        EXPECT_EQ(checkDoubleBoxingStampName2("F/two", s.excluded, s.stop), s.expected);
        EXPECT_EQ(gSide, kSideB) << "the caller's side, also after stopping";
    }

    // Only the folder of the given name matters: no stamp is called F/new, yet the first stamp in
    // F/ that is not excluded is returned.
    EXPECT_EQ(checkDoubleBoxingFolderName("F/new", nullptr), a);
    EXPECT_EQ(checkDoubleBoxingFolderName("F/new", a), b);
    EXPECT_EQ(checkDoubleBoxingFolderName("G/x", c), nullptr);
    EXPECT_EQ(checkDoubleBoxingFolderName("H/x", nullptr), nullptr);

    // The marks are cleared first so that only c and d carry 7 in the checks below.
    setStampRefCon(0);
    (**d).refCon = 7;
    (**c).refCon = 7;
    // A number as first argument selects the overload that looks for a mark. Stamp c has the mark
    // but lies in G/, so for a in F/ the answer is d; for c no other stamp of G/ is marked.
    EXPECT_EQ(checkDoubleBoxingFolderName(7L, a), d) << "mark and folder of the excluded stamp";
    EXPECT_EQ(checkDoubleBoxingFolderName(7L, c), nullptr);
    EXPECT_EQ(getStampRefCons(7), 2);
    // The length includes the folder: F/one has 5 characters, its last name only 3.
    EXPECT_EQ(getMaxLengthInFolder("F/"), 5);
    EXPECT_EQ(getMaxLengthInFolder("Z/"), 0);
}

TEST_F(StampStore, UseStampMarkCountsUsersAndPackChildrenAndEmptiesThePasteBuffer) {
    OBJ** one = stamp(1, "P/one");
    OBJ** child = stamp(2, "P/child");
    OBJ** unused = stamp(3, "P/unused");
    OBJ** packStamp = stamp(4, "P/pack", kKindPACK);
    placed(kSideA, 1);
    placed(kSideB, 1);
    OBJ** pack = placed(kSideA, 4, kKindPACK);
    // P/none names no stamp and must not disturb the count of the entry after it.
    setPackChildren(pack, {"P/none", "P/child"});
    placed(kSidePaste, 3);
    gSide = kSideB;

    // The result is the number of stamps in use, not of uses: one, child and the pack stamp make
    // 3, while their refCon values add up to 4.
    EXPECT_EQ(UseStampMark(), 3);
    EXPECT_EQ(getPasteObj(), nullptr);
    EXPECT_EQ(SInt32((**one).refCon), 2);
    EXPECT_EQ(SInt32((**child).refCon), 1) << "used only by a pack on side A";
    EXPECT_EQ(SInt32((**unused).refCon), 0) << "the paste buffer was emptied before counting";
    EXPECT_EQ(SInt32((**packStamp).refCon), 1);
    EXPECT_EQ(gSide, kSideB);
}

TEST_F(StampStore, PackMembershipCountsPacksOnceAndFoldersByUuid) {
    OBJ** child = stamp(1, "LIB/child");
    OBJ** other = stamp(2, "LIB/other");
    OBJ** packA = stamp(3, "PK/a", kKindPACK);
    OBJ** packB = stamp(4, "PK/b", kKindPACK);
    OBJ** notPack = stamp(5, "PK/c");
    setPackChildren(packA, {"LIB/child", "LIB/child"});
    setPackChildren(packB, {"X", "LIB/child", "LIB/other"});
    setPackChildren(notPack, {"LIB/child"});

    // Pack a names the child twice and pack b once, which makes two packs. Stamp 5 names it too
    // but is not of kind PACK, so its entry does not count.
    EXPECT_EQ(isChildOfPack(child), 2) << "each pack once, kind PACK only";
    EXPECT_EQ(isChildOfPack(other), 1);
    EXPECT_EQ(isChildOfPack(packA), 0);

    EXPECT_EQ(isChildPackOfFolder("LIB/"), 0) << "no stamp of the folder has a uuid";
    // The copy writes 32 characters and a closing zero, so the uuid field needs room for 33 bytes.
    std::strcpy((**child).uuid, "0123456789abcdef0123456789abcdef");
    std::strcpy((**other).uuid, "fedcba9876543210fedcba9876543210");
    // Here entries are counted, not packs: the two in pack a make 2. Going on to pack b would add
    // its child and other entries and give 4.
    EXPECT_EQ(isChildPackOfFolder("LIB/"), 2) << "pack a names the child twice; the walk stops after it";
    EXPECT_EQ(isChildPackOfFolder(""), 0);
    EXPECT_EQ(isChildPackOfFolder("NONE/"), 0);
}

TEST_F(StampStore, SortNumbersCountAGroupOnce) {
    OBJ** b = stamp(1, "F/b");
    OBJ** a = stamp(2, "F/a");
    OBJ** g1 = stamp(3, "G/1");
    OBJ** g2 = stamp(4, "G/2");
    (**g1).groupNo = (**g2).groupNo = 9;
    // Numbers follow the names, not the order of creation, so F/a gets 1 although F/b was made
    // first. Group 9 takes a single number, 3, for its first stamp; the other gets -1. The result
    // is the count of numbers given out.
    EXPECT_EQ(giveStampNameSortNumber(), 3);
    EXPECT_EQ((**a).ngCode, 1);
    EXPECT_EQ((**b).ngCode, 2) << "ungrouped stamps each count";
    EXPECT_EQ((**g1).ngCode, 3);
    EXPECT_EQ((**g2).ngCode, -1);
    // This lookup depends on the numbers just stored in ngCode, so giveStampNameSortNumber has to
    // run first.
    EXPECT_EQ(getShapeObjWithSortNo(2), b);
}

} // namespace
