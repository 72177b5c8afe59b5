// Picture slots of object records.
#include "model/objects/tests/store_fixture.h"

namespace {

using q7n::HandleTable;
using q7n::HandleToId;
using q7n::test::StoreTest;
using namespace q7n::obj;

using ObjPictures = StoreTest;

std::vector<Handle> slots(OBJ** o) {
    std::vector<Handle> v;
    for (int i = 0; i < (**o).picNum; ++i) v.push_back(reinterpret_cast<Handle>(picSlot(o, i)));
    return v;
}

TEST_F(ObjPictures, TheTwentyFifthPictureIsRefusedAndFreed) {
    OBJ** o = newObj();
    for (int i = 0; i < 23; ++i) ASSERT_TRUE(addPic(o, makePic()));
    long before = GetHandleSize(asHandle(o));
    ASSERT_TRUE(addPic(o, makePic()));
    EXPECT_EQ(GetHandleSize(asHandle(o)), before + 4);
    EXPECT_EQ((**o).picNum, 24);
    EXPECT_TRUE(checkObjHandleSize(o));

    std::size_t live = HandleTable::instance().liveCount();
    EXPECT_FALSE(addPic(o, makePic()));
    EXPECT_EQ(HandleTable::instance().liveCount(), live) << "the refused picture is freed";
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_NE(presenter.messages[0].find("24"), std::string::npos) << presenter.messages[0];
    EXPECT_EQ(presenter.messages[0].find("25"), std::string::npos) << "the limit is 24 in every build";
    EXPECT_EQ((**o).picNum, 24);
}

TEST_F(ObjPictures, AddPicRefusalsLeaveTheRecordAndFreeThePicture) {
    OBJ** o = newObj();
    EXPECT_FALSE(addPic(o, nullptr));
    setFreeMemory(kMemoryReserve + 20);
    std::size_t live = HandleTable::instance().liveCount();
    EXPECT_FALSE(addPic(o, makePic(40)));
    EXPECT_EQ(HandleTable::instance().liveCount(), live);
    EXPECT_EQ((**o).picNum, 0);
    EXPECT_EQ(GetHandleSize(asHandle(o)), kObjBaseSize);
}

TEST_F(ObjPictures, CuttingTheOnlyPictureLeavesABaseRecord) {
    OBJ** o = newObj();
    ASSERT_TRUE(addPic(o, makePic()));
    cutPicHandle(o, 0);
    EXPECT_EQ(GetHandleSize(asHandle(o)), kObjBaseSize);
    EXPECT_EQ((**o).picNum, 0);
    EXPECT_EQ(picSlotId(o, 0), 0u);
}

TEST_F(ObjPictures, CuttingMovesLaterSlotsDown) {
    OBJ** o = newObj();
    for (int i = 0; i < 4; ++i) addPic(o, makePic());
    auto p = slots(o);
    cutPicHandle(o, 1);
    EXPECT_EQ(slots(o), (std::vector<Handle>{p[0], p[2], p[3]}));
    EXPECT_EQ(GetHandleSize(asHandle(o)), 1238 + 12);
    cutPicHandle(o, 3); // beyond the count: nothing
    EXPECT_EQ((**o).picNum, 3);
}

TEST_F(ObjPictures, GetCurrentPictureOutOfRange) {
    OBJ** o = newObj();
    EXPECT_EQ(GetCurrentPicture(o, 0), nullptr);
    addPic(o, makePic());
    addPic(o, makePic());
    EXPECT_NE(GetCurrentPicture(o, 1), nullptr);
    EXPECT_EQ(GetCurrentPicture(o, 3), nullptr);
    EXPECT_FALSE(logged("GetCurrentPicture")) << "count + 1 is silent";
    EXPECT_EQ(GetCurrentPicture(o, 2), nullptr);
    EXPECT_TRUE(logged("[Error] GetCurrentPicture type:0 z:0 num:2"));
    EXPECT_EQ(GetCurrentPicture(o, -1), nullptr);
    // A count the handle has no slots for is not read past the record.
    (**o).picNum = 20;
    EXPECT_EQ(GetCurrentPicture(o, 10), nullptr);
    EXPECT_FALSE(checkObjHandleSize(o));
    (**o).picNum = 2;
}

TEST_F(ObjPictures, FirstPriorityMovesOnePictureToTheFront) {
    OBJ** o = newObj();
    for (int i = 0; i < 4; ++i) addPic(o, makePic());
    auto p = slots(o);
    firstPriorityPic(o, 2);
    EXPECT_EQ(slots(o), (std::vector<Handle>{p[2], p[0], p[1], p[3]}));
    // The cached slots move with the picture (ImagingAccess.FirstPriorityMovesTheSlots).
    firstPriorityPic(o, 0);
    firstPriorityPic(o, 4);
    EXPECT_EQ(slots(o), (std::vector<Handle>{p[2], p[0], p[1], p[3]}));
    // A borrowed (empty) slot is the stamp-picture code's to reorder.
    int handed = -1;
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().setFirstPriorityPics = [&](OBJ**, int i) {
        handed = i;
    };
    DisposeHandle(reinterpret_cast<Handle>(picSlot(o, 3)));
    setPicSlotId(o, 3, 0);
    firstPriorityPic(o, 3);
    EXPECT_EQ(handed, 3);
}

TEST_F(ObjPictures, FitHandleSizeToAPictureCount) {
    OBJ** o = newObj();
    addPic(o, makePic());
    SetHandleSize(asHandle(o), kObjBaseSize); // one picture in the base record
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 3), 1);
    EXPECT_EQ(GetHandleSize(asHandle(o)), 1250);
    EXPECT_EQ((**o).picNum, 3);
    EXPECT_EQ(picSlotId(o, 1), 0u);
    EXPECT_EQ(picSlotId(o, 2), 0u);
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 3), 1) << "already fits";
    EXPECT_EQ(FitObjHandleSizeWithNumPic(nullptr, 3), -1);
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 25), 0);
    setFreeMemory(0);
    gQuit = 1;
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 10), 0);
    EXPECT_EQ(GetHandleSize(asHandle(o)), 1250);
}

TEST_F(ObjPictures, FirstPictureOfABoardObjectGoesToItsStamp) {
    OBJ** stamp;
    {
        SideScope s(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 7;
    }
    OBJ** o = newObj();
    (**o).stampNo = 7;
    (**o).rollFlag = 1;
    std::vector<float> turns;
    auto& h = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    h.turnPicture = [&](PicHandle p, float deg) {
        turns.push_back(deg);
        Handle c = reinterpret_cast<Handle>(p);
        HandToHand(&c);
        return reinterpret_cast<PicHandle>(c);
    };
    int referred = 0;
    h.setReferStampPics = [&](OBJ**) { ++referred; };
    ASSERT_TRUE(addPic(o, makePic(30, 9)));
    EXPECT_EQ((**stamp).picNum, 1);
    EXPECT_EQ(turns, std::vector<float>{90.0f});
    EXPECT_NE(picSlot(stamp, 0), picSlot(o, 0)) << "the stamp owns its own copy";
    EXPECT_EQ(referred, 0);
    // A stamp that has pictures takes no more this way.
    ASSERT_TRUE(addPic(o, makePic()));
    EXPECT_EQ((**stamp).picNum, 1);

    // A locked stamp lends its pictures to an object that has no changes of its own.
    disposePicHandle(stamp);
    (**stamp).flags |= kObjFlagStampPicLocked;
    OBJ** other = newObj();
    (**other).stampNo = 7;
    ASSERT_TRUE(addPic(other, makePic()));
    EXPECT_EQ(referred, 1);
}

TEST_F(ObjPictures, CopyToStampSpreadsToOtherUsers) {
    OBJ** stamp;
    {
        SideScope s(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 3;
    }
    OBJ** o = newObj();
    (**o).stampNo = 3;
    for (int i = 0; i < 3; ++i) {
        gSide = kSidePaste; // keep addPic from feeding the stamp
        addPic(o, makePic());
        gSide = kSideA;
    }
    OBJ** user = newObj();
    (**user).stampNo = 3;
    OBJ** stranger = newObj();
    (**stranger).stampNo = 4;
    EXPECT_EQ(copyObjPicTostampAll(o, stamp), 1);
    EXPECT_EQ((**stamp).picNum, 3);
    EXPECT_EQ((**user).picNum, 3);
    EXPECT_EQ((**stranger).picNum, 0);
    EXPECT_EQ(copyObjPicTostampAll(o, stamp), 0) << "the stamp already has as many";
}

TEST_F(ObjPictures, ConsistencyCheckReportsUndersizedRecords) {
    EXPECT_TRUE(validObjHanldeOfAllSide());
    OBJ** stamp;
    {
        SideScope s(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 5;
        Handle name = NewHandleClear(8);
        std::memcpy(*name, "R12", 3);
        (**stamp).dataHandle = HandleToId(name);
    }
    OBJ** o = newObj();
    (**o).stampNo = 5;
    (**o).picNum = 3; // the base record holds one slot
    EXPECT_FALSE(validObjHanldeOfAllSide());
    EXPECT_TRUE(logged("[0] z:5 name:R12"));
    (**o).picNum = 0;
}

TEST_F(ObjPictures, ResizeDoesNothingWithoutPicturesOrAtTheSameSize) {
    OBJ** o = newObj();
    ReSizePicture(o, Rect{0, 0, 10, 10});
    PicHandle p = makePic(20);
    (**p).picFrame = Rect{0, 0, 10, 20};
    addPic(o, p);
    ReSizePicture(o, Rect{5, 5, 15, 25});
    EXPECT_EQ(picSlot(o, 0), p);
}

} // namespace
