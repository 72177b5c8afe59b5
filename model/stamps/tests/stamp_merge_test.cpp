// Merging incoming stamps with the program's own, with the update panel answered by a script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/objects/dup_hooks.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/tests/stamp_fixture.h"

namespace q7n::test {
namespace {

using q7n::model::StampMergeHooks;
using q7n::obj::next;

// The tests put own and incoming stamps on one stamp side, told apart by refCon, and run the merge
// over it. In these tests 0 is an own stamp, 1 an incoming one that is no candidate for the panel,
// 2 a candidate chosen to replace its namesake, and 3 one to be discarded. The panel changes these
// codes, and the merge then acts on them.
class StampMerge : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        // Cleared for each test, because the merge reports through this global whether every
        // candidate was taken.
        gUpdateStampAll = 0;
    }
    // A stamp with a code and an outline.
    OBJ** coded(short number, const char* name, SInt32 code, Rect r = Rect{0, 0, 20, 40}) {
        OBJ** s = stamp(number, name);
        (**s).refCon = code;
        (**s).rect = r;
        return s;
    }
    std::vector<std::string> stampNames() {
        std::vector<std::string> v;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) v.push_back(nameText(s));
        return v;
    }
    // The panel's script: the actions run in order while the panel is shown; the panel rows seen.
    void script(std::vector<std::function<short(UpDateStamp&)>> steps) {
        // The rows are copied before the first step runs, so seen holds the selection as the panel
        // opened. The result of the last step is the panel's answer, so a script that closes the
        // panel must end with its OK or Ignore step.
        hooks::Hooks<StampMergeHooks>::get().runUpDateStamp = [this, steps](UpDateStamp& p) {
            ++shown;
            seen = p.rows();
            short r = 0;
            for (auto& step : steps) r = step(p);
            return r;
        };
    }
    hooks::Hooks<StampMergeHooks>::Scoped mergeHooks;
    hooks::Hooks<q7n::model::DupHooks>::Scoped restoreDup;
    int shown = 0;
    std::vector<UpDateStamp::Row> seen;
};

TEST_F(StampMerge, OkReplacesTheStampInPlaceAndEveryUserKeepsItsOwnPlaceAndIdentity) {
    OBJ** own = coded(3, "R1", 0);
    (**own).filterParam62 = 5;
    coded(4, "C1", 0);
    // The incoming stamp shares the name R1 but not the number, 9 against 3, so the match is made
    // by name.
    OBJ** incoming = coded(9, "R1", 2);
    (**incoming).filterParam62 = 77;

    struct User {
        long side;
        Rect rect;
        SInt16 rollFlag;
        UInt8 variation;
    };
    // Each outline is 20 by 40 like the stamp's, so a rebuilt object can keep its rectangle
    // exactly. Position, roll flag and variation mark differ, to show that each user gets back its
    // own values.
    const User users[] = {
        {kSideA, Rect{100, 200, 120, 240}, 0, 0},
        {kSideA, Rect{300, 50, 320, 90}, 2, kObjModelVariationMark},
        {kSideB, Rect{10, 10, 30, 50}, 0, kObjModelVariationMark},
    };
    std::vector<OBJ**> placedUsers;
    for (std::size_t i = 0; i < std::size(users); ++i) {
        OBJ** u = placed(users[i].side, 3);
        (**u).rect = users[i].rect;
        (**u).rollFlag = users[i].rollFlag;
        (**u).flagBytes262[1] = users[i].variation;
        (**u).objId[0] = UInt8(0xA0 + i);
        (**u).objId[15] = UInt8(i + 1);
        placedUsers.push_back(u);
    }
    script({[](UpDateStamp& p) { return p.myAction(UpDateStamp::kOK); }});

    doStampToStamp(0, 0);

    ASSERT_EQ(shown, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "R1");
    EXPECT_TRUE(seen[0].select);
    EXPECT_EQ(stampNames(), (std::vector<std::string>{"R1", "C1"})) << "the incoming stamp is gone";
    // The record must survive, not only the name: its content changes from 5 to 77 while the
    // pointer stays the head of the side.
    EXPECT_EQ(getHeadObjSide(kSideStamp), own) << "replaced in place, same record";
    EXPECT_EQ(SInt32((**own).filterParam62), 77);
    EXPECT_EQ((**own).refCon, 0);
    // Read after the merge, because the stamps are renumbered and the old number 3 may no longer
    // hold.
    const short n = (**own).stampNo;
    for (std::size_t i = 0; i < std::size(users); ++i) {
        SCOPED_TRACE(i);
        OBJ** u = placedUsers[i];
        EXPECT_EQ((**u).stampNo, n);
        EXPECT_EQ(SInt32((**u).filterParam62), 77) << "rebuilt from the new stamp";
        EXPECT_TRUE(EqualRect(&(**u).rect, &users[i].rect));
        EXPECT_EQ((**u).rollFlag, users[i].rollFlag);
        EXPECT_EQ((**u).flagBytes262[1] & kObjModelVariationMark, users[i].variation);
        EXPECT_EQ((**u).objId[0], UInt8(0xA0 + i));
        EXPECT_EQ((**u).objId[15], UInt8(i + 1));
    }
    // The single candidate was taken, so the flag is 1; the tests that discard one expect 0.
    EXPECT_EQ(gUpdateStampAll, 1);
}

TEST_F(StampMerge, ARowClickedOnceIsDiscardedAndNotEveryStampWasTaken) {
    OBJ** own = coded(1, "R1", 0);
    (**own).filterParam62 = 5;
    coded(2, "R1", 2);
    // The row opens selected, so one click turns code 2 into 3, and OK then removes the incoming
    // stamp. The 0 returned by the first step is replaced by the result of the second.
    script({[](UpDateStamp& p) {
                p.click(0);
                return short(0);
            },
            [](UpDateStamp& p) { return p.myAction(UpDateStamp::kOK); }});

    doStampToStamp(0, 0);

    EXPECT_EQ(stampNames(), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(SInt32((**own).filterParam62), 5);
    EXPECT_EQ(gUpdateStampAll, 0);
}

TEST_F(StampMerge, AKeptDuplicateIsRenamedUntilItsNameIsFree) {
    coded(1, "R1", 0);
    coded(2, "R1+", 0);
    OBJ** kept = coded(3, "R1", 1);

    doStampToStamp(0, 1);

    EXPECT_EQ(shown, 0) << "no stamp of code 2: no panel";
    // R1 is taken, and so is R1+, so the renaming goes on to R1++.
    EXPECT_EQ(nameText(kept), "R1++");
    EXPECT_EQ((**kept).stampNo, 3);
}

TEST_F(StampMerge, IgnoreRemovesEveryIncomingStampAndKeepsTheOwn) {
    OBJ** own = coded(1, "R1", 0);
    (**own).filterParam62 = 5;
    coded(2, "R1", 2);
    coded(3, "NEW", 1);
    coded(4, "C1", 3);
    // Ignore does not look at the codes of the incoming stamps: 1, 2 and 3 all go, even NEW, which
    // clashes with no own name.
    script({[](UpDateStamp& p) { return p.myAction(UpDateStamp::kIgnore); }});

    doStampToStamp(0, 0);

    EXPECT_EQ(stampNames(), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(SInt32((**own).filterParam62), 5);
    EXPECT_EQ(gUpdateStampAll, 0);
}

// The renumbering does not depend on the panel: 5 and 9 become 1 and 2 in list order, and the
// object that used 9 follows to 2.
TEST_F(StampMerge, WithoutACandidateThePanelStaysHiddenAndTheStampsAreStillRenumbered) {
    OBJ** a = coded(5, "A", 0);
    OBJ** b = coded(9, "B", 1);
    OBJ** user = placed(kSideA, 9);

    doStampToStamp(0, 0);

    EXPECT_EQ(shown, 0);
    EXPECT_EQ((**a).stampNo, 1);
    EXPECT_EQ((**b).stampNo, 2);
    EXPECT_EQ((**user).stampNo, 2);
}

TEST_F(StampMerge, SelectAllAndNoneSetTheCodesOfEveryCandidateAndTheRows) {
    coded(1, "B", 0);
    coded(2, "A", 0);
    OBJ** inB = coded(3, "B", 2);
    OBJ** inA = coded(4, "A", 2);
    UpDateStamp panel;
    ASSERT_TRUE(panel.setUp());
    ASSERT_EQ(panel.rows().size(), 2u);
    EXPECT_EQ(panel.rows()[0].name, "A") << "rows sorted by name";
    // A was added after B, yet it comes first; each row carries its stamp, so clicks reach the
    // right record after sorting.
    EXPECT_EQ(panel.rows()[0].oh, inA);

    // The select actions return 0, where OK returns 1. They write 3 or 2 into the stamps at once,
    // before any OK.
    EXPECT_EQ(panel.myAction(UpDateStamp::kSelectNone), 0);
    EXPECT_EQ((**inA).refCon, 3);
    EXPECT_EQ((**inB).refCon, 3);
    EXPECT_FALSE(panel.rows()[0].select || panel.rows()[1].select);
    EXPECT_TRUE(panel.radioNone);
    EXPECT_FALSE(panel.radioAll);

    // Row 1 is B. Its code goes from 3 back to 2, and as one row is now selected, the none button
    // no longer holds.
    panel.click(1);
    EXPECT_EQ((**inB).refCon, 2);
    EXPECT_TRUE(panel.rows()[1].select);
    EXPECT_FALSE(panel.radioNone);

    EXPECT_EQ(panel.myAction(UpDateStamp::kSelectAll), 0);
    EXPECT_EQ((**inA).refCon, 2);
    EXPECT_TRUE(panel.rows()[0].select && panel.rows()[1].select);
    EXPECT_TRUE(panel.radioAll);
}

TEST_F(StampMerge, ChildrenOfAnExistingPackCannotBeChosenAndAreDiscarded) {
    OBJ** pack = coded(1, "P", 0);
    (**pack).kind = kKindPACK;
    // Own pack P names G as its child, which makes the incoming pack G an invalid choice; X
    // belongs to no pack and stays free to choose.
    setPackChildren(pack, {"G"});
    coded(2, "G", 0);
    OBJ** child = coded(3, "G", 2);
    (**child).kind = kKindPACK;
    coded(4, "X", 0);
    coded(5, "X", 2);

    UpDateStamp panel;
    ASSERT_TRUE(panel.setUp());
    ASSERT_EQ(panel.rows().size(), 2u);
    EXPECT_EQ(panel.rows()[0].name, "G");
    EXPECT_TRUE(panel.rows()[0].invalid);
    EXPECT_FALSE(panel.rows()[0].select);
    // setUp itself has already turned the code from 2 to 3.
    EXPECT_EQ((**child).refCon, 3);
    panel.click(0);
    EXPECT_EQ((**child).refCon, 3) << "an invalid row does not toggle";
    EXPECT_EQ(panel.myAction(UpDateStamp::kOK), 1);
    // OK removes the discarded G but leaves both X stamps: replacing the own stamp by the chosen
    // one is left to doStampToStamp, which is not called here.
    EXPECT_EQ(stampNames(), (std::vector<std::string>{"P", "G", "X", "X"}));
}

TEST_F(StampMerge, PackCodesSpreadToTheirPackAndGroupChildren) {
    struct Case {
        const char* what;
        SInt32 packCode, childCode;
        bool childIsPack;
        long code;
        SInt32 wantChild;
        long wantCount;
    };
    // Each row gives the codes of pack and child before the call, whether the child is a PACK, the
    // code to spread, and the child code and count expected. In the last row the incoming pack
    // takes 3 while the count stays 0, so the count covers children and not the pack itself.
    const Case cases[] = {
        {"incoming pack hands its code on", 2, 1, true, 3, 3, 1},
        {"an incoming pack takes the code itself", 1, 2, true, 3, 3, 1},
        {"existing pack: a selected child", 0, 2, true, 5, 5, 1},
        {"existing pack: an existing child stays", 0, 0, true, 5, 0, 0},
        {"plain stamps are not children that count", 2, 2, false, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearObj(getHeadObjSide(kSideStamp));
        // The head must be reset after clearing, or the side would still point at the stamps of
        // the previous case.
        setHeadObjSide(nullptr, kSideStamp);
        OBJ** pack = coded(1, "P", c.packCode);
        (**pack).kind = kKindPACK;
        setPackChildren(pack, {"C"});
        OBJ** child = coded(2, "C", c.childCode);
        if (c.childIsPack) (**child).kind = kKindPACK;
        EXPECT_EQ(packStampAddIsKill(c.code), c.wantCount);
        EXPECT_EQ((**child).refCon, c.wantChild);
        if (c.packCode != 0) {
            EXPECT_EQ((**pack).refCon, SInt32(c.code));
        }
    }
}

TEST_F(StampMerge, MoveObjPushesAnOverhangingCopyBackIntoTheCameraField) {
    // The live view's clip, as the inspection run answers it.
    q7n::model::dupHooks().vdClip = [](OBJ**) { return Rect{0, 0, 100, 100}; };
    OBJ** obj = placed(kSideA, 1);
    OBJ** copy = placed(kSideA, 1);
    (**obj).rect = Rect{80, 80, 100, 100};
    (**copy).rect = Rect{0, 0, 40, 40};
    // The copy is centred on the object's middle (90, 90), which gives 70 to 110 both ways. That
    // is 10 past the clip edge at 100, so it moves back by 10 to 60 to 100.
    EXPECT_EQ(moveObj(obj, copy, 0), 0);
    const Rect want{60, 60, 100, 100};
    EXPECT_TRUE(EqualRect(&(**copy).rect, &want));

    (**copy).rect = Rect{0, 0, 40, 40};
    // The copy starts from its old rectangle again; with 1 as the last argument it stays centred
    // although it overhangs, and the result is 1.
    EXPECT_EQ(moveObj(obj, copy, 1), 1) << "no clipping asked";
    const Rect centred{70, 70, 110, 110};
    EXPECT_TRUE(EqualRect(&(**copy).rect, &centred));
}

} // namespace
} // namespace q7n::test
