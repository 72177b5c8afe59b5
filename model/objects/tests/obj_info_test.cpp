// The information record: limits of names and symbols, the marker percentage, statistics,
// notes and OK pictures, and restarting the statistics.
#include <cstring>
#include <string>

#include "model/objects/tests/object_images.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/log/date_texts.h"
#include "platform/log/message_strings.h"
#include "platform/system/clock.h"

namespace {

using q7n::HandleToId;
using q7n::IdToHandle;
using q7n::test::StoreTest;
using namespace q7n::obj;

// Adds to the store fixture what the information record tests share: objects with a record,
// readers that return the stored texts as strings, a preferences block made on demand and a clock
// that moves only when a test advances it. Global state that a test leaves behind is put back
// after each one, so the tests do not depend on their order.
class ObjInfoTest : public StoreTest {
protected:
    // The globals go before the base class finishes, because the preferences block is itself a
    // handle and would count as left over in the fixture's handle check. The protection flag is
    // lowered so that it cannot carry over into the next test.
    void TearDown() override {
        gCellPicList.reset();
        gDontClearCellPicture = false;
        if (gPreH) DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // An object of the current side with an information record.
    OBJ** withRecord() {
        // setBeginningDay makes the missing record, which most other setters refuse to do. The
        // check is an EXPECT because an ASSERT may only stand in a function that returns nothing.
        OBJ** o = newObj();
        EXPECT_TRUE(setBeginningDay(o));
        return o;
    }
    // The first call makes a zeroed block, so every preference not set by a test reads as zero.
    // Later calls change single bytes of the same block, and TearDown frees it.
    void setPrefByte(std::size_t at, UInt8 v) {
        if (!gPreH) gPreH = NewHandleClear(kPrefersSize);
        (*gPreH)[at] = char(v);
    }
    // Sixteen bytes hold the longest symbol, 15 bytes, and its closing zero. The getter's result
    // is dropped, so a missing record and an empty symbol both come back as an empty string.
    std::string symbol(OBJ** o) {
        char out[16] = {};
        getObjSymbol(o, out);
        return out;
    }
    // The name field holds 31 bytes of text, hence 32 here with the closing zero.
    std::string name(OBJ** o) {
        char out[32] = {};
        getObjName(o, out);
        return out;
    }

    q7n::test::FakeClock clock;
};

// ---- Marker percentage ---------------------------------------------------------------------------

struct PercentCase {
    const char* symbol; // null: no record
    // 50 is the fallback when no usable number leads the symbol.
    long percent;
};

class MarkerPercent : public ObjInfoTest, public ::testing::WithParamInterface<PercentCase> {};

// The digits at the start count up to the first other character, so "7x0(R1)" gives 7 and "85("
// gives 85. No bracket is needed, as "100" shows. A number further in, as in "R1(70)", is ignored,
// and a leading zero value falls back to 50.
TEST_P(MarkerPercent, NumberBeforeTheBracketOrFifty) {
    OBJ** o = newObj();
    // Setting even an empty symbol makes a record, so the null case has to skip the setter to test
    // an object that has none.
    if (GetParam().symbol) {
        ASSERT_TRUE(setObjSymbol(o, GetParam().symbol, 0));
    }
    EXPECT_EQ(getMarkerPercent(o), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Samples, MarkerPercent,
                         ::testing::Values(PercentCase{"70(R12)", 70}, PercentCase{"(R12)", 50},
                                           PercentCase{"0", 50}, PercentCase{"", 50},
                                           PercentCase{nullptr, 50}, PercentCase{"100", 100},
                                           PercentCase{"85(", 85}, PercentCase{"7x0(R1)", 7},
                                           PercentCase{"R1(70)", 50}));

// ---- Byte limits ---------------------------------------------------------------------------------

struct LimitCase {
    const char* given;
    const char* stored;
};

class SymbolLimit : public ObjInfoTest, public ::testing::WithParamInterface<LimitCase> {};

// The object starts without a record, so each case also shows that setObjSymbol makes one, even
// for an empty text.
TEST_P(SymbolLimit, AtMostFifteenBytesOfWholeCharacters) {
    OBJ** o = newObj();
    ASSERT_TRUE(setObjSymbol(o, GetParam().given, 0));
    EXPECT_EQ(symbol(o), GetParam().stored);
    EXPECT_NE(getObjInfoHandle(o), nullptr) << "the symbol made the record";
}

// The limit counts bytes and cuts only between characters. Fourteen letters and one two-byte
// character make 16 bytes, so the last character goes and 14 bytes stay. A backslash is stored as
// an underscore.
INSTANTIATE_TEST_SUITE_P(
    Texts, SymbolLimit,
    ::testing::Values(LimitCase{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
                      LimitCase{"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
                      LimitCase{"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO"},
                      // Two-byte characters: the eighth would end at byte 16 and is left out whole.
                      LimitCase{"ÄÖÜÄÖÜÄÖ", "ÄÖÜÄÖÜÄ"}, LimitCase{"ABCDEFGHIJKLMNÄ", "ABCDEFGHIJKLMN"},
                      LimitCase{"C1\\2", "C1_2"}, LimitCase{"", ""}));

class NameLimit : public ObjInfoTest, public ::testing::WithParamInterface<LimitCase> {};

// setObjName does not make a record, unlike setObjSymbol, so the object must get one first.
TEST_P(NameLimit, AtMostThirtyOneBytesOfWholeCharacters) {
    OBJ** o = withRecord();
    ASSERT_TRUE(setObjName(o, GetParam().given));
    EXPECT_EQ(name(o), GetParam().stored);
}

// Forty digits are cut to 31. Thirty digits and a two-byte character would need 32 bytes, so only
// the 30 digits stay.
INSTANTIATE_TEST_SUITE_P(
    Texts, NameLimit,
    ::testing::Values(LimitCase{"0123456789012345678901234567890123456789",
                                "0123456789012345678901234567890"},
                      LimitCase{"012345678901234567890123456789Ä", "012345678901234567890123456789"},
                      LimitCase{"path\\to\\part", "path_to_part"}, LimitCase{"R1", "R1"}));

// A data block is an information record because it was made or read as one, not because it is
// 100 bytes long; a record read from a file has its handle ids cleared before anything follows.
TEST_F(ObjInfoTest, RecordsAreKnownByHowTheyWereMadeNeverBySize) {
    // This handle stands for a block that belongs to somebody else. Its id is planted in the
    // blocks below, and it must survive when they are disposed of.
    Handle live = NewHandle(4);
    const UInt32 id = HandleToId(live);
    // Builds a block that looks like a record in size and content: its note and picture fields
    // both name the given handle, and the picture tag is in place.
    auto blockNaming = [&](UInt32 named) {
        Handle h = NewHandleClear(kObjInfoSize);
        setInfoField<UInt32>(h, kInfoNote, named);
        setInfoField<UInt32>(h, kInfoOkPictureTag, kOkPictureTag);
        setInfoField<UInt32>(h, kInfoOkPicture, named);
        return h;
    };

    OBJ** plain = newObj();
    (**plain).dataHandle = HandleToId(blockNaming(id));
    // The block was never marked, so it is no record despite its matching size and tag, and the
    // picture it names is not handed out.
    EXPECT_EQ(getObjInfoHandle(plain), nullptr);
    EXPECT_EQ(checkDataSize(plain), 0);
    EXPECT_EQ(ReadOKPicture(plain), nullptr);

    OBJ** read = newObj();
    Handle stored = blockNaming(id);
    // Marking turns a block read from outside into a record and zeroes the ids in it. Those ids
    // come from another run, and a live handle could have the same number by chance.
    ASSERT_TRUE(markObjInfoRecord(stored));
    (**read).dataHandle = HandleToId(stored);
    EXPECT_EQ(getObjInfoHandle(read), stored);
    for (std::size_t at :
         {std::size_t(kInfoNote), std::size_t(kInfoOkPictureTag), std::size_t(kInfoOkPicture)})
        EXPECT_EQ(infoField<UInt32>(stored, at), 0u) << at;
    // A block two bytes short is refused and remains the caller's to dispose of.
    Handle shortBlock = NewHandleClear(kObjInfoSize - 2);
    EXPECT_FALSE(markObjInfoRecord(shortBlock));
    DisposeHandle(shortBlock);

    OBJ** made = newObj();
    // clearInfo returns 1 when it had to make the record and 0 when there already was one.
    ASSERT_EQ(clearInfo(made), 1);
    EXPECT_TRUE(isObjInfoRecord(getObjInfoHandle(made)));

    // Disposing of a record also frees the note and picture it names. Only the missing mark on the
    // first block and the cleared ids in the second keep the planted handle alive.
    for (OBJ** o : {plain, read, made}) disposeDataHandle(o);
    EXPECT_TRUE(q7n::HandleTable::instance().isLive(live));
    DisposeHandle(live);
}

// Name and comment share one 31-byte field, and a mark byte in front tells them apart. Setting one
// therefore replaces the other, and a comment has 30 bytes for its text.
TEST_F(ObjInfoTest, CommentTakesTheNameFieldBehindItsMark) {
    OBJ** o = withRecord();
    char out[32];
    ASSERT_TRUE(setObjName(o, "R1"));
    // The false result means that no comment is there afterwards, not that nothing changed: the
    // name "R1" is gone.
    EXPECT_FALSE(setObjComment(o, ""));
    EXPECT_EQ(name(o), "") << "an empty comment empties the name field";
    EXPECT_FALSE(getObjComment(o, out));
    EXPECT_STREQ(out, "");

    const std::string long40(40, 'c');
    EXPECT_TRUE(setObjComment(o, long40.c_str()));
    ASSERT_TRUE(getObjComment(o, out));
    EXPECT_EQ(std::string(out), std::string(30, 'c')) << "mark and text together are 31 bytes";
    // This getter takes whichever of the two is present and leaves the mark out of the text.
    ASSERT_TRUE(getObjNameOrComment(o, out));
    EXPECT_EQ(std::string(out), std::string(30, 'c'));
    EXPECT_EQ(getObjNameCount(), 0) << "a comment is no name";
    EXPECT_FALSE(convertObjName2Comment(o)) << "already a comment";
}

// Conversion puts the mark in front of the name, so a full name of 31 bytes loses its last one.
// The third object has a record without a name and the fourth no record at all; neither is counted
// or changed.
TEST_F(ObjInfoTest, NamesBecomeCommentsCutToTheField) {
    OBJ** a = withRecord();
    OBJ** b = withRecord();
    OBJ** c = withRecord();
    newObj(); // no record
    setObjName(a, std::string(31, 'n').c_str());
    setObjName(b, "Q3");
    EXPECT_EQ(getObjNameCount(), 2);
    EXPECT_EQ(convertObjName2Comment(), 2);
    char out[32];
    ASSERT_TRUE(getObjComment(a, out));
    EXPECT_EQ(std::string(out), std::string(30, 'n'));
    ASSERT_TRUE(getObjComment(b, out));
    EXPECT_STREQ(out, "Q3");
    EXPECT_FALSE(getObjComment(c, out));
    EXPECT_EQ(getObjNameCount(), 0);
}

TEST_F(ObjInfoTest, WithoutARecordSettersRefuseAndGettersAreEmpty) {
    OBJ** o = newObj();
    // The buffer starts filled, so the checks below show that a failing getter empties it instead
    // of leaving old text.
    char out[32] = "x";
    EXPECT_FALSE(setObjName(o, "A"));
    EXPECT_FALSE(setObjComment(o, "A"));
    EXPECT_FALSE(setObjNumber(o, 3));
    EXPECT_FALSE(setObjNotePtr(o, "n"));
    EXPECT_FALSE(clearTTLNGCounter(o));
    EXPECT_FALSE(setModifyDay(o));
    // ttlCheckUp reports nothing back, so the count of 0 and the missing data block at the end are
    // the evidence that it left the object alone.
    ttlCheckUp(o, 4);
    EXPECT_FALSE(getObjName(o, out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(getObjSymbol(o, out));
    EXPECT_EQ(getObjNumber(o), 0);
    EXPECT_EQ(getTtlChecks(o), 0u);
    EXPECT_EQ(checkDataSize(o), 0);
    EXPECT_EQ(ReadOKPicture(o), nullptr);
    EXPECT_EQ(ClearOKPicture(o), 0);
    EXPECT_EQ(KillOKPictureID(o), 0);
    EXPECT_EQ(dataHandle(o), nullptr) << "nothing was made";
}

// ---- Groups ------------------------------------------------------------------------------------------

TEST_F(ObjInfoTest, GroupSymbolReachesEveryMemberOfTheInstanceOnly) {
    // An instance is known by groupNo and groupSubNo together. Records 4 and 5 share the group
    // number but not the sub-number, so a symbol set through record 2 must not reach them.
    auto v = makeList(6);
    // Instance 1: records 1..3; instance 2 of the same group: records 4..5.
    for (int i = 1; i <= 5; ++i) {
        (**v[i]).groupNo = 7;
        (**v[i]).groupSubNo = i <= 3 ? 1 : 2;
    }
    // Only one member has a record beforehand, so the group setter must both use an existing
    // record and make the missing ones.
    setBeginningDay(v[3]);
    ASSERT_TRUE(setObjSymbol(v[2], "U\\5", 1));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(symbol(v[i]), "U_5") << i;
    EXPECT_EQ(symbol(v[4]), "");
    EXPECT_EQ(symbol(v[0]), "");

    char out[16];
    // The empty symbol gives record 4 a record without text. The plain getter then fails, while
    // the one with the group argument goes on to record 5 and finds "Q9".
    setObjSymbol(v[4], "", 0);
    setObjSymbol(v[5], "Q9", 0);
    EXPECT_FALSE(getObjSymbol(v[4], out));
    ASSERT_TRUE(getObjSymbol(v[4], out, 1)) << "the first member with a symbol";
    EXPECT_STREQ(out, "Q9");

    // Group names keep their backslashes.
    ASSERT_TRUE(setObjNameForGroup(v[1], "a\\b"));
    // Record 4 has had a record since its empty symbol was set, so its empty name shows the limit
    // of the instance and not a missing record.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(name(v[i]), "a\\b");
    EXPECT_EQ(name(v[4]), "");
}

// ---- Statistics and texts ---------------------------------------------------------------------------

TEST_F(ObjInfoTest, InfoTextsOfAnObject) {
    OBJ** o = withRecord();
    setObjSymbol(o, "R7", 0);
    setObjComment(o, "left side");
    setObjNumber(o, 42);
    // The clock stands still until it is advanced, so this is also the time at which withRecord
    // stamped the beginning day. The modify day comes exactly 3600 seconds later.
    const UInt32 start = q7n::time::macSecondsNow();
    clock.advanceSeconds(3600);
    ttlCheckUp(o, 3);
    ttlNgkUp(o, 1);
    setModifyDay(o);

    char buf[8][kObjInfoTextSize];
    char* texts[8];
    for (int i = 0; i < 8; ++i) texts[i] = buf[i];
    ASSERT_TRUE(getObjInfo(o, texts));
    EXPECT_STREQ(texts[0], "R7");
    EXPECT_STREQ(texts[1], "42");
    // One of three checks gives 33.33 percent and 333333 per million, with the fraction dropped.
    EXPECT_STREQ(texts[2], "33.33");
    EXPECT_STREQ(texts[3], "333333");
    EXPECT_STREQ(texts[4], "3");
    EXPECT_STREQ(texts[5], "1");
    EXPECT_STREQ(texts[6], getDateTime(start));
    EXPECT_STREQ(texts[7], getDateTime(start + 3600));

    // With this preference bit set, the comment is added to the symbol after a comma; before, the
    // first text was "R7" alone. Clearing the counters also tests the rates when there are no
    // checks to divide by.
    setPrefByte(kPrefInfoTexts, 0x2);
    clearTTLNGCounter(o);
    ASSERT_TRUE(getObjInfo(o, texts));
    EXPECT_STREQ(texts[0], "R7, left side");
    EXPECT_STREQ(texts[2], "0.00") << "no checks";
    EXPECT_STREQ(texts[3], "0");
    EXPECT_FALSE(getObjInfo(newObj(), texts));
}

// The note and picture fields hold ids of handles that the record owns. Copying them along would
// give two records the same note and lose the target's own, so setObjDatas leaves these fields of
// the target as they are.
TEST_F(ObjInfoTest, CopyingARecordInKeepsTheObjectsOwnNoteAndPicture) {
    OBJ** a = withRecord();
    OBJ** b = withRecord();
    setObjName(a, "from a");
    setObjNotePtr(a, "note of a");
    setObjNotePtr(b, "note of b");
    Handle picture = q7n::test::patternHandle(30, 1);
    setInfoField<UInt32>(getObjInfoHandle(b), kInfoOkPictureTag, kOkPictureTag);
    setInfoField<UInt32>(getObjInfoHandle(b), kInfoOkPicture, HandleToId(picture));

    ObjInfo info;
    ASSERT_TRUE(getObjDatas(a, &info));
    ASSERT_TRUE(setObjDatas(b, &info));
    EXPECT_EQ(name(b), "from a");
    EXPECT_STREQ(getObjNotePtr(b), "note of b");
    EXPECT_STREQ(getObjNotePtr(a), "note of a");
    EXPECT_EQ(ReadOKPicture(b), picture);
    // Erasing both at the end frees each note once: the fixture's handle count tells.
}

TEST_F(ObjInfoTest, NoteIsACopyOwnedByTheRecord) {
    OBJ** o = withRecord();
    std::string text = "first";
    ASSERT_TRUE(setObjNotePtr(o, text.c_str()));
    // Changing the source string afterwards shows that the record does not point into it.
    text[0] = 'X';
    EXPECT_STREQ(getObjNotePtr(o), "first");
    ASSERT_TRUE(setObjNotePtr(o, "second"));
    EXPECT_STREQ(getObjNotePtr(o), "second");
    clearAllObjNotePtr();
    EXPECT_EQ(getObjNotePtr(o), nullptr);
}

// ---- OK picture ------------------------------------------------------------------------------------

TEST_F(ObjInfoTest, ClearingTheOkPictureFreesItAndDiscardsCellPicturesUnlessProtected) {
    OBJ** o = withRecord();
    // Writes the tag and the id straight into the record, which then owns the new picture.
    auto give = [&](long n) {
        Handle p = q7n::test::patternHandle(n, 2);
        setInfoField<UInt32>(getObjInfoHandle(o), kInfoOkPictureTag, kOkPictureTag);
        setInfoField<UInt32>(getObjInfoHandle(o), kInfoOkPicture, HandleToId(p));
        return p;
    };
    give(70);
    gCellPicList = std::make_unique<CellPicList>();
    gDontClearCellPicture = true;
    EXPECT_EQ(ClearOKPicture(o), 70);
    EXPECT_EQ(ReadOKPicture(o), nullptr);
    EXPECT_NE(gCellPicList, nullptr) << "protected";
    gDontClearCellPicture = false;
    EXPECT_EQ(ClearOKPicture(o), 0);
    EXPECT_EQ(gCellPicList, nullptr);

    Handle moved = give(20);
    gCellPicList = std::make_unique<CellPicList>();
    // KillOKPictureID only forgets the id and frees nothing, so the test must dispose of the
    // picture itself. Its result is not the picture's size, which is 20.
    EXPECT_EQ(KillOKPictureID(o), 100);
    EXPECT_EQ(ReadOKPicture(o), nullptr);
    EXPECT_EQ(GetHandleSize(moved), 20) << "the picture went elsewhere and stays";
    EXPECT_EQ(gCellPicList, nullptr);
    DisposeHandle(moved);
}

// ---- Restarting the statistics ---------------------------------------------------------------------

TEST_F(ObjInfoTest, ClearInfoResetsAnExistingRecord) {
    // Counters go back to zero and the modify day becomes the current time, 100 seconds after the
    // start, but the beginning day is kept. A past result block is made as well if the object has
    // none.
    OBJ** o = withRecord();
    const UInt32 start = q7n::time::macSecondsNow();
    ttlCheckUp(o, 5);
    ttlNgkUp(o, 2);
    clock.advanceSeconds(100);
    EXPECT_EQ(clearInfo(o), 0);
    EXPECT_EQ(getTtlChecks(o), 0u);
    EXPECT_EQ(getTtlNgs(o), 0u);
    Handle info = getObjInfoHandle(o);
    EXPECT_EQ(infoField<UInt32>(info, kInfoBeginningDay), start);
    EXPECT_EQ(infoField<UInt32>(info, kInfoModifyDay), start + 100);
    ASSERT_NE(pastResult(o), nullptr);
    EXPECT_EQ(GetHandleSize(pastResult(o)), kPastResultSize);
}

TEST_F(ObjInfoTest, ClearInfoReplacesANameTextWithoutFreeingWhatItsBytesSeemToName) {
    Handle victim = NewHandle(8);
    const UInt32 victimId = HandleToId(victim);
    OBJ** stamp = newObj();
    Handle text = NewHandleClear(40);
    std::memcpy(*text, "PARTS:CHIP", 10);
    // Offset 32 is where a record keeps the id of its note. Code that took this text for a record
    // would free the victim here.
    std::memcpy(*text + 32, &victimId, 4);
    (**stamp).dataHandle = HandleToId(text);

    EXPECT_EQ(clearInfo(stamp), 1);
    EXPECT_EQ(checkDataSize(stamp), 100);
    EXPECT_EQ(IdToHandle(victimId), victim) << "a text holds no handles to free";
    DisposeHandle(victim);
}

// The result is 1 if at least one record had to be made, 0 if all objects had theirs, and 2 if
// memory ran short. The first two calls show that a second pass finds nothing left to make.
TEST_F(ObjInfoTest, ClearObjDatasReportsMadeRecordsAndMemoryShortage) {
    OBJ** a = withRecord();
    OBJ** b = newObj();
    (**a).ngStopCounters[0] = 4;
    EXPECT_EQ(clearObjDatas(), 1);
    EXPECT_EQ(checkDataSize(b), 100);
    // The unary plus hands the macro a plain value, since it would otherwise bind a reference to
    // the field itself.
    EXPECT_EQ(+(**a).ngStopCounters[0], 0);
    // An empty message text would make the alert count below meaningless, so the text is checked
    // first.
    ASSERT_STRNE(getCStrings(128, 43), "");
    EXPECT_EQ(alerts(getCStrings(128, 43)), 1);
    EXPECT_EQ(clearObjDatas(), 0);

    OBJ** c = newObj();
    presenter.answer = 0;
    // Only 50 bytes are free above the reserve and a record takes 100, so the third object stays
    // without one.
    setFreeMemory(kMemoryReserve + 50);
    EXPECT_EQ(clearObjDatas(), 2);
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(alerts(getCStrings(128, 44)), 1);
    EXPECT_EQ(checkDataSize(c), 0);
}

TEST_F(ObjInfoTest, ClearPastZeroFillsOrReplaces) {
    OBJ** o = newObj();
    Handle past = q7n::test::patternHandle(kPastResultSize, 3);
    (**o).pastResult = HandleToId(past);
    // A block of the right size is zeroed in place and the same handle comes back.
    EXPECT_EQ(clearPast(o), past);
    for (long i = 0; i < kPastResultSize; ++i) ASSERT_EQ((*past)[i], 0);
    // The old block is freed before the field gets another id, or nothing would own it any more.
    // The new one has 20 bytes, the wrong size, so clearPast must replace it.
    disposePast(o);
    (**o).pastResult = HandleToId(q7n::test::patternHandle(20, 3));
    Handle fresh = clearPast(o);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetHandleSize(fresh), kPastResultSize);
}

} // namespace
