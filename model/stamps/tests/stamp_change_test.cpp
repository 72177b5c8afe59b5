// Carrying a stamp change to all users.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/tests/store_fixture.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

using q7n::model::ChangeShapeAnswer;
using q7n::model::StampLifeHooks;

// Gives the tests a gWorld 800 wide and 600 high, the image that outlines are checked against. The
// two hook scopes are members, so hooks that a test replaces last until the fixture object goes
// and do not reach the next test.
class StampChange : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        Rect bounds{0, 0, 600, 800};
        ASSERT_EQ(MyNewGWorld(&world, 32, &bounds), noErr);
        gWorld = world;
    }
    void TearDown() override {
        // gWorld is cleared before the world is disposed, so the global does not point at freed
        // memory.
        gWorld = nullptr;
        MyDisposeGWorld(world);
        StampTest::TearDown();
    }
    static void setRect(OBJ** o, short top, short left, short bottom, short right) {
        (**o).rect = Rect{top, left, bottom, right};
    }

    GWorldPtr world = nullptr;
    hooks::Hooks<StampLifeHooks>::Scoped lifeHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
};

TEST_F(StampChange, CarryingAChangeAdjustsTheUsersRotationFlags) {
    OBJ** s = stamp(1, "A");
    setRect(s, 0, 0, 20, 40);
    OBJ** edited = placed(kSideA, 1);
    setRect(edited, 100, 100, 120, 140);
    // The side-B users step one turn back in the two low bits: 1 becomes 0, 3 becomes 2, and
    // 0x8000 goes from 0 round to 3 with its top bit kept. 0x8002 and 2 come out as they went in.
    struct Case {
        UInt16 before, after;
    };
    // The last side-A user with an exchanged flag has the stamp's width: h = 1.
    const Case cases[] = {{1, 0}, {3, 2}, {0x8000, 0x8003}, {0x8002, 0x8002}, {2, 2}};
    std::vector<OBJ**> users;
    for (const Case& c : cases) {
        OBJ** u = placed(kSideB, 1);
        setRect(u, 200, 200, 220, 240);
        (**u).rollFlag = SInt16(c.before);
        users.push_back(u);
    }
    OBJ** last = placed(kSideA, 1);
    setRect(last, 300, 300, 340, 340);
    (**last).rollFlag = 1; // width 40 = the stamp's width

    int dialogs = 0;
    // The hook stands for the dialog. A return of 1 passes on the choice written into a, so
    // doChangeShape gives 2 here and 3 in the last block; a return of 0 is a cancel and gives 1.
    hooks::Hooks<StampLifeHooks>::get().openChangeShape = [&](OBJ**, OBJ**, ChangeShapeAnswer* a) {
        ++dialogs;
        a->choice = 2;
        return short(1);
    };
    EXPECT_EQ(doChangeShape(edited, s), 2);
    EXPECT_EQ(dialogs, 1);
    for (std::size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(UInt16((**users[i]).rollFlag), cases[i].after) << std::hex << cases[i].before;
    EXPECT_EQ((**last).rollFlag, 0);

    // Cancel and "new stamp" change nothing here.
    hooks::Hooks<StampLifeHooks>::get().openChangeShape = [](OBJ**, OBJ**, ChangeShapeAnswer*) {
        return short(0);
    };
    EXPECT_EQ(doChangeShape(edited, s), 1);
    hooks::Hooks<StampLifeHooks>::get().openChangeShape = [](OBJ**, OBJ**, ChangeShapeAnswer* a) {
        a->choice = 3;
        return short(1);
    };
    EXPECT_EQ(doChangeShape(edited, s), 3);
}

TEST_F(StampChange, TurningAStampKeepsItsUsersOnTheBoard) {
    OBJ** s = stamp(1, "A");
    setRect(s, 10, 10, 30, 50);
    struct Case {
        UInt16 before;
        short angle;
        UInt16 after;
    };
    // The turn adds angle / 90 to the two low bits modulo 4, and an odd number of quarter turns
    // flips the 0x8000 mark. So 0x8003 turned by 90 gives 3 + 1 = 4, which is 0, with the mark
    // off; 0x8002 turned by 270 gives 2 + 3 = 5, which is 1.
    const Case cases[] = {{0x8003, 90, 0x0000}, {0, 90, 0x8001}, {1, 180, 3}, {0x8002, 270, 1}};
    for (const Case& c : cases) {
        // Users from earlier cases stay placed and may be turned again by later passes, so the
        // flags are compared within the pass that made them.
        OBJ** u = placed(kSideA, 1);
        (**u).rollFlag = SInt16(c.before);
        OBJ** point = placed(kSideA, 1);
        (**point).flags |= kObjFlagPlacementPoint;
        (**point).rollFlag = SInt16(c.before);
        (**s).rollFlag = 2;
        RollStamp(s, c.angle);
        EXPECT_EQ(UInt16((**u).rollFlag), c.after) << c.angle;
        EXPECT_EQ(UInt16((**point).rollFlag), c.before) << "placement points are not touched";
        // The stamp's own flag of 2 is reset and does not enter the users' results, which come
        // from the angle alone.
        EXPECT_EQ((**s).rollFlag, 0);
    }
    RollStamp(s, 0);
    EXPECT_EQ((**s).rollFlag, 0);
}

TEST_F(StampChange, FitMarksAUserThatWouldLeaveTheImage) {
    OBJ** s = stamp(1, "A");
    setRect(s, 0, 0, 40, 80);
    OBJ** edited = placed(kSideA, 1);
    setRect(edited, 100, 100, 140, 180);
    OBJ** inside = placed(kSideA, 1);
    setRect(inside, 200, 200, 220, 240);
    OBJ** edge = placed(kSideB, 1);
    setRect(edge, 590, 780, 600, 800);
    OBJ** hidden = placed(kSideA, 1);
    (**hidden).flags |= kObjFlagHidden;
    setRect(hidden, 590, 780, 600, 800);
    // The stamp's outline is 80 x 40. Around the middle of the edge object, (790, 595), it would
    // reach right to 830 and down to 615, outside the 800 x 600 world; around the inside object it
    // has room.
    EXPECT_EQ(FitOhToStamp(edited, s, 1, 0, 0), 1);
    EXPECT_FALSE((**inside).flags & kObjFlagNG);
    EXPECT_EQ((**inside).rect.bottom - (**inside).rect.top, 40);
    EXPECT_TRUE((**edge).flags & kObjFlagNG);
    EXPECT_EQ((**edge).rect.top, 590) << "it keeps its outline";
    EXPECT_FALSE((**hidden).flags & kObjFlagNG);
    EXPECT_EQ((**s).changeBits, kObjChangeApplying);
}

TEST_F(StampChange, RefusalsChangeNothing) {
    OBJ** s = stamp(1, "A");
    OBJ** obj = placed(kSideA, 1);
    // The filter spread only for filter changes alone.
    (**obj).changeBits = kObjChangeOutline | kObjChangeFilter;
    EXPECT_EQ(changeAllStampFilter(obj), 0);
    EXPECT_EQ(alerts("Only changes of the filter settings"), 1);
    EXPECT_EQ((**s).changeBits, 0);

    // A lock of a stamp with pictures from an object whose outline changed.
    ASSERT_TRUE(addPic(s, picture(8, 4)));
    (**obj).changeBits = kObjChangeOutline;
    EXPECT_EQ(setStampLock(nullptr, obj, 1), 0);
    EXPECT_EQ(alerts("The outline of this object was changed."), 1);
    EXPECT_FALSE((**s).flags & kObjFlagStampPicLocked);
    EXPECT_EQ(setStampLock(nullptr, nullptr, 1), 0) << "no object and no current stamp";

    // A HISTs stamp is not turned.
    (**s).kind = kKindHISTs;
    (**s).rect = Rect{0, 0, 10, 30};
    // A quarter turn would make the 30 x 10 outline 10 wide, so a right edge still at 30 shows the
    // refusal.
    RollStampAll(obj, 90);
    EXPECT_EQ((**s).rect.right, 30);
    EXPECT_EQ(alerts("cannot change this type of stamp."), 1);
}

TEST_F(StampChange, TheHalfTurnFlagGivesOnePictureRecordsASecond) {
    OBJ** s = stamp(1, "A");
    ASSERT_TRUE(addPic(s, picture(8, 4)));
    OBJ** own = placed(kSideA, 1);
    ASSERT_TRUE(addPic(own, picture(8, 4)));
    OBJ** two = placed(kSideB, 1);
    ASSERT_TRUE(addPic(two, picture(8, 4)));
    ASSERT_TRUE(addPic(two, picture(8, 4)));
    setgNowStampObj(s);
    // With no object given, the current stamp names the users to change. Records with one picture
    // grow to two, and the one that has two already is not given a third.
    EXPECT_EQ(setStamp180Flag(nullptr, 1), 1);
    EXPECT_EQ((**s).picNum, 2);
    EXPECT_EQ((**own).picNum, 2);
    EXPECT_EQ((**two).picNum, 2);
    EXPECT_TRUE((**own).flags & kObjFlagStamp180);
    EXPECT_EQ(setStamp180Flag(nullptr, 0), 1);
    EXPECT_FALSE((**own).flags & kObjFlagStamp180);
    // Clearing the flag does not take the added picture away again.
    EXPECT_EQ((**own).picNum, 2);

    setgNowStampObj(nullptr);
    // Both globals are cleared, so the null argument leaves the call no stamp to work on.
    gSelObj = nullptr;
    EXPECT_EQ(setStamp180Flag(nullptr, 1), 0);
}

} // namespace
} // namespace q7n::test
