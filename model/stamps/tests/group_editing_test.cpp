// Opening and closing an instance for member editing, renewing its pictures, and re-linking group
// stamps after reading.
#include <string>
#include <vector>

#include "model/objects/universal_impl.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "tests/support/rect_compare.h"

namespace {

using q7n::test::StampTest;

class GroupEditing : public StampTest {
protected:
    // Three members of one instance on side A, each with its own copy of a record.
    std::vector<OBJ**> instance() {
        std::vector<OBJ**> m;
        for (int i = 0; i < 3; ++i) {
            OBJ** o = placed(kSideA, 0);
            (**o).rect = Rect{0, SInt16(20 * i), 10, SInt16(20 * i + 10)};
            (**o).groupNo = 4;
            m.push_back(o);
        }
        UniObj** g = NewGroupObjHandle(m.front(), 4);
        for (OBJ** o : m) addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
        return m;
    }
    static PicHandle picture(int seed) {
        Handle h = NewHandleClear(16 + seed);
        return reinterpret_cast<PicHandle>(h);
    }
    q7n::hooks::Hooks<q7n::model::TurnHooks>::Scoped turnRestore;
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::Scoped editRestore;
};

TEST_F(GroupEditing, OpeningKeepsTheTouchedMemberSelectedAndClosingHandsTheEditOn) {
    const std::vector<OBJ**> m = instance();
    std::vector<OBJ**> propagated;
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().modifyGroup2 = [&](OBJ** o) {
        propagated.push_back(o);
    };
    SideScope side(kSideA);
    groupSelect(m[1]);
    EXPECT_EQ(doGroupEdit(m[1]), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE((**m[i]).groupFlags & kGroupOpen);
        EXPECT_EQ(((**m[i]).flags & kObjFlagSelected) != 0, i == 1) << i;
        EXPECT_EQ((**m[i]).groupFlags & kGroupTouched, 0);
    }
    EXPECT_TRUE(propagated.empty());
    (**m[0]).groupFlags = SInt16((**m[0]).groupFlags | kGroupStretched);
    EXPECT_EQ(doGroupEdit(m[0]), 1);
    for (OBJ** o : m) {
        EXPECT_EQ((**o).groupFlags & (kGroupOpen | kGroupStretched), 0);
        EXPECT_TRUE((**o).flags & kObjFlagSelected);
    }
    EXPECT_EQ(propagated, std::vector<OBJ**>{m[0]});
    EXPECT_EQ(doGroupEdit(placed(kSideA, 0)), 0);
}

// A failed capture used to leave its member without pictures: the member keeps its old ones.
TEST_F(GroupEditing, AFailedCaptureLeavesItsMembersPicturesInPlace) {
    const std::vector<OBJ**> m = instance();
    std::vector<PicHandle> old;
    for (OBJ** o : m) {
        old.push_back(picture(int(old.size())));
        ASSERT_TRUE(addPic(o, old.back()));
    }
    int calls = 0;
    q7n::model::turnHooks().captureObject = [&](WindowPtr, OBJ** o) {
        ++calls;
        addPic(o, picture(40)); // the second capture fails after grabbing part of its pictures
        return calls != 2;
    };
    SideScope side(kSideA);
    doRenewPicture(m[0]);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ((**m[0]).picNum, 1);
    EXPECT_NE(q7n::obj::picSlot(m[0], 0), old[0]);
    EXPECT_TRUE((**m[0]).changeBits & kObjChangePictures);
    EXPECT_EQ((**m[1]).picNum, 1);
    EXPECT_EQ(q7n::obj::picSlot(m[1], 0), old[1]);
    EXPECT_FALSE((**m[1]).changeBits & kObjChangePictures);
    EXPECT_EQ(q7n::obj::picSlot(m[2], 0), old[2]);
}

TEST_F(GroupEditing, EntriesPointingIntoAnotherFolderAreRelinkedBySize) {
    OBJ** own = stamp(1, "GP_3/Rect.0");
    OBJ** same = stamp(2, "GP_3/Rect.1");
    OBJ** foreign = stamp(3, "GP_9/Rect.0");
    (**own).rect = Rect{0, 0, 10, 20};
    (**same).rect = Rect{0, 0, 4, 4};
    (**foreign).rect = Rect{0, 0, 4, 4};
    (**own).groupNo = (**same).groupNo = 3;
    UniObj** g = NewGroupObjHandle(own, 3);
    ASSERT_NE(g, nullptr);
    setGroupEntryStamp(g, 0, 1);
    setGroupEntryStamp(g, 1, 3); // read from a file whose stamps were numbered differently
    addUniversalHandleTypes(own, g);
    EXPECT_EQ(GroupStampReadRecovery(nullptr), 0);
    EXPECT_EQ(groupEntryStamp(g, 0), 1);
    EXPECT_EQ(groupEntryStamp(g, 1), 2);
    EXPECT_EQ((**same).refCon, 0);
}

TEST_F(GroupEditing, DuplicatingGroupStampsMakesANewGroupOrRefuses) {
    OBJ** a = stamp(1, "GP_3/Rect.0");
    OBJ** b = stamp(2, "GP_3/Oval.1");
    (**a).groupNo = (**b).groupNo = 3;
    UniObj** g = NewGroupObjHandle(a, 3);
    ASSERT_NE(g, nullptr);
    setGroupEntryStamp(g, 0, 1);
    setGroupEntryStamp(g, 1, 2);
    addUniversalHandleTypes(a, q7n::uni::duplicateAttachment(g));
    DuplicateGroupStamp(b, "GP_3", "GP_8");
    EXPECT_EQ(alerts("there is not group information"), 1);
    addUniversalHandleTypes(b, g);
    gGroupID = 7;
    DuplicateGroupStamp(a, "GP_3", "GP_8");
    EXPECT_EQ(countObj(kSideStamp), 4);
    OBJ** copy = findStampName("GP_8/Oval.1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ((**copy).groupNo, 8);
    EXPECT_EQ((**copy).stampNo, 4);
    UniObj** cg = getGroupRecord(copy);
    EXPECT_EQ(groupEntryStamp(cg, 0), 3);
    EXPECT_EQ(groupEntryStamp(cg, 1), 4);
    EXPECT_EQ(groupEntryStamp(g, 1), 2);          // the originals keep theirs
    (**findStampName("GP_8/Rect.0")).groupNo = 9; // the new group now has one stamp for two entries
    DuplicateGroupStamp(copy, "GP_8", "GP_9");
    EXPECT_EQ(alerts("does not fit"), 1);
    EXPECT_EQ(countObj(kSideStamp), 4);
}

TEST_F(GroupEditing, RemakingAnInstanceKeepsItsFindAreaInTheUnturnedFrame) {
    const std::vector<OBJ**> m = instance();
    for (OBJ** o : m) {
        UniObj** g = getGroupRecord(o);
        q7n::uni::put32(g, q7n::group::kAngle, 90);
        q7n::uni::put16(g, q7n::group::kFindExtentV, 5);
        q7n::uni::put16(g, q7n::group::kFindExtentH, 3);
        (**o).groupFlags = kGroupFindArea;
        (**o).rollFlag = 1;
        (**o).flags |= kObjFlagSelected;
    }
    gGroupID = 4;
    SideScope side(kSideA);
    EXPECT_EQ(doDupGroup(m[0]), 1);
    for (OBJ** o : m) {
        EXPECT_EQ((**o).groupNo, 5);
        EXPECT_EQ((**o).rollFlag, 0);
        EXPECT_TRUE((**o).groupFlags & kGroupFindArea);
        UniObj** g = getGroupRecord(o);
        EXPECT_EQ(groupAngleOf(g), 0);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentV), 3);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentH), 5);
    }
    SideScope stamps(kSideStamp);
    for (OBJ** s = getHeadObj(); s; s = q7n::obj::next(s)) EXPECT_TRUE((**s).groupFlags & kGroupFindArea);
    EXPECT_EQ(doDupGroup(placed(kSideA, 0)), 0);
}

// Group 5 placed twice on side A: instance X as formed, instance Y turned by 90 degrees about
// (105, 115); the three group stamps 11, 12, 13 carry the definition too.
class GroupPropagation : public GroupEditing {
protected:
    void SetUp() override {
        GroupEditing::SetUp();
        const Rect xs[] = {{0, 0, 10, 10}, {0, 20, 10, 30}, {0, 40, 10, 50}};
        const Rect ys[] = {{80, 110, 90, 120}, {100, 110, 110, 120}, {120, 110, 130, 120}};
        for (int i = 0; i < 3; ++i) x.push_back(member(xs[i], 0, SInt16(11 + i)));
        for (int i = 0; i < 3; ++i) {
            OBJ** s = stamp(SInt16(11 + i), ("GP_5//Rect." + std::to_string(i)).c_str());
            (**s).rect = xs[i];
            (**s).groupNo = 5;
            stamps.push_back(s);
        }
        SideScope side(kSideA);
        UniObj** g = NewGroupObjHandle(x.front(), 5);
        for (int i = 0; i < 3; ++i) y.push_back(member(ys[i], 1, SInt16(11 + i)));
        for (auto* list : {&x, &y, &stamps})
            for (OBJ** o : *list) addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
        for (OBJ** o : y) q7n::uni::put32(getGroupRecord(o), q7n::group::kAngle, 90);
        UpDateGroupCenter();
    }
    OBJ** member(Rect r, SInt16 sub, SInt16 stampNo) {
        OBJ** o = placed(kSideA, stampNo);
        (**o).rect = r;
        (**o).groupNo = 5;
        (**o).groupSubNo = sub;
        (**o).srcStampNo = stampNo;
        return o;
    }
    std::vector<OBJ**> x, y, stamps;
};

TEST_F(GroupPropagation, AMoveAndADeletionInOneInstanceReachTheTurnedInstanceAndTheStamps) {
    SideScope side(kSideA);
    (**x[1]).rect = Rect{0, 24, 10, 34}; // moved 4 right
    disposeObj(x[2]);                    // deleted from the edited instance
    ModifyGroup(x[0]);
    // Turned by 90 degrees, a move to the right is a move down.
    EXPECT_EQ((**y[0]).rect, (Rect{80, 110, 90, 120}));
    EXPECT_EQ((**y[1]).rect, (Rect{104, 110, 114, 120}));
    EXPECT_EQ(countObj(kSideA), 4);
    EXPECT_EQ(countObj(kSideStamp), 2);
    // One definition of two entries everywhere, each record keeping its own angle and centre.
    for (OBJ** o : {x[0], x[1], y[0], y[1]}) {
        UniObj** g = getGroupRecord(o);
        ASSERT_EQ(groupMemberCount(g), 2);
        EXPECT_EQ(q7n::uni::sizeOf(g), q7n::group::bareSize(2));
        EXPECT_EQ(groupEntryStamp(g, 0), 11);
        EXPECT_EQ(groupEntryStamp(g, 1), 12);
        EXPECT_EQ(groupEntryRect(g, 1), (Rect{-5, 7, 5, 17}));
        EXPECT_DOUBLE_EQ(groupEntryOffset(g, 1).h, 4);
    }
    EXPECT_EQ(groupAngleOf(getGroupRecord(y[0])), 90);
    EXPECT_DOUBLE_EQ(groupCenterOf(getGroupRecord(y[0])).v, 97);
    SideScope stampSide(kSideStamp);
    EXPECT_EQ(findStampName("GP_5//Rect.2"), nullptr);
    OBJ** kept = findStampName("GP_5//Rect.0");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(groupMemberCount(getGroupRecord(kept)), 2);
}

TEST_F(GroupPropagation, AnUneditedInstanceStaysWhereItIs) {
    SideScope side(kSideA);
    ModifyGroup(x[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((**y[i]).rect, (Rect{SInt16(80 + 20 * i), 110, SInt16(90 + 20 * i), 120}));
    EXPECT_EQ(countObj(kSideStamp), 3);
}

// A record that names one stamp in two entries leaves one entry unmatched; that stamp is still in
// use by an edited member, so nothing of it is deleted.
TEST_F(GroupPropagation, AStampNamedTwiceIsNotTakenForADeletedMember) {
    SideScope side(kSideA);
    setGroupEntryStamp(getGroupRecord(x[0]), 2, 11);
    ModifyGroup(x[0]);
    EXPECT_EQ(countObj(kSideA), 6);
    EXPECT_EQ(countObj(kSideStamp), 3);
    EXPECT_NE(*y[0], nullptr);
}

// A member whose outline changed carries it into its group stamp, and from there to the member of
// that stamp in the other instance; unchanged members leave their stamps alone.
TEST_F(GroupPropagation, AChangedOutlineReachesTheStampAndItsOtherUsers) {
    SideScope side(kSideA);
    (**x[0]).rect = Rect{0, 0, 10, 12};
    (**x[0]).changeBits = kObjChangeOutline;
    ModifyGroup(x[0]);
    EXPECT_EQ((**stamps[0]).rect.right - (**stamps[0]).rect.left, 12);
    EXPECT_EQ((**stamps[1]).rect, (Rect{0, 20, 10, 30}));
    EXPECT_EQ((**y[0]).rect.right - (**y[0]).rect.left, 12);
    EXPECT_EQ((**y[1]).rect.right - (**y[1]).rect.left, 10);
}

} // namespace
