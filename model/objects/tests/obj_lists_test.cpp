// Side lists, record life and the guarded allocators.
#include <cstring>

#include "imaging/quartz/picture_handles.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/log/model_access.h"
#include "platform/toolbox/regions.h"

namespace {

using q7n::HandleTable;
using q7n::HandleToId;
using q7n::test::StoreTest;
using namespace q7n::obj;

using ObjLists = StoreTest;

// With the address of a head given, newObj works on that list and not on the current side. The
// first record becomes the head, and the second is linked behind it in both directions. The list
// hangs on a local variable, so the test clears it itself.
TEST_F(ObjLists, NewObjOnEmptyListIsHeadWithNullLinks) {
    OBJ** head = nullptr;
    OBJ** o = newObj(&head);
    ASSERT_TRUE(o);
    EXPECT_EQ(head, o);
    EXPECT_EQ(next(o), nullptr);
    EXPECT_EQ(prev(o), nullptr);
    EXPECT_EQ(GetHandleSize(asHandle(o)), kObjBaseSize);
    OBJ** second = newObj(&head);
    EXPECT_EQ(next(o), second);
    EXPECT_EQ(prev(second), o);
    clearObj(head);
}

TEST_F(ObjLists, NewObjTakesDefaultParameterFromPreferences) {
    Handle prefs = NewHandleClear(4000);
    SInt16 v = 321;
    // The default parameter is read as a two-byte value at offset 20 of the preferences block.
    std::memcpy(*prefs + 20, &v, 2);
    gPreH = prefs;
    OBJ** o = newObj();
    OBJ** d = newDefaultObj(1300);
    // The global is reset before the first check that can leave the test early, so it is not left
    // pointing at this local block.
    gPreH = nullptr;
    EXPECT_EQ((**o).defaultParam, 321);
    ASSERT_TRUE(d);
    EXPECT_EQ((**d).defaultParam, 321);
    EXPECT_EQ(GetHandleSize(asHandle(d)), 1300);
    EXPECT_EQ(newDefaultObj(100), nullptr) << "a record shorter than its fields is refused";
    // This record is erased directly, without being unlinked from a list first.
    EraseObj(d);
    DisposeHandle(prefs);
}

struct MoveCase {
    int size;
    int moved; // index in the list
    // Expected orders list stamp numbers, which start at 1, while the moved index starts at 0:
    // index 2 is the record numbered 3.
    std::vector<int> expected;
};

class MoveToTop : public StoreTest, public ::testing::WithParamInterface<MoveCase> {};

// The record and the head trade places, and nothing in between shifts. Moving index 2 of four
// gives 3, 2, 1, 4, where a plain move to the front would give 3, 1, 2, 4.
TEST_P(MoveToTop, ExchangesWithTheHead) {
    const MoveCase& c = GetParam();
    auto v = makeList(c.size);
    moveToTopObj(v[c.moved]);
    EXPECT_EQ(order(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MoveToTop,
                         ::testing::Values(MoveCase{4, 2, {3, 2, 1, 4}}, // [H,S,P,N] -> [P,S,H,N]
                                           MoveCase{3, 1, {2, 1, 3}},    // second: the two swap
                                           MoveCase{4, 3, {4, 2, 3, 1}}, // tail
                                           MoveCase{4, 0, {1, 2, 3, 4}}, // already the head
                                           MoveCase{1, 0, {1}}, MoveCase{2, 1, {2, 1}}));

// The record is not in the list, so the order must stay as it was. It is freed as a plain handle
// at the end because no list owns it.
TEST_F(ObjLists, MoveToTopOfForeignRecordOnlyRebuildsPreviousLinks) {
    auto v = makeList(3);
    OBJ** stray = asObj(NewHandleClear(kObjBaseSize));
    setPrev(v[2], nullptr); // a stale link
    moveToTopObj(stray);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3}));
    DisposeHandle(asHandle(stray));
}

class MoveToTail : public StoreTest, public ::testing::WithParamInterface<MoveCase> {};

// Here the others close up instead of trading places: taking index 1 out of four gives 1, 3, 4, 2.
// A record already at the tail stays there.
TEST_P(MoveToTail, KeepsTheOrderOfTheOthers) {
    const MoveCase& c = GetParam();
    auto v = makeList(c.size);
    moveToTailObj(v[c.moved]);
    EXPECT_EQ(order(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MoveToTail,
                         ::testing::Values(MoveCase{4, 0, {2, 3, 4, 1}}, MoveCase{4, 1, {1, 3, 4, 2}},
                                           MoveCase{4, 3, {1, 2, 3, 4}}, MoveCase{2, 0, {2, 1}}));

struct SwapCase {
    // Both are list indexes starting at 0, and either may come first.
    int a, b;
    std::vector<int> expected;
};
class ReJoint : public StoreTest, public ::testing::WithParamInterface<SwapCase> {};

// Previous links are rebuilt before the order is read, so only the result after updatePrevious is
// laid down here.
TEST_P(ReJoint, ExchangesPlaces) {
    auto v = makeList(5);
    reJointObj(v[GetParam().a], v[GetParam().b]);
    updatePrevious();
    EXPECT_EQ(order(), GetParam().expected);
}

// Neighbours are the delicate case, since each record's next link involves the other. They are
// tried in both argument orders, inside the list and at both ends, beside a pair with a record in
// between and the two ends exchanged with each other.
INSTANTIATE_TEST_SUITE_P(Table, ReJoint,
                         ::testing::Values(SwapCase{1, 3, {1, 4, 3, 2, 5}}, SwapCase{0, 4, {5, 2, 3, 4, 1}},
                                           SwapCase{1, 2, {1, 3, 2, 4, 5}}, SwapCase{2, 1, {1, 3, 2, 4, 5}},
                                           SwapCase{0, 1, {2, 1, 3, 4, 5}}, SwapCase{4, 3, {1, 2, 3, 5, 4}}));

// The first argument stays and the second is taken out and put behind it, so record 4 lands after
// record 1. The moved record is returned.
TEST_F(ObjLists, InsertObjMovesARecordBehindAnother) {
    auto v = makeList(4);
    EXPECT_EQ(InsertObj(v[0], v[3]), v[3]);
    updatePrevious();
    EXPECT_EQ(order(), (std::vector<int>{1, 4, 2, 3}));
}

// Each call links a new record behind the one given, and null on the empty side makes the head.
// Callers must run updatePrevious once they are done, before anything walks backwards.
TEST_F(ObjLists, AppendObjBuildsAListWithoutPreviousLinks) {
    OBJ** a = appendObj(nullptr);
    OBJ** b = appendObj(a);
    OBJ** c = appendObj(b);
    (**a).stampNo = 1, (**b).stampNo = 2, (**c).stampNo = 3;
    EXPECT_EQ(getHeadObj(), a);
    EXPECT_EQ(prev(c), nullptr) << "left to updatePrevious";
    // Appending inside the list keeps the rest of it linked.
    OBJ** d = appendObj(a);
    (**d).stampNo = 4;
    updatePrevious();
    EXPECT_EQ(order(), (std::vector<int>{1, 4, 2, 3}));
}

// The result lets a caller go on from the right place: the predecessor of the removed record, or
// the new head if the head was removed.
TEST_F(ObjLists, DisposeObjUnlinksAndReturnsPredecessorOrNewHead) {
    auto v = makeList(4);
    EXPECT_EQ(disposeObj(v[2]), v[1]);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(disposeObj(v[0]), v[1]);
    EXPECT_EQ(order(), (std::vector<int>{2, 4}));
    // A record of another list is left alone.
    OBJ** stray = asObj(NewHandleClear(kObjBaseSize));
    // Null tells the caller that the record was not found; it is neither unlinked nor freed.
    EXPECT_EQ(disposeObj(stray), nullptr);
    EXPECT_TRUE(HandleTable::instance().isLive(asHandle(stray)));
    DisposeHandle(asHandle(stray));
    // Previous links left stale by a reader do not mislead the unlinking.
    OBJ** t = getTailObj();
    // With its previous link gone, the tail's predecessor can only be found by walking from the
    // head.
    setPrev(t, nullptr);
    EXPECT_EQ(disposeObj(t), v[1]);
    EXPECT_EQ(order(), (std::vector<int>{2}));
}

// A record is left out of the count only if it is hidden and not merely hidden for the moment.
// Four of the five cases count, while countObj takes them all.
TEST_F(ObjLists, CountsAndHiddenRecords) {
    struct {
        UInt32 flags;
        bool counted;
    } cases[] = {{0, true},
                 {kObjFlagHidden, false},
                 {kObjFlagHidden | kObjFlagHiddenForMoment, true},
                 {kObjFlagHiddenForMoment, true},
                 {kObjFlagSelected, true}};
    long expected = 0;
    for (auto c : cases) {
        (**newObj()).flags = c.flags;
        expected += c.counted;
    }
    EXPECT_EQ(countObj(0), 5);
    EXPECT_EQ(countObjNoHidden(0), expected);
    EXPECT_TRUE(hasABSideObj());
    OBJ** keep = getHeadObj();
    (**keep).flags = kObjFlagHidden;
    // Two records are now plainly hidden: the head, which is passed as the one to keep, and the
    // second. The one hidden for the moment stays too, so four remain, and the next call finds
    // nothing to free and returns false.
    EXPECT_TRUE(disposeHideObj(keep));
    EXPECT_EQ(countObj(0), 4) << "only the hidden record that is not kept goes";
    EXPECT_FALSE(disposeHideObj(keep));
}

TEST_F(ObjLists, EraseObjFreesEverythingItOwnsAndClearsSelection) {
    OBJ** o = newObj();
    std::vector<std::string> calls;
    auto& h = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    // The hook notes the picture count at the time of the call, which shows whether the record was
    // still whole then.
    h.releaseReferStampPics = [&](OBJ** x) { calls.push_back("release:" + std::to_string((**x).picNum)); };
    ASSERT_TRUE(addPic(o, makePic()));
    ASSERT_TRUE(addPic(o, makePic()));
    RgnHandle r = NewRgn();
    (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(r));
    Handle info = newObjInfoHandle();
    Handle note = NewHandle(8), ok = NewHandle(16);
    UInt32 id = HandleToId(note);
    // Offsets 32 and 48 hold the ids of the note and the picture that the record owns. Erasing the
    // object must follow both.
    std::memcpy(*info + 32, &id, 4);
    id = HandleToId(ok);
    std::memcpy(*info + 48, &id, 4);
    (**o).dataHandle = HandleToId(info);
    // Gives every one of these owned fields a block of its own, so a field that erasing forgets
    // shows up as a leftover handle.
    for (std::size_t at : {kObjPoly, kObjErrPic, kObjBlockMarker, kObjPastResult, kObjPointMem})
        setField(o, at, NewHandle(10));
    newUniversalHandleTypes(o, kGroupTypeUniversal);
    newUniversalHandleTypes(o, kPicListTypeUniversal);
    // Both globals name the record about to be freed and must be null afterwards, or later code
    // would use a dead handle.
    gSelObj = o;
    gLastCellAidObj = o;
    // Drops calls made while the pictures were added, so the first entry comes from erasing.
    calls.clear();
    clearObj();
    EXPECT_EQ(getHeadObj(), nullptr);
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ(gLastCellAidObj, nullptr);
    // Borrowed pictures go first, while the record still knows its pictures.
    ASSERT_FALSE(calls.empty());
    // The number 2 means that both pictures were still listed when the hook ran.
    EXPECT_EQ(calls.front(), "release:2");
    // The fixture checks that every handle is gone.
}

// Both ways of clearing must end alike: no head, and the live handle count back at its level from
// before the test. The fast one may not skip the pictures.
TEST_F(ObjLists, ClearObjAndHighSpeedClearEmptyTheSide) {
    for (bool fast : {false, true}) {
        auto v = makeList(50);
        for (auto o : v) addPic(o, makePic());
        fast ? clearObjHiSpeed() : clearObj();
        EXPECT_EQ(getHeadObj(), nullptr);
        EXPECT_EQ(HandleTable::instance().liveCount(), baseline);
    }
}

TEST_F(ObjLists, SidesAreSeparateAndSideScopeRestores) {
    makeList(2);
    {
        // While the scope lives, makeList and the other calls without a side work on the stamp
        // side. Leaving the block puts gSide back to 0.
        SideScope s(kSideStamp);
        makeList(3);
        EXPECT_EQ(countObj(kSideStamp), 3);
    }
    EXPECT_EQ(gSide, 0);
    EXPECT_EQ(countObj(0), 2);
    EXPECT_EQ(getTailObj(kSideStamp), getTailObj(getHeadObjSide(kSideStamp)));
    // A side number outside the range gives null and does not read past the table of heads.
    EXPECT_EQ(getHeadObjSide(7), nullptr);
    EXPECT_EQ(getHeadObjSide(-1), nullptr);
}

// The flag decides whether there is anything to undo. With it set, the outline is freed, the angle
// and second rectangle are zeroed, and the flag itself is cleared.
TEST_F(ObjLists, ResetRollRectTypeClearsTheTurnedOutline) {
    OBJ** o = newObj();
    (**o).poly = HandleToId(NewHandle(30));
    (**o).rollAngle = 30;
    (**o).rect2 = Rect{1, 2, 3, 4};
    resetRollRectType(o);
    EXPECT_NE(UInt32((**o).poly), 0u) << "nothing happens without the flag";
    (**o).rollRectFlag = 1;
    resetRollRectType(o);
    EXPECT_EQ(UInt32((**o).poly), 0u);
    EXPECT_EQ((**o).rollAngle, 0);
    EXPECT_EQ((**o).rollRectFlag, 0);
    EXPECT_EQ((**o).rect2.right, 0);
}

// addErrPic takes over the picture in every case: it is kept, converted and freed, or freed on
// refusal. Callers must not use or dispose of it afterwards.
TEST_F(ObjLists, AddErrPicKeepsJpegAndConvertsOtherPictures) {
    OBJ** o = newObj();
    PicHandle jpeg = makePic(20);
    (*reinterpret_cast<Handle>(jpeg))[0] = char(0xFF);
    (*reinterpret_cast<Handle>(jpeg))[1] = char(0xD8);
    // The bytes FF D8 open a JPEG stream, so the data is kept as it is under the same handle.
    EXPECT_TRUE(addErrPic(o, jpeg));
    EXPECT_EQ(errPic(o), reinterpret_cast<Handle>(jpeg));

    // A recorded picture is kept as JPEG data of its frame (the picture itself freed).
    EXPECT_TRUE(addErrPic(o, q7n::test::checkerPicture(12, 8, 4, 0xFF0000, 0x0000FF)));
    auto* kept = reinterpret_cast<PicHandle>(errPic(o));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(isPicIsJpeg(kept));
    long width = 0, height = 0;
    // The size is read back from the stored JPEG data and must match the 12 by 8 frame of the
    // recorded picture.
    EXPECT_EQ(sizeOfJpeg2(*errPic(o), GetHandleSize(errPic(o)), &width, &height), 1);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 8);

    // A picture that holds no pixels makes no JPEG: no NG picture, the picture freed.
    Handle empty = NewHandleClear(10);
    (*empty)[1] = 10; // the size word; the frame stays empty
    // A failed conversion does not bring the earlier picture back: the field ends up empty.
    EXPECT_FALSE(addErrPic(o, reinterpret_cast<PicHandle>(empty)));
    EXPECT_EQ(UInt32((**o).errPic), 0u);

    // Ten bytes above the reserve are too few for a picture of 20.
    setFreeMemory(kMemoryReserve + 10);
    EXPECT_FALSE(addErrPic(o, makePic(20))) << "refused, and the picture freed";
    EXPECT_EQ(UInt32((**o).errPic), 0u);
}

// ---- Guarded allocation --------------------------------------------------------------------

using Allocators = StoreTest;

// A request passes if the reserve is still whole afterwards. With the reserve plus 5000 bytes
// free, 5000 are granted; with one byte less the remainder is -1 and the request is refused with
// an alert.
TEST_F(Allocators, RefuseAnAllocationIntoTheReserve) {
    struct Alloc {
        const char* name;
        // Each allocator is paired with its own way to free, because handles and pointers are
        // released by different calls.
        void* (*make)(long);
        void (*free)(void*);
    };
    const Alloc kAllocs[] = {
        {"newHandleClear", [](long n) -> void* { return newHandleClear(n); },
         [](void* p) { DisposeHandle(Handle(p)); }},
        {"newHandle", [](long n) -> void* { return newHandle(n); },
         [](void* p) { DisposeHandle(Handle(p)); }},
        {"newPtrClear", [](long n) -> void* { return newPtrClear(n); }, [](void* p) { DisposePtr(Ptr(p)); }},
        {"newPtr", [](long n) -> void* { return newPtr(n); }, [](void* p) { DisposePtr(Ptr(p)); }},
    };
    const long size = 5000;
    for (const Alloc& a : kAllocs) {
        SCOPED_TRACE(a.name);
        // A quit still pending from an earlier round would silence the alert that this round
        // counts.
        gQuit = 0;
        setFreeMemory(kMemoryReserve + size); // exactly the reserve left afterwards
        void* p = a.make(size);
        EXPECT_NE(p, nullptr);
        if (p) a.free(p);
        EXPECT_EQ(alerts("very little memory"), 0);
        setFreeMemory(kMemoryReserve + size - 1);
        EXPECT_EQ(a.make(size), nullptr);
        EXPECT_EQ(alerts("very little memory. Abort the operation and exit the application."), 1);
        // Emptied so that the next allocator's count starts at zero again.
        presenter.messages.clear();
        EXPECT_TRUE(
            logged("leftsize:-1 freeMem:" + std::to_string(kMemoryReserve + size - 1) + " addsize:5000"));
    }
    setFreeMemory(123456789);
    EXPECT_EQ(getLeftMemorySize(), 123456789 - kMemoryReserve);
}

// The arenas' spare chunks are room: short of memory, the guard lets them go and grants what
// they cover, once; then it refuses as before.
TEST_F(Allocators, ShortOfMemoryTheSpareChunksAreLetGoFirst) {
    {
        std::vector<Handle> hs;
        {
            // Eight blocks of 65536 bytes are made inside the arena's life and freed only after it
            // ends. The chunks that held them then lie spare, more than 524288 bytes in all.
            q7n::HandleArena arena(1 << 20);
            for (int i = 0; i < 8; ++i) hs.push_back(NewHandle(1 << 16));
        }
        for (Handle h : hs) DisposeHandle(h);
    }
    const std::size_t spare = q7n::HandleArena::spareBytes();
    ASSERT_GT(spare, std::size_t(1) << 19);
    // Exactly the reserve is free, so even one byte has to come from the spare chunks.
    setFreeMemory(kMemoryReserve);
    gQuit = 1; // keep the stop quiet
    EXPECT_TRUE(memOverCheck(long(spare) - 1));
    EXPECT_EQ(q7n::HandleArena::spareBytes(), 0u);
    EXPECT_FALSE(memOverCheck(1)) << "nothing spare left";
    gQuit = 0;
}

// A negative size is caught before memory is measured, so it raises its own alert and no
// low-memory stop.
TEST_F(Allocators, NegativeSizeIsAStopAlertNotTheLowMemoryStop) {
    EXPECT_FALSE(memOverCheck(-1));
    EXPECT_EQ(alerts("minus allocation memory error"), 1);
    EXPECT_EQ(alerts("very little memory"), 0);
    EXPECT_EQ(newHandle(-1), nullptr);
}

// The request is refused whatever the operator answers. "Exit" sets gQuit and calls
// terminateReview once; "OK" calls forceQuit and leaves gQuit at 0.
TEST_F(Allocators, LowMemoryStopQuitsOnceAsTheOperatorChose) {
    int forced = 0, terminated = 0;
    auto& h = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    h.forceQuit = [&] { ++forced; };
    h.terminateReview = [&] { ++terminated; };
    setFreeMemory(0);
    presenter.answer = 0; // "Exit"
    EXPECT_FALSE(memOverCheck(1));
    EXPECT_EQ(gQuit, 1);
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(memOverCheck(1));
    EXPECT_EQ(alerts("very little memory"), 1) << "no second alert once a quit is pending";
    // Withdrawing the pending quit lets the alert, and with it the question to the operator,
    // appear again.
    gQuit = 0;
    presenter.answer = 1; // "OK"
    EXPECT_FALSE(memOverCheck(1));
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(gQuit, 0);
}

// Room granted for several allocations answers them without asking until it is used up; after
// that, and once the grant ends (an outer one back in force), the guard is asked again.
TEST_F(Allocators, GrantedRoomAnswersUntilUsedUp) {
    setFreeMemory(0);
    gQuit = 1; // keep the stop quiet
    {
        // The outer grant goes from 300 to 100 after the first request. The inner one has its own
        // 50 and, once used up, does not draw on those 100. The refused request for 101 takes
        // nothing, so 100 can still be granted afterwards.
        GrantedRoom outer(300);
        EXPECT_TRUE(memOverCheck(200));
        {
            GrantedRoom inner(50);
            EXPECT_TRUE(memOverCheck(50));
            EXPECT_FALSE(memOverCheck(1)) << "the inner grant is used up";
        }
        EXPECT_FALSE(memOverCheck(101)) << "more than the outer grant has left";
        EXPECT_TRUE(memOverCheck(100));
        EXPECT_FALSE(memOverCheck(0)) << "a used-up grant answers nothing";
    }
    EXPECT_FALSE(memOverCheck(0)) << "no grant: the guard is asked";
    {
        // A negative grant gives no room, so even a request for zero bytes goes to the guard,
        // which refuses while the reserve itself is not free.
        GrantedRoom none(-5);
        EXPECT_FALSE(memOverCheck(0));
    }
    gQuit = 0;
}

// When a block grows, its whole new size is measured and not the difference. With 150 bytes above
// the reserve, going from 100 to 200 is refused although only 100 more are wanted, while 150 just
// fits.
TEST_F(Allocators, SetHandleSizeChecksOnlyGrowth) {
    Handle h = NewHandle(100);
    setFreeMemory(kMemoryReserve + 150);
    EXPECT_FALSE(setHandleSize(h, 200));
    EXPECT_EQ(GetHandleSize(h), 100) << "unchanged after a refusal";
    EXPECT_TRUE(setHandleSize(h, 150));
    setFreeMemory(0);
    gQuit = 1; // keep the stop quiet
    EXPECT_TRUE(setHandleSize(h, 10)) << "shrinking never needs memory";
    EXPECT_EQ(getHandleSize(h), 10);
    // A null handle has size 0 and cannot be resized; neither call fails on it.
    EXPECT_EQ(getHandleSize(nullptr), 0);
    EXPECT_FALSE(setHandleSize(nullptr, 10));
    // A locked block that cannot grow in place stays as it is, even after the retry.
    setFreeMemory(std::int64_t(1) << 40);
    // Locking forbids moving the block, so it can only grow if the space behind it is free.
    HLock(h);
    EXPECT_FALSE(setHandleSize(h, 100000));
    HUnlock(h);
    DisposeHandle(h);
}

TEST_F(ObjLists, TheLogWalksTheListsThroughTheRegisteredAccess) {
    // Must stand before the installation, so that its end puts back the access that was registered
    // earlier.
    q7n::hooks::Hooks<q7n::log::ModelAccess>::Scoped restore;
    q7n::model::installPlatformAccess();
    auto v = makeList(2);
    setPackageNameToObject(v[1], "QFN");
    const auto& access = q7n::log::modelAccess();
    // Checked first, because the lines below call through the registered functions.
    ASSERT_TRUE(access.getHeadObjSide.isSet());
    // The log sees records as plain handles, so the results are compared with the list's records
    // converted to handles. A null from nextObj ends the walk.
    Handle head = access.getHeadObjSide(0);
    EXPECT_EQ(head, asHandle(v[0]));
    EXPECT_EQ(access.nextObj(head), asHandle(v[1]));
    EXPECT_EQ(access.nextObj(asHandle(v[1])), nullptr);
    EXPECT_EQ(access.stampNumber(asHandle(v[1])), 2);
    EXPECT_NE(access.getUniversalHandle(asHandle(v[1]), kPackageNameTypeUniversal), nullptr);
    EXPECT_FALSE(access.operationLogOn());
}

} // namespace
