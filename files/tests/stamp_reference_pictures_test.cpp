// Borrowed stamp pictures: which stamp picture an object borrows, and the tables' life.
#include <gtest/gtest.h>

#include <cstring>

#include "files/stamp_reference_pictures.h"
#include "files/stamp_reference_registration.h"
#include "model/objects/tests/store_fixture.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "model/turns/obj_turns.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

using namespace q7n::obj;

class BorrowedPictures : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        files::registerStampReferencePictures();
    }
    static PicHandle cell(OBJ** stamp, int row, int column) {
        Handle t = IdToHandle((**stamp).referPics);
        if (!t) return nullptr;
        UInt32 id;
        std::memcpy(&id, *t + 4 * (row * kReferColumns + column), 4);
        return q7n::obj::fromId<Picture>(id);
    }
    OBJ** stampWithPictures(int n) {
        OBJ** s = stamp(1, "S");
        for (int i = 0; i < n; ++i) EXPECT_TRUE(addPic(s, picture(short(8 + i), 4)));
        return s;
    }
    // A user that borrows all n pictures of stamp 1.
    OBJ** borrower(short flag, int n) {
        OBJ** o = placed(kSideA, 1);
        (**o).rollFlag = flag;
        EXPECT_EQ(FitObjHandleSizeWithNumPic(o, short(n)), 1);
        (**o).picNum = short(n); // a record that already has room for n keeps its count
        return o;
    }

    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
};

TEST_F(BorrowedPictures, TheObjectsTurnChoosesTheStampsCopy) {
    OBJ** s = stampWithPictures(2);
    struct Case {
        short flag;
        int column; // -1: the stamp's own picture
    };
    for (const Case c : {Case{0, -1}, Case{1, 2}, Case{2, 1}, Case{3, 0}, Case{short(0x8001), 2}}) {
        SCOPED_TRACE(c.flag);
        OBJ** o = borrower(c.flag, 2);
        for (short n = 0; n < 2; ++n) {
            PicHandle got = get_copyobjPic(o, n);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got, c.column < 0 ? picSlot(s, n) : cell(s, n, c.column));
        }
    }

    // Its own picture wins; a stamp without that picture or a missing stamp gives none.
    OBJ** own = borrower(1, 2);
    PicHandle mine = picture(5, 5);
    setPicSlot(own, 1, mine);
    EXPECT_EQ(get_copyobjPic(own, 1), mine);
    OBJ** more = borrower(0, 3);
    EXPECT_EQ(get_copyobjPic(more, 2), nullptr);
    (**more).stampNo = 9;
    EXPECT_EQ(get_copyobjPic(more, 0), nullptr);
}

TEST_F(BorrowedPictures, FirstPriorityReordersTheBorrowedPictures) {
    OBJ** s = stampWithPictures(6);
    OBJ** o = borrower(0, 6);
    set_firstPriorityPics(o, 5); // no table yet: nothing
    EXPECT_EQ(get_copyobjPic(o, 0), picSlot(s, 0));
    set_firstPriorityPics(o, 5);
    EXPECT_EQ(get_copyobjPic(o, 0), picSlot(s, 5));
    EXPECT_EQ(get_copyobjPic(o, 1), picSlot(s, 0));
    EXPECT_EQ(get_copyobjPic(o, 5), picSlot(s, 4));
    // Through the object store's own call for a borrowed slot.
    firstPriorityPic(o, 2);
    EXPECT_EQ(get_copyobjPic(o, 0), picSlot(s, 1));
    change_firstPriorityPics(o, 0, 3);
    EXPECT_EQ(get_copyobjPic(o, 3), picSlot(s, 1));
    EXPECT_EQ(get_copyobjPic(o, 0), picSlot(s, 5));

    // A stamp change drops the users' tables: the identity again.
    update_copyobjPic(o);
    EXPECT_EQ(UInt32((**o).referWork), 0u);
    EXPECT_EQ((**o).picNum, 6);
}

TEST_F(BorrowedPictures, AddingARepairingAndFillingKeepTheStampConsistent) {
    OBJ** s = stampWithPictures(23);
    OBJ** o = borrower(0, 23);
    PicHandle taken = picture(6, 6);
    EXPECT_EQ(add_copyobjPic(o, taken), 1);
    EXPECT_EQ((**s).picNum, 24);
    EXPECT_EQ((**o).picNum, 24);
    EXPECT_EQ(add_copyobjPic(o, taken), -1) << "a 25th picture";
    EXPECT_EQ((**s).picNum, 24);
    DisposeHandle(reinterpret_cast<Handle>(taken));

    // Holes in a stamp's list close up; the count and the log follow.
    model::resetProgramState();
    OBJ** t = stampWithPictures(3);
    DisposeHandle(reinterpret_cast<Handle>(picSlot(t, 1)));
    setPicSlotId(t, 1, 0);
    PicHandle third = picSlot(t, 2);
    OBJ** user = borrower(0, 3);
    (**user).flags |= kObjFlagStampPicLocked;
    RepairStampPics(1);
    EXPECT_EQ((**t).picNum, 2);
    EXPECT_EQ(picSlot(t, 1), third);
    EXPECT_EQ((**user).picNum, 2);
    EXPECT_TRUE(logged("RepairStampPics z:[1] numPic 3->2 S"));

    // A stamp made from a borrowing object holds copies of what the object borrowed.
    OBJ** borrowing = borrower(1, 2);
    OBJ** made = addShapeObj(borrowing, "Made");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ((**made).picNum, 2);
    EXPECT_NE(picSlot(made, 0), nullptr);
    EXPECT_NE(picSlot(made, 1), nullptr);
    EXPECT_EQ(picSlot(borrowing, 0), nullptr) << "the object still borrows";

    // Filling gives the object copies of what it borrowed.
    fillBorrowedPictures(user);
    ASSERT_NE(picSlot(user, 1), nullptr);
    EXPECT_NE(picSlot(user, 1), third);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(picSlot(user, 1))),
              GetHandleSize(reinterpret_cast<Handle>(third)));
}

TEST_F(BorrowedPictures, RegistrationReachesTheStore) {
    OBJ** s = stampWithPictures(1);
    OBJ** o = borrower(1, 1);
    ASSERT_NE(get_copyobjPic(o, 0), nullptr);
    EXPECT_NE(UInt32((**s).referPics), 0u);
    // Flipping the pictures of a borrowing object flips copies of what it borrows.
    OBJ** flipped = borrower(0, 1);
    const Rect r{0, 0, 4, 8};
    EXPECT_TRUE(doMirrorPicture(flipped, &r, 1));
    EXPECT_NE(picSlot(flipped, 0), nullptr);
    EXPECT_NE(picSlot(flipped, 0), picSlot(s, 0));
    // Erasing a record frees its tables through the store's hook (the fixture checks handles).
    disposeObj(o);
    {
        SideScope side(kSideStamp);
        disposeObj(s);
    }
    stamp(4, "A");
    // The one stamp left is renumbered to 1.
    EXPECT_EQ(CleanupZData(0), 1);
}

TEST_F(BorrowedPictures, TheWholeProgramPassGivesOutdatedChildrenTheirNumberAndPacksBorrow) {
    OBJ** chip = stampWithPictures(2); // number 1, "S"
    OBJ** packStamp = stamp(2, "P", kKindPACK);
    OBJ** pack = placed(kSideA, 2, kKindPACK);
    ASSERT_TRUE(addPic(pack, picture(6, 6)));
    setPackChildren(pack, {"S", "Nobody"});
    q7n::pack::setStampNumber(q7n::pack::record(pack), 0, 7); // outdated
    q7n::pack::setStampNumber(q7n::pack::record(pack), 1, 9);
    OBJ** later = placed(kSideB, 2, kKindPACK);
    ASSERT_TRUE(addPic(later, picture(6, 6)));

    EXPECT_EQ(set_referStampPics_all(0), 1) << "one stamp is named by a pack child";
    SymbolObjUni** rec = q7n::pack::record(pack);
    EXPECT_EQ(q7n::pack::stampNumber(rec, 0), 1);
    EXPECT_EQ(q7n::pack::stampNumber(rec, 1), 9) << "no stamp of that name";
    // The pack a walk reached borrows now: its own picture is gone, its flag set.
    EXPECT_EQ(picSlot(pack, 0), nullptr);
    EXPECT_TRUE((**pack).flags & kObjFlagStampPicLocked);
    EXPECT_EQ(picSlot(later, 0), nullptr) << "the walk of a stamp no child names reaches every pack";
    (void)chip;
    (void)packStamp;
}

} // namespace
} // namespace q7n::test
