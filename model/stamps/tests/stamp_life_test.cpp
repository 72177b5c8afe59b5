// Creating, renaming and deleting stamps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/objects/tests/store_fixture.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::uni;
using q7n::model::StampLifeHooks;

// Each test builds a small stamp side by hand, calls one command and reads back the numbers, names
// and flags it left. Dialogs are answered through presenter.answer or through lambdas put into
// StampLifeHooks, so a test chooses the button before it makes the call.
class StampLife : public StampTest {
protected:
    // Writes a group record by hand: a head of kGroupMembers bytes, then kGroupMemberSize bytes
    // for each number. The count must agree with the numbers written, because members() walks the
    // record by it.
    static void setMembers(OBJ** o, const std::vector<int>& numbers) {
        Handle h = NewHandleClear(long(kGroupMembers + kGroupMemberSize * numbers.size()));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = kGroupTypeUniversal;
        put32(u, kGroupMemberCount, UInt32(numbers.size()));
        for (std::size_t m = 0; m < numbers.size(); ++m)
            put32(u, kGroupMembers + kGroupMemberSize * m, UInt32(numbers[m]));
        addUniversalHandleTypes(o, u);
    }
    // An object without a group record gives an empty vector, because the loop tests u before it
    // reads the count.
    static std::vector<int> members(OBJ** o) {
        std::vector<int> v;
        UniObj** u = getUniversalHandle(o, kGroupTypeUniversal);
        for (UInt32 m = 0; u && m < get32(u, kGroupMemberCount); ++m)
            v.push_back(int(SInt32(get32(u, kGroupMembers + kGroupMemberSize * m))));
        return v;
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
    // calling test runs on.
    static void givePicture(OBJ** o) { ASSERT_TRUE(addPic(o, makePic())); }

    hooks::Hooks<StampLifeHooks>::Scoped lifeHooks;
};

TEST_F(StampLife, DeletingAStampLowersTheNumbersAboveItEverywhere) {
    OBJ** s1 = stamp(1, "A");
    OBJ** s2 = stamp(2, "B");
    OBJ** s3 = stamp(3, "C");
    OBJ** user2 = placed(kSideA, 2);
    givePicture(user2);
    OBJ** user3 = placed(kSideB, 3);
    OBJ** pasted3 = placed(kSidePaste, 3);
    OBJ** grouped = placed(kSideA, 1);
    (**grouped).groupNo = 1;
    (**grouped).srcStampNo = 3;
    setMembers(grouped, {1, 2, 3});

    // Number 2 goes, so each checked reference to 3 must become 2: the stamp C, the objects on
    // side B and the paste side, and srcStampNo. Number 1 lies below and stays.
    delOneStamp(s2, 0);
    EXPECT_EQ((**s1).stampNo, 1);
    EXPECT_EQ((**s3).stampNo, 2);
    // A user of the deleted stamp is detached with number 0, and the picture it was given above
    // goes too.
    EXPECT_EQ((**user2).stampNo, 0);
    EXPECT_EQ((**user2).picNum, 0);
    EXPECT_FALSE((**user2).flags & kObjFlagHidden) << "its objects stay without the flag";
    EXPECT_EQ((**user3).stampNo, 2);
    EXPECT_EQ((**pasted3).stampNo, 2);
    EXPECT_EQ((**grouped).srcStampNo, 2);
    // Members change by value and keep their slots: 1 stays, the deleted 2 becomes 0, and 3
    // becomes 2. The list still has three entries.
    EXPECT_EQ(members(grouped), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(getShapeObj2(3), nullptr);
    EXPECT_EQ(gNowStampObj, nullptr);

    // With its objects: they are kept hidden with the marks of an undoable hide.
    OBJ** user1 = placed(kSideA, 1);
    delOneStamp(s1, 1);
    EXPECT_TRUE((**user1).flags & kObjFlagHidden);
    EXPECT_EQ((**user1).undoMark, kUndoMarkHideShow);
    EXPECT_EQ(undoJob, kUndoHideShow);
    // C has now been lowered twice, from 3 to 2 and from 2 to 1.
    EXPECT_EQ((**s3).stampNo, 1);
}

TEST_F(StampLife, OperatorDeletionIsRefusedForPackChildrenAndInPackEditing) {
    OBJ** child = stamp(1, "Chip");
    OBJ** pack = stamp(2, "Board/Pack", kKindPACK);
    setPackChildren(pack, {"Chip"});
    // A pack entry holds a stamp number beside the name; entry 0 gets 1, the number of Chip.
    q7n::pack::setStampNumber(q7n::pack::record(pack), 0, 1);
    placed(kSideA, 1);

    std::vector<std::string> opened;
    auto& life = hooks::Hooks<StampLifeHooks>::get();
    life.launchTextEdit = [&](std::string_view name, std::string_view text) {
        opened.push_back(std::string(name) + "|" + std::string(text));
    };
    int dialogs = 0;
    life.openDelShapeVuzo = [&](OBJ**, std::string_view, bool) {
        ++dialogs;
        return short(3);
    };
    // The calls below pass no object, so the stamp to delete is the current one set here.
    setgNowStampObj(child);
    presenter.answer = 0; // the second button: open the text
    EXPECT_EQ(doDelShape(nullptr, 0, 0), 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"Chip|Board/Pack\n"}));
    EXPECT_EQ(getShapeObj2(1), child);
    // The refusal comes before the deletion dialog; its hook would have answered 3, which deletes
    // the stamp.
    EXPECT_EQ(dialogs, 0);

    ScopedValue<SInt32> packEditing{gMainMode, 3};
    EXPECT_EQ(doDelShape(nullptr, 0, 0), 0);
    EXPECT_EQ(getShapeObj2(1), child);
}

TEST_F(StampLife, OperatorDeletionFollowsTheDialogAndRenumbers) {
    struct Case {
        short answer;
        bool deleted;
        bool hidden;
    };
    // Answer 1 cancels, 2 deletes the stamp and leaves its objects visible, 3 deletes it and hides
    // them. The command returns the answer after a deletion and 0 after a cancel.
    for (const Case c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE(c.answer);
        stamp(1, "A");
        OBJ** s = stamp(4, "B");
        OBJ** user = placed(kSideA, 4);
        OBJ** later = stamp(7, "C");
        // Set again in each round, because the lambda refers to that round's s and c.
        hooks::Hooks<StampLifeHooks>::get().openDelShapeVuzo = [&](OBJ** x, std::string_view name, bool all) {
            EXPECT_EQ(x, s);
            EXPECT_EQ(name, "B");
            EXPECT_FALSE(all);
            return c.answer;
        };
        EXPECT_EQ(doDelShape(user, 0, 0), c.deleted ? c.answer : 0);
        EXPECT_EQ(getStampWithNameNoSetNowStamp("B") != nullptr, !c.deleted);
        EXPECT_EQ(bool((**user).flags & kObjFlagHidden), c.hidden);
        // Renumbered after a deletion: 1, 2 without a gap.
        EXPECT_EQ((**later).stampNo, c.deleted ? 2 : 7);
        // Otherwise the stamps of this round would remain, and the next round would add a second
        // stamp with number 1.
        model::resetProgramState();
    }
}

TEST_F(StampLife, UnusedStampsAreDeletedAfterConfirmation) {
    stamp(1, "Used");
    placed(kSideA, 1);
    EXPECT_EQ(doKillNoUseStamp(), 0);
    EXPECT_EQ(alerts("There is no unused stamp."), 1);

    OBJ** unused = stamp(2, "Unused");
    OBJ** unusedPack = stamp(3, "UnusedPack", kKindPACK);
    OBJ** used = stamp(5, "Used2");
    placed(kSideB, 5);
    presenter.answer = 2; // no
    EXPECT_EQ(doKillNoUseStamp(), 0);
    EXPECT_EQ(getStampWithNameNoSetNowStamp("Unused"), unused);
    presenter.answer = 1;
    // The result counts the deleted stamps: Unused and UnusedPack, so a PACK that no object uses
    // counts like a plain stamp.
    EXPECT_EQ(doKillNoUseStamp(), 2);
    // The same alert was shown twice, once for the refused call and once for the confirmed one.
    EXPECT_EQ(alerts("2 unused stamps will be deleted."), 2);
    // Looked up by name, since the old pointers must not be read once the stamps are deleted.
    EXPECT_EQ(getStampWithNameNoSetNowStamp("Unused"), nullptr);
    EXPECT_EQ(getStampWithNameNoSetNowStamp("UnusedPack"), nullptr);
    (void)unusedPack;
    EXPECT_EQ((**used).stampNo, 2);
}

TEST_F(StampLife, RenamesAppendPlusAndReplaceAField) {
    OBJ** a = stamp(1, "A");
    OBJ** other = stamp(2, "A");
    SideScope side(kSideStamp); // the side whose names count
    // Returns 0 when the name clashed and a plus was added, 1 when the name was already free and
    // stays as it is.
    EXPECT_EQ(autoShapeRename(a), 0);
    EXPECT_EQ(nameText(a), "A+");
    EXPECT_EQ(autoShapeRename(a), 1);
    setName(other, "A+");
    EXPECT_EQ(autoShapeRename(a), 0);
    EXPECT_EQ(nameText(a), "A++");

    struct Case {
        const char* before;
        short field;
        const char* after;
    };
    // Fields count from 0, so in AB/C/D field 1 is C and field 2 is D. A name without the wanted
    // field stays unchanged.
    const Case cases[] = {
        {"AB/C/D", 1, "AB/X/D"}, {"AB", 1, "AB"},     {"AB/C", 1, "AB/X"},
        {"AB/C/D", 2, "AB/C/X"}, {"XY/C", 1, "XY/C"},
    };
    model::resetProgramState();
    for (const Case& c : cases) stamp(1, c.before);
    // The result counts matching names, not changed ones: plain AB has no field 1 but is still
    // among the four.
    EXPECT_EQ(rePlaceStampName("AB", "X", '/', 1), 4); // the fifth does not begin with AB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        model::resetProgramState();
        OBJ** s = stamp(1, c.before);
        rePlaceStampName("AB", "X", '/', c.field);
        EXPECT_EQ(nameText(s), c.after);
    }
}

TEST_F(StampLife, FolderClashesOfLoadedStampsPutPlusBeforeTheUngroupedOne) {
    OBJ** old = stamp(1, "Chip/R1");
    OBJ** oldGroup = stamp(2, "Group/G1");
    (**oldGroup).groupNo = 3;
    OBJ** loaded = stamp(3, "Chip/G1");
    (**loaded).refCon = 1;
    (**loaded).groupNo = 5;
    OBJ** loadedPlain = stamp(4, "Group/R2");
    (**loadedPlain).refCon = 1;
    // Chip is shared by an ungrouped old stamp and a grouped loaded one, Group by a grouped old
    // stamp and an ungrouped loaded one. The plus goes to the ungrouped stamp in both cases,
    // whichever side it came from.
    renameFolderOrGroup(loaded);
    EXPECT_EQ(nameText(old), "+Chip/R1");
    EXPECT_EQ(nameText(loadedPlain), "+Group/R2");
    EXPECT_EQ(nameText(oldGroup), "Group/G1");
    EXPECT_EQ(nameText(loaded), "Chip/G1");
}

TEST_F(StampLife, NewStampsAreCleanedCopiesAndTheCommandProposesAndRenames) {
    OBJ** obj = placed(kSideA, 0);
    (**obj).flags204 = 0xFFFF;
    (**obj).rollAngle = 30;
    (**obj).blockNo = 4;
    std::memcpy((**obj).uuid, "0123456789abcdef0123456789abcdef", 33);
    givePicture(obj);
    OBJ** s = addShapeObj(obj, "New");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((**s).stampNo, 1);
    EXPECT_EQ((**obj).stampNo, 1);
    // All sixteen bits were set on the object, so this value shows exactly which ones the copy
    // keeps.
    EXPECT_EQ((**s).flags204, 0x8263);
    EXPECT_EQ((**s).rollAngle, 0);
    EXPECT_EQ((**s).blockNo, 0);
    EXPECT_EQ((**s).uuid[0], 0);
    EXPECT_EQ((**s).uuid[40], 0);
    // Three letters of New and the terminating zero.
    EXPECT_EQ(GetHandleSize(q7n::obj::dataHandle(s)), 4);
    EXPECT_EQ(nameText(s), "New");
    EXPECT_EQ((**s).picNum, 1);
    EXPECT_EQ(gNowStampObj, s);

    // The proposal of a Z-focus object, and a cancel.
    std::string proposed;
    auto& life = hooks::Hooks<StampLifeHooks>::get();
    short answer = 2;
    std::string typed;
    life.inputName2 = [&](char* name, bool, bool) {
        proposed = name;
        // With nothing typed the proposal stays in the buffer; proposed was copied before this
        // line could overwrite it.
        if (!typed.empty()) std::snprintf(name, 256, "%s", typed.c_str());
        return answer;
    };
    OBJ** z = placed(kSideA, 0, kKindZFocus);
    (**z).params402[2] = 1234;
    EXPECT_EQ(newShapeObj(z), nullptr);
    // The parameter 1234 is read as hundredths and shown with one decimal: 12.34 gives 12.3.
    EXPECT_EQ(proposed, "zFocus_12.3");
    (**z).params402[9] = 1;
    newShapeObj(z);
    EXPECT_EQ(proposed, "zFocusAuto_12.3");

    // Rename: the object's stamp takes the typed name and drops its uuid.
    std::memcpy((**s).uuid, "0123456789abcdef0123456789abcdef", 33);
    answer = 3;
    typed = "Renamed";
    // Answer 3 creates no stamp: the one the object already uses is renamed, and a special result
    // tells the caller so.
    EXPECT_EQ(newShapeObj(obj), renamedStampResult());
    EXPECT_EQ(nameText(s), "Renamed");
    EXPECT_EQ((**s).uuid[0], 0);

    // Make with a given name: no dialog.
    answer = 2;
    // The hook would now answer 2, a cancel, so getting a stamp back shows that it was not asked.
    // The object moves from stamp 1 to the new stamp 2.
    OBJ** made = newShapeObjWithName(obj, "Second");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ((**made).stampNo, 2);
    EXPECT_EQ((**obj).stampNo, 2);
    EXPECT_EQ(nameText(made), "Second");
}

} // namespace
} // namespace q7n::test
