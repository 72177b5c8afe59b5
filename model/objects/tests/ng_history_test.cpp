// NG history snapshots.
#include <cstring>

#include "model/objects/tests/object_images.h"
#include "model/objects/tests/store_fixture.h"

namespace {

using q7n::test::deepImage;
using q7n::test::fillRichObject;
using q7n::test::StoreTest;
using namespace q7n::obj;

// Objects carry their place in the board, 1 to 4, as stamp number, so the contents of a snapshot
// can be read off as a list of numbers.
class History : public StoreTest {
protected:
    // Objects of the current side: NG, NG and hidden, good, NG.
    std::vector<OBJ**> board() {
        std::vector<OBJ**> v;
        // Objects 1 and 4 are the ones a snapshot should take: 2 is NG but hidden and 3 is not NG.
        const UInt32 flags[] = {kObjFlagNG, kObjFlagNG | kObjFlagHidden, 0, kObjFlagNG};
        for (int i = 0; i < 4; ++i) {
            OBJ** o = newObj();
            fillRichObject(o, UInt8(i + 1), 1);
            (**o).flags = flags[i];
            (**o).stampNo = SInt16(i + 1);
            v.push_back(o);
        }
        return v;
    }
    static std::vector<int> stamps(OBJ** head) {
        std::vector<int> s;
        for (OBJ** o = head; o; o = next(o)) s.push_back((**o).stampNo);
        return s;
    }

    // Snapshot dates are compared to the exact second, so time must move just when a test advances
    // it.
    q7n::test::FakeClock clock;
};

TEST_F(History, SnapshotCopiesVisibleNgObjectsInListOrder) {
    auto v = board();
    gSide = kSideA;
    CHistory history;
    ASSERT_TRUE(history.registNGObjs());
    const CHistoryContent* snap = history.snapshot(0);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->count, 2);
    EXPECT_EQ(snap->side, kSideA);
    EXPECT_EQ(snap->date, q7n::time::macSecondsNow());
    EXPECT_EQ(stamps(history.getPastObj(0)), (std::vector<int>{1, 4}));
    OBJ** copy = history.getPastObj(0);
    // The snapshot holds copies and not links to the board's own records, although the object id
    // stays the same.
    EXPECT_NE(copy, v[0]);
    EXPECT_TRUE((**copy).flags & kObjFlagNG);
    EXPECT_EQ(std::memcmp((**copy).objId, (**v[0]).objId, 16), 0) << "a snapshot keeps the id";
    EXPECT_EQ(countObj(kSideA), 4) << "the side is unchanged";
}

TEST_F(History, SnapshotsAreReadNewestFirst) {
    board();
    CHistory history;
    ASSERT_TRUE(history.registNGObjs());
    clock.advanceSeconds(60);
    // Clearing the flag on the live objects after the first snapshot shows that its copies no
    // longer depend on them.
    for (OBJ** o = getHeadObj(); o; o = next(o)) (**o).flags &= ~kObjFlagNG;
    {
        // registNGObjs takes the objects of the current side, so the scope makes the second
        // snapshot one of side B.
        SideScope side(kSideB);
        OBJ** b = newObj();
        (**b).flags = kObjFlagNG;
        (**b).stampNo = 9;
        ASSERT_TRUE(history.registNGObjs());
    }
    EXPECT_EQ(history.count(), 2);
    // Index 0 is the latest snapshot and higher numbers go back in time. An index below zero or
    // past the oldest gives null.
    EXPECT_EQ(stamps(history.getPastObj(0)), (std::vector<int>{9}));
    EXPECT_EQ(history.snapshot(0)->side, kSideB);
    EXPECT_EQ(history.snapshot(1)->date + 60, history.snapshot(0)->date);
    EXPECT_EQ(stamps(history.getPastObj(1)), (std::vector<int>{1, 4}));
    EXPECT_EQ(history.getPastObj(2), nullptr);
    EXPECT_EQ(history.getPastObj(-1), nullptr);
}

TEST_F(History, SideWithoutNgObjectsRegistersAnEmptySnapshot) {
    OBJ** o = newObj();
    (**o).flags = kObjFlagHidden | kObjFlagNG;
    CHistory history;
    ASSERT_TRUE(history.registNGObjs());
    EXPECT_EQ(history.count(), 1);
    // A null list from getPastObj does not tell an empty snapshot from a missing one; the snapshot
    // pointer does.
    ASSERT_NE(history.snapshot(0), nullptr);
    EXPECT_EQ(history.snapshot(0)->count, 0);
    EXPECT_EQ(history.getPastObj(0), nullptr);
}

TEST_F(History, FailedCopyRegistersNothing) {
    auto v = board();
    CHistory history;
    ASSERT_TRUE(history.registNGObjs());
    // The second NG object's picture cannot be copied.
    disposePicHandle(v[3]);
    // Object 4 is copied after object 1, so the failure comes when part of the new snapshot may
    // already exist. Its picture of 300000 bytes does not fit in the 100000 left above the
    // reserve.
    addPic(v[3], reinterpret_cast<PicHandle>(q7n::test::patternHandle(300000, 1)));
    presenter.answer = 0;
    setFreeMemory(kMemoryReserve + 100000);
    EXPECT_FALSE(history.registNGObjs());
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(history.count(), 1);
    // The snapshot taken before the failure is still the newest one and keeps both of its objects.
    EXPECT_EQ(stamps(history.getPastObj(0)), (std::vector<int>{1, 4}));
}

} // namespace
