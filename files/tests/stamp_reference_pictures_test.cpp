// Borrowed stamp pictures: which stamp picture an object borrows, and the tables' life.
#include <gtest/gtest.h>

#include <cstring>

#include "files/stamp_reference_pictures.h"
#include "files/stamp_reference_registration.h"
#include "model/objects/obj_memory.h"
#include "model/objects/tests/store_fixture.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "model/turns/obj_turns.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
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

TEST_F(BorrowedPictures, ReorderingOwnPicturesAndCuttingFromTheStamp) {
    // An object's own pictures move as the first-priority entries do.
    OBJ** s = stampWithPictures(4);
    OBJ** mover = borrower(0, 0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(addPic(mover, picture(short(20 + i), 3)));
    PicHandle first = picSlot(mover, 0), last = picSlot(mover, 3);
    change_picHandle(mover, 0, 3);
    EXPECT_EQ(picSlot(mover, 3), first);
    EXPECT_EQ(picSlot(mover, 2), last);
    change_picHandle(mover, 3, 4); // beyond the count: nothing
    EXPECT_EQ(picSlot(mover, 3), first);

    // Cutting a borrowed picture removes the stamp's picture the object shows there, and every
    // user follows the stamp.
    OBJ** o = borrower(0, 4);
    OBJ** other = borrower(1, 4);
    PicHandle second = picSlot(s, 1), third = picSlot(s, 2);
    ASSERT_EQ(get_copyobjPic(o, 0), picSlot(s, 0)); // makes the identity table
    set_firstPriorityPics(o, 2);                    // shows the stamp's picture 2 first
    cut_copyobjPic(o, 0);
    EXPECT_EQ((**s).picNum, 3);
    EXPECT_EQ(picSlot(s, 1), second);
    EXPECT_NE(picSlot(s, 2), third);
    EXPECT_EQ((**o).picNum, 3);
    EXPECT_EQ((**other).picNum, 3);
    // A user's own picture beyond the stamp's new count is freed, not cut off with the record
    // (the fixture counts the handles).
    EXPECT_EQ((**mover).picNum, 3);
}

TEST_F(BorrowedPictures, APacksBorrowedPictureIsCutOnlyWhenConfirmed) {
    OBJ** s = stamp(2, "P", kKindPACK);
    ASSERT_TRUE(addPic(s, picture(8, 4)));
    ASSERT_TRUE(addPic(s, picture(9, 4)));
    OBJ** pack = placed(kSideA, 2, kKindPACK);
    ASSERT_EQ(FitObjHandleSizeWithNumPic(pack, 2), 1);
    (**pack).picNum = 2;
    int answer = 1; // the second button
    std::string asked;
    hooks::Hooks<ui::AlertHooks>::Scoped alerts;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        asked = panel.message;
        return panel.buttons.at(std::size_t(answer)).code;
    };
    EXPECT_EQ(cutPicHandle_pack(pack, 1), 0) << "declined";
    EXPECT_NE(asked.find("It is a reference picture from the stamp."), std::string::npos);
    EXPECT_EQ((**s).picNum, 2);
    answer = 0;
    EXPECT_EQ(cutPicHandle_pack(pack, 1), 1);
    EXPECT_EQ((**s).picNum, 1);
    EXPECT_EQ((**pack).picNum, 1);
    // A pack showing its own picture, with no stamp to remove it from: nothing removed, so 0.
    OBJ** orphan = placed(kSideA, 9, kKindPACK);
    ASSERT_TRUE(addPic(orphan, picture(6, 6)));
    EXPECT_EQ(cutPicHandle_pack(orphan, 0), 0);
    EXPECT_EQ((**orphan).picNum, 1);
    // Not a pack, or nothing at n: not asked.
    asked.clear();
    EXPECT_EQ(cutPicHandle_pack(placed(kSideA, 2), 0), 0);
    EXPECT_EQ(cutPicHandle_pack(pack, 5), 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(BorrowedPictures, TheObjectsPicturesBecomeTheStamps) {
    OBJ** s = stampWithPictures(3);
    OBJ** o = placed(kSideA, 1);
    (**o).rollFlag = 1;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(addPic(o, picture(short(12 + i), 5)));
    OBJ** user = borrower(0, 3);

    // Held back while the switch is on.
    setReferStampPicNoUpdate(true);
    update_stampPicture(o);
    EXPECT_EQ((**s).picNum, 3);
    setReferStampPicNoUpdate(false);

    // Fewer pictures: the stamp drops the rest; each picture is the object's turned by its angle
    // (a 12 x 5 picture turned a quarter becomes 5 x 12).
    update_stampPicture(o);
    ASSERT_EQ((**s).picNum, 2);
    Rect frame{};
    QDGetPictureBounds(picSlot(s, 0), &frame);
    EXPECT_EQ(frame.right - frame.left, 5);
    EXPECT_EQ(frame.bottom - frame.top, 12);
    EXPECT_EQ((**user).picNum, 2) << "users follow";

    // More pictures than the stamp's record can grow to: logged, no slot beyond the record is
    // written (the sanitiser would see it), and neither side loses a picture.
    for (int i = 2; i < 24; ++i) ASSERT_TRUE(addPic(o, picture(4, 4)));
    const long size = GetHandleSize(reinterpret_cast<Handle>(s));
    const long slots = picSlotCapacity(s);
    ASSERT_LT(slots, 24L);
    setFreeMemory(0);
    update_stampPicture(o);
    setFreeMemory(std::int64_t(1) << 40);
    gQuit = 0;
    EXPECT_TRUE(logged("update_stampPicture memory error S 2->24"));
    EXPECT_EQ((**s).picNum, 2);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(s)), size);
    EXPECT_EQ((**o).picNum, 24);

    // Growing works with memory to spare.
    update_stampPicture(o);
    EXPECT_EQ((**s).picNum, 24);
}

TEST_F(BorrowedPictures, PackDiagnosticsCorrectAndReport) {
    stamp(1, "S");
    OBJ** packStamp = stamp(2, "P", kKindPACK);
    setPackChildren(packStamp, {"S", "Gone"});
    q7n::pack::setStampNumber(q7n::pack::record(packStamp), 0, 7);
    zdataDupCheckForStampList();
    EXPECT_TRUE(logged("check stamp:P"));
    EXPECT_TRUE(logged("child stamp not found:Gone"));
    EXPECT_TRUE(logged("child stamp zdata unmatched:S[list:7:1]"));
    EXPECT_EQ(q7n::pack::stampNumber(q7n::pack::record(packStamp), 0), 1);

    OBJ** pack = placed(kSideA, 2, kKindPACK);
    setPackChildren(pack, {"S", "Gone"});
    OBJ** otherOrder = stamp(3, "Q", kKindPACK);
    setPackChildren(otherOrder, {"Gone", "S"});
    sameStampList(pack);
    EXPECT_TRUE(logged("Matched Stamp::[P]"));
    EXPECT_FALSE(logged("Matched Stamp::[Q]"));
    EXPECT_TRUE(logged("compareCount:3"));
    EXPECT_TRUE(logged("matchCount:1"));
}

} // namespace
} // namespace q7n::test
