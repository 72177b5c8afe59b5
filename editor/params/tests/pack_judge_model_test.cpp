// The pack judgement panel's record rules: the matrix and OR numbers between the pack record and
// the panel, the angle-limit items, spreading to the packs of the stamp, the copy checks and the
// heights.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/params/pack_judge_model.h"
#include "model/objects/angle_fields.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/tests/pack_fixture.h"

namespace q7n::params {
namespace {

namespace pj = packjudge;
namespace ang = obj::angle;

class PackJudgeModel : public test::PackTest {
protected:
    // A pack of n members of one stamp placed in a row, every member with its own matrix bits and
    // OR number, so that a store that moves any of them shows in the record's bytes.
    OBJ** packOf(int n, OBJ** stamp = nullptr) {
        // Packs that are to share a member stamp get it passed in; without one, a new stamp is
        // made for the call.
        if (!stamp) stamp = makeStamp("M", {0, 0, 20, 20});
        std::vector<std::pair<OBJ**, std::pair<double, double>>> members;
        for (int i = 0; i < n; ++i) members.push_back({stamp, {10.0 * i, 0.0}});
        OBJ** p = makePack({100, 100, 200, 500}, members);
        for (long i = 0; i < n; ++i) {
            // The unsigned product wraps and gives each member other bits. Bit i % 32 is then
            // cleared, so that member i leaves column i free and the column is not full from the
            // start.
            pack::setOkPatternMask(rec(p), i, UInt32(0x9E3779B9u * UInt32(i + 1)) & ~(UInt32(1) << (i % 32)));
            // The remainder keeps the number within 0 to 99, the range that loading leaves alone.
            // A larger one would come back clamped and spoil the byte comparison.
            pack::setAltGroup(rec(p), i, SInt32((i * 7) % 100));
        }
        return p;
    }
    // Copies the whole handle, header and entries alike, because the store writes into the record
    // in place. The copy taken before is what makes a stray write visible, even in an entry the
    // panel doesn't show.
    static std::vector<UInt8> bytesOf(SymbolObjUni** r) {
        const UInt8* b = pack::bytes(r);
        return {b, b + GetHandleSize(reinterpret_cast<Handle>(r))};
    }
    // Creates an object and hooks it into entry i of the pack's record. It takes the stamp number
    // from that entry, so the entry must already exist and the two agree.
    OBJ** member(OBJ** p, long i, SInt16 kind, Rect r = {0, 0, 40, 40}) {
        OBJ** head = nullptr;
        OBJ** m = newObj(&head);
        (**m).kind = kind;
        (**m).rect = r;
        (**m).stampNo = pack::stampNumber(rec(p), i);
        pack::setInstance(rec(p), i, m);
        return m;
    }
};

TEST_F(PackJudgeModel, TheRecordLoadsAndStoresByteForByte) {
    struct Case {
        int members;
        bool orOnly;
        int rows;
    };
    // The matrix has 32 rows at most, so 33 members load as 32 rows; by OR numbers alone all 33
    // are shown. The member count stays 33 in both cases.
    for (const Case& c : {Case{5, false, 5}, Case{32, false, 32}, Case{33, false, 32}, Case{33, true, 33}}) {
        SCOPED_TRACE(std::to_string(c.members) + (c.orOnly ? " by OR numbers" : " with the matrix"));
        OBJ** p = packOf(c.members);
        const std::vector<UInt8> before = bytesOf(rec(p));
        pj::JudgeMatrix m;
        EXPECT_EQ(pj::load(m, rec(p), c.orOnly), c.rows);
        EXPECT_EQ(m.members, c.members);
        // The column comes first and the row second: cell (0, 1) is bit 0 of member 1's mask.
        EXPECT_EQ(m.ticked(0, 1), (pack::okPatternMask(rec(p), 1) & 1) != 0);
        pj::store(m, rec(p));
        EXPECT_EQ(bytesOf(rec(p)), before);

        // An edit of the last row reaches the record, and only there.
        ASSERT_TRUE(pj::toggleCell(m, 31, std::min(c.rows, 32) - 1) ||
                    pack::okPatternMask(rec(p), std::min(c.rows, 32) - 1) != 0);
        pj::setOrNumber(m, c.rows - 1, 42);
        pj::store(m, rec(p));
        EXPECT_EQ(pack::altGroup(rec(p), c.rows - 1), 42);
        if (c.members > c.rows) {
            // The 33rd member has no row here, so its number must still be the one packOf gave it:
            // 32 * 7 = 224, and 224 % 100 = 24.
            EXPECT_EQ(pack::altGroup(rec(p), c.members - 1), (32 * 7) % 100) << "not shown";
        }
    }
}

TEST_F(PackJudgeModel, BadRecordsLoadClampedAndWithinTheMatrix) {
    OBJ** p = packOf(3);
    pack::setAltGroup(rec(p), 0, 250);
    pack::setAltGroup(rec(p), 1, -4);
    pack::setCount(rec(p), 40); // claims more entries than the handle holds
    pj::JudgeMatrix m;
    // The rows follow from what the handle really holds, three entries, and not from the stored
    // count of 40. Trusting the count would read past the end of the record.
    EXPECT_EQ(pj::load(m, rec(p), true), 3);
    EXPECT_EQ(m.orNumbers[0], 99);
    EXPECT_EQ(m.orNumbers[1], 0);
    // Edits are clamped like loaded values: 1000 becomes 99 and -1 becomes 0.
    pj::setOrNumber(m, 2, 1000);
    EXPECT_EQ(m.orNumbers[2], 99);
    pj::setOrNumber(m, 2, -1);
    EXPECT_EQ(m.orNumbers[2], 0);
    EXPECT_EQ(pj::load(m, nullptr, false), 0) << "no record, no rows";
}

TEST_F(PackJudgeModel, AColumnNeverHoldsEveryMember) {
    OBJ** p = packOf(3);
    // The masks from packOf could already tick cells of column 4, so they are zeroed to let the
    // ticks below start from an empty column.
    for (long i = 0; i < 3; ++i) pack::setOkPatternMask(rec(p), i, 0);
    pj::JudgeMatrix m;
    pj::load(m, rec(p), false);
    EXPECT_TRUE(pj::toggleCell(m, 4, 0));
    EXPECT_TRUE(pj::toggleCell(m, 4, 2));
    // Members 0 and 2 are ticked, so member 1 is the last free one of three. Once member 0 is
    // unticked, the same cell can be ticked.
    EXPECT_FALSE(pj::toggleCell(m, 4, 1)) << "the last free cell is refused";
    EXPECT_FALSE(m.ticked(4, 1));
    EXPECT_TRUE(pj::toggleCell(m, 4, 0)) << "untick";
    EXPECT_TRUE(pj::toggleCell(m, 4, 1));
    // The count equals the five calls made above, the refused one included.
    EXPECT_EQ(m.changed, 5);
}

TEST_F(PackJudgeModel, ClearThenUndoRestoresMatrixAndOrNumbers) {
    for (bool orOnly : {false, true}) {
        SCOPED_TRACE(orOnly ? "by OR numbers" : "with the matrix");
        OBJ** p = packOf(33);
        pj::JudgeMatrix m;
        pj::load(m, rec(p), orOnly);
        pj::setOrNumber(m, 3, 17);
        const auto cells = m.cells;
        const auto ors = m.orNumbers;
        const int changed = m.changed;
        // The same call does both jobs: the first clears the cells and OR numbers and keeps what
        // was there, the second puts it back. The copies taken above include the change count,
        // which has to return to its old value too.
        pj::clearOrUndo(m);
        EXPECT_TRUE(m.undoShown());
        EXPECT_EQ(m.cells, decltype(m.cells){});
        EXPECT_EQ(m.orNumbers[3], 0);
        EXPECT_EQ(m.orNumbers.size(), orOnly ? 33u : 32u);
        EXPECT_EQ(m.orNumbers.back(), 0) << "every shown row is cleared";
        pj::clearOrUndo(m);
        EXPECT_FALSE(m.undoShown());
        EXPECT_EQ(m.cells, cells);
        EXPECT_EQ(m.orNumbers, ors);
        EXPECT_EQ(m.changed, changed);

        // A matrix edit after Clear turns the button back to Clear.
        pj::clearOrUndo(m);
        // This edit gives up the kept state, so a further call would clear again instead of
        // bringing back the old matrix.
        pj::toggleCell(m, 0, 0);
        EXPECT_FALSE(m.undoShown());
    }
}

TEST(PackJudgeColumns, LettersNameTheColumns) {
    EXPECT_EQ(pj::columnTitle(0), "A");
    // The 32 columns need more than one alphabet: 0 to 25 are capitals, and 26 onwards start over
    // with small letters, so 31 is 26 + 5, an f.
    EXPECT_EQ(pj::columnTitle(25), "Z");
    EXPECT_EQ(pj::columnTitle(26), "a");
    EXPECT_EQ(pj::columnTitle(31), "f");
}

TEST(PackJudgeLimits, StoredLimitsOpenOnTheirItemAndCloseUnchanged) {
    constexpr int kOffsetItem = 16;
    struct Case {
        SInt16 limit;
        int item;
        const char* title;
    };
    // Limits are stored in tenths, and the fixed items step by 5: 25 sits on item 25 / 5 = 5. The
    // fixed items end at 60 on item 12. Item 13 holds an own value, so 65 opens there with a title
    // although 65 / 5 is 13 as well.
    for (const Case& c :
         {Case{25, 5, ""}, Case{0, 0, ""}, Case{60, 12, ""}, Case{359, kOffsetItem, ""}, Case{33, 13, "3.3"},
          Case{65, 13, "6.5"}, Case{70, 13, "7.0"}, Case{75, 13, "7.5"}}) {
        SCOPED_TRACE(c.limit);
        const pj::LimitChoice choice = pj::limitItemFor(c.limit, kOffsetItem);
        EXPECT_EQ(choice.item, c.item);
        EXPECT_EQ(choice.ownTitle, c.title);
        EXPECT_EQ(pj::limitForItem(choice, kOffsetItem), c.limit) << "closing keeps it";
    }
}

TEST(PackJudgeLimits, TypedOwnLimits) {
    struct Case {
        double typed;
        int item;
        const char* title;
        SInt16 stored;
    };
    for (const Case& c : {Case{2.5, 5, "", 25}, Case{6.0, 12, "", 60}, Case{3.3, 13, "3.3", 33},
                          Case{6.5, 13, "6.5", 65}, Case{7.0, 13, "7.0", 70}}) {
        SCOPED_TRACE(c.typed);
        // A typed value that matches a fixed item selects it and leaves the own title empty: 6.0
        // is 60 and goes to item 12. Others land on item 13, and their title carries the value
        // that limitForItem turns back into tenths.
        const pj::LimitChoice choice = pj::ownLimitEntered(c.typed);
        EXPECT_EQ(choice.item, c.item);
        EXPECT_EQ(choice.ownTitle, c.title);
        EXPECT_EQ(pj::limitForItem(choice, 16), c.stored);
    }
    // The proposal comes from the title for the own item and from the item number for a fixed one,
    // 5 * 0.5 = 2.5. The offset item has no limit of its own to offer and proposes 0.
    EXPECT_DOUBLE_EQ(pj::proposedOwnLimit(13, "3.3", 16), 3.3);
    EXPECT_DOUBLE_EQ(pj::proposedOwnLimit(16, "", 16), 0.0);
    EXPECT_DOUBLE_EQ(pj::proposedOwnLimit(5, "", 16), 2.5);
}

TEST(PackJudgeAngle, TheStepperWrapsAtAHalfTurn) {
    struct Case {
        int from;
        bool up;
        int to;
    };
    for (const Case& c : {Case{170, true, -175}, Case{-170, false, 175}, Case{165, true, 180},
                          Case{-165, false, -180}, Case{0, true, 15}}) {
        SCOPED_TRACE(c.from);
        // A step is 15 degrees. Only a result beyond the half turn wraps: 170 + 15 = 185 becomes
        // -175, while 165 + 15 stays at 180 and -165 - 15 at -180.
        EXPECT_EQ(pj::steppedAngle(c.from, c.up), c.to);
    }
    EXPECT_FALSE(pj::angleFrameUsable(Rect{0, 0, 40, 35})) << "35 wide, 40 high";
    EXPECT_TRUE(pj::angleFrameUsable(Rect{0, 0, 36, 36}));
}

TEST_F(PackJudgeModel, OnlyTheFirstAngleMemberKeepsItsLimit) {
    OBJ** p = packOf(3);
    member(p, 0, kKindRECT);
    OBJ** first = member(p, 1, kKindANGLE);
    OBJ** second = member(p, 2, kKindANGLE);
    obj::set<SInt16>(first, ang::kLimit, 25);
    obj::set<SInt16>(second, ang::kLimit, 30);
    // The call doesn't just look up: it returns the index of the first angle member, past the
    // rectangle at 0, and sets the limit of the later angle member to 0.
    EXPECT_EQ(pj::angleCheckMember(rec(p)), 1);
    EXPECT_EQ(obj::get<SInt16>(first, ang::kLimit), 25);
    EXPECT_EQ(obj::get<SInt16>(second, ang::kLimit), 0);
}

TEST_F(PackJudgeModel, TheEditedMatrixReachesTheLikeMembersOfEveryPackOfTheStamp) {
    OBJ** stamp = makeStamp("M", {0, 0, 20, 20});
    OBJ** edited = packOf(3, stamp);
    OBJ** same = packOf(3, stamp);
    OBJ** reordered = packOf(3, stamp);
    OBJ** apart = packOf(3, stamp);
    OBJ** other = packOf(3, stamp);
    (**other).stampNo = 98;
    // The third pack lists its first and last members the other way round; the fourth has its
    // last member 4 pixels off.
    pack::setOffset(rec(reordered), 0, 20.0, 0.0);
    // The members stand at 0, 10 and 20 in a row, so entry 2 now lies 2.5 pixels from the edited
    // pack's first member and still counts as the same place. The fourth pack's 24 is 4 away from
    // 20 and doesn't.
    pack::setOffset(rec(reordered), 2, 0.0, 2.5);
    pack::setOffset(rec(apart), 2, 24.0, 0.0);
    // Both values are read before the spreading, as they are what the packs left out must still
    // hold afterwards.
    const UInt32 untouched = pack::okPatternMask(rec(other), 1);
    const SInt32 apartOwn = pack::altGroup(rec(apart), 2);

    pj::JudgeMatrix m;
    pj::load(m, rec(edited), false);
    m.cells.fill(0);
    pj::toggleCell(m, 2, 1);
    pj::setOrNumber(m, 2, 7);
    // The spreading works from the edited pack's record, so the matrix has to be stored there
    // first. Cell (2, 1) becomes bit 2 of member 1's mask, 0x4.
    pj::store(m, rec(edited));
    pj::spreadJudgement(edited, m.rows);

    EXPECT_EQ(pack::okPatternMask(rec(same), 1), 0x4u);
    EXPECT_EQ(pack::altGroup(rec(same), 2), 7);
    EXPECT_EQ(pack::okPatternMask(rec(reordered), 1), 0x4u);
    EXPECT_EQ(pack::altGroup(rec(reordered), 0), 7) << "its first member lies where the third is";
    EXPECT_EQ(pack::altGroup(rec(reordered), 2), 0);
    EXPECT_EQ(pack::altGroup(rec(apart), 2), apartOwn) << "4 pixels away: it keeps its own";
    EXPECT_EQ(pack::okPatternMask(rec(apart), 1), 0x4u);
    EXPECT_EQ(pack::okPatternMask(rec(other), 1), untouched) << "another stamp";
    // The matching uses the refCon of the entries as scratch space, which must be back at 0 when
    // it is done.
    for (long i = 0; i < 3; ++i) EXPECT_EQ(pack::refCon(rec(reordered), i), 0) << "work marks cleared";
}

TEST_F(PackJudgeModel, ChangesReachEveryObjectOfTheStamp) {
    OBJ** stamp = makeStamp("M", {0, 0, 20, 20});
    OBJ** a = packOf(2, stamp);
    OBJ** b = packOf(2, stamp);
    OBJ** other = packOf(2, stamp);
    (**other).stampNo = 98;
    // The change type selects the field that is written, and the value goes to a itself as well as
    // to b, which has the same stamp number.
    pj::setAll(a, 25, pj::ChangeType::AngleLimit);
    pj::setAll(a, 3, pj::ChangeType::Find);
    pj::setAll(a, 1, pj::ChangeType::BaseLine);
    for (OBJ** o : {a, b}) {
        EXPECT_EQ(obj::get<SInt16>(o, ang::kLimit), 25);
        EXPECT_EQ(obj::get<SInt16>(o, ang::kFind), 3);
        EXPECT_EQ(obj::get<SInt16>(o, ang::kBaseLineEnable), 1);
    }
    EXPECT_EQ(obj::get<SInt16>(other, ang::kLimit), 0);

    OBJ** angleA = member(a, 1, kKindANGLE);
    OBJ** angleB = member(b, 1, kKindANGLE);
    // For this type the last argument names the angle member that was edited. The limit then goes
    // to its counterpart in the other pack, not to the pack objects.
    pj::setAll(a, 15, pj::ChangeType::AngleCheckLimit, angleA);
    EXPECT_EQ(obj::get<SInt16>(angleB, ang::kLimit), 15);
}

TEST_F(PackJudgeModel, CopyChecksRefuseWithTheirMessages) {
    OBJ** stamp = makeStamp("M", {0, 0, 20, 20});
    makeStamp("Taken", {0, 0, 20, 20});
    OBJ** packStamp = makeStamp("P", {0, 0, 20, 20});
    // The pack is built from members of stamp M and then gets P's number, so that row 0, the
    // pack's own, and the member rows carry different names.
    OBJ** p = packOf(2, stamp);
    (**p).stampNo = (**packStamp).stampNo;
    member(p, 0, kKindRECT);
    member(p, 1, kKindRECT);
    const std::vector<pj::CopyRow> rows = pj::copyRows(p);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].stampName1, "P");
    EXPECT_EQ(rows[1].stampName1, "M");
    EXPECT_EQ(rows[2].num, 2);

    struct Case {
        const char* what;
        std::string packName, memberName;
        int mark;
        const char* message;
        const char* informative;
    };
    const char* same = "Because it is the same, it can't be copied.";
    for (const Case& c : {
             Case{"no member marked", "P2", "M2", 0, same, ""},
             Case{"marked but not renamed", "P2", "M", 1, same, ""},
             Case{"an empty member name", "P2", "", 1, "A name is empty.", ""},
             Case{"a member name taken", "P2", "Taken", 1, "There has already been a stamp of the same name.",
                  "Taken"},
             Case{"a member named as the new pack", "P2", "P2", 1, same, "P2"},
             Case{"the pack's own name", "P", "M2", 1,
                  "Because it is the same pack name, it can't be copied.", ""},
             Case{"an empty pack name", "", "M2", 1, "A pack name is empty.", ""},
             Case{"a pack name taken", "Taken", "M2", 1, "There has already been a stamp of the same name.",
                  "Taken"},
         }) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the names and marks of one case out of the next.
        std::vector<pj::CopyRow> r = rows;
        r[0].stampName2 = c.packName;
        r[1].stampName2 = c.memberName;
        r[1].copyCheck = c.mark;
        // A returned value is a refusal with its texts, and an empty result lets the copy go
        // ahead. An empty list of rows is refused too.
        const auto refusal = pj::copyBeforCheck(r);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(refusal->informative, c.informative);
    }
    EXPECT_TRUE(pj::copyBeforCheck({})) << "no rows";
    std::vector<pj::CopyRow> ok = rows;
    ok[0].stampName2 = "P2";
    ok[1].stampName2 = "M2";
    ok[1].copyCheck = 1;
    EXPECT_FALSE(pj::copyBeforCheck(ok));
}

TEST_F(PackJudgeModel, ANewNameReachesEveryRowOfTheSameStampAndTheMarksGoToTheRecord) {
    OBJ** stamp = makeStamp("M", {0, 0, 20, 20});
    OBJ** p = packOf(3, stamp);
    (**p).stampNo = (**makeStamp("P", {0, 0, 20, 20})).stampNo;
    for (long i = 0; i < 3; ++i) member(p, i, kKindRECT);
    std::vector<pj::CopyRow> rows = pj::copyRows(p);
    // The first call shows that rows without a new name are neither counted nor changed.
    EXPECT_EQ(pj::spreadNewNames(rows), 0) << "nothing renamed";
    rows[2].stampName2 = "M2";
    // Row 2 alone was renamed, but the three members share stamp M, so rows 1 to 3 take the name
    // and the mark. Row 0 belongs to the pack and is left out of the loop below.
    EXPECT_EQ(pj::spreadNewNames(rows), 3);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].stampName2, "M2");
        EXPECT_EQ(rows[i].copyCheck, 1);
    }
    EXPECT_EQ(pj::canNewDidChange(rows, p), 3);
    // The first call wrote the marks into the record, so a second finds no difference. Rows built
    // anew from the pack then show the marks again.
    EXPECT_EQ(pj::canNewDidChange(rows, p), 0) << "stored";
    EXPECT_EQ(pj::copyRows(p)[1].copyCheck, 1);
}

TEST_F(PackJudgeModel, HeightsAreHundredthsTruncatedAndGoToTheStamp) {
    struct Case {
        double shown;
        SInt16 stored;
    };
    for (const Case& c :
         {Case{1.239, 123}, Case{-0.5, -50}, Case{0.29, 29}, Case{-1.239, -123}, Case{0, 0}}) {
        SCOPED_TRACE(c.shown);
        // The value is cut towards zero, so 1.239 gives 123 and -1.239 gives -123. As with the
        // percents, 0.29 must still give 29 although 0.29 * 100 falls just short of it in floating
        // point.
        EXPECT_EQ(pj::storedHeight(c.shown), c.stored);
    }
    EXPECT_DOUBLE_EQ(pj::shownHeight(123), 1.23);

    OBJ** stamp = makeStamp("M", {0, 0, 20, 20});
    OBJ** a = packOf(1, stamp);
    OBJ** b = packOf(1, stamp);
    OBJ** unstampedA = packOf(1, stamp);
    OBJ** unstampedB = packOf(1, stamp);
    (**unstampedA).stampNo = 0;
    (**unstampedB).stampNo = 0;
    pj::applyHeights(a, {1.239, 0.5, -0.5, 1});
    // Both unstamped packs have stamp number 0. Treating 0 as a common stamp would carry the 2.0
    // over to the other one.
    pj::applyHeights(unstampedA, {2.0, 0, 0, 0});
    for (OBJ** o : {a, b}) {
        const pj::HeightValues v = pj::heightsOf(o);
        EXPECT_DOUBLE_EQ(v.upper, 1.23);
        EXPECT_DOUBLE_EQ(v.standard, 0.5);
        EXPECT_DOUBLE_EQ(v.lower, -0.5);
        EXPECT_EQ(v.measureBy2DNG, 1);
    }
    EXPECT_DOUBLE_EQ(pj::heightsOf(unstampedB).upper, 0.0) << "no stamp, shared with nobody";
}

} // namespace
} // namespace q7n::params
