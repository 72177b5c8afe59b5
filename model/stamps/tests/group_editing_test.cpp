// Opening and closing an instance for member editing, renewing its pictures, and re-linking group
// stamps after reading.
#include <string>
#include <vector>

#include "model/objects/universal_impl.h"
#include "model/stamps/tests/stamp_fixture.h"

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
    q7n::model::turnHooks().capture = [&](WindowPtr, OBJ** o) {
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

} // namespace
