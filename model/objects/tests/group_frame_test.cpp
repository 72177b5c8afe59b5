// The frame of a group instance: drawn once per instance, handles and centre stored.
#include "model/objects/group_frame.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"

namespace {

using q7n::test::StoreTest;

class GroupFrame : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        resetGroupFrameSkip();
        for (Rect r : {Rect{0, 0, 10, 10}, Rect{0, 20, 10, 30}, Rect{20, 0, 30, 10}}) {
            OBJ** o = newObj();
            (**o).rect = r;
            (**o).groupNo = 2;
            m.push_back(o);
        }
        UniObj** g = NewGroupObjHandle(m.front(), 2);
        for (OBJ** o : m) addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
        other = newObj();
        (**other).rect = Rect{50, 50, 60, 60};
    }
    void TearDown() override {
        resetGroupFrameSkip();
        StoreTest::TearDown();
    }
    std::vector<OBJ**> m;
    OBJ** other = nullptr;
};

TEST_F(GroupFrame, AnInstanceOfThreeIsDrawnOnce) {
    SideScope side(kSideA);
    GroupFrameDrawing d;
    EXPECT_TRUE(DrawGroupFrame(m[0], &d));
    EXPECT_FALSE(DrawGroupFrame(m[1], &d));
    EXPECT_FALSE(DrawGroupFrame(m[2], &d));
    EXPECT_FALSE(DrawGroupFrame(other, &d)); // ungrouped: nothing, and nothing skipped after it
    EXPECT_TRUE(DrawGroupFrame(m[0], &d));
    UniObj** g = getGroupRecord(m[0]);
    const DoublePoint c = groupCenterOf(g);
    EXPECT_DOUBLE_EQ(c.v, 15);
    EXPECT_DOUBLE_EQ(c.h, 15);
    Rect stored{};
    std::memcpy(&stored, q7n::uni::bytes(g) + q7n::group::kHandles + 16, sizeof stored); // bottom-right
    EXPECT_EQ(stored.top, 32);
    EXPECT_EQ(stored.left, 32);
    EXPECT_EQ(d.icon, 167);
    EXPECT_FALSE(d.findArea);
}

TEST_F(GroupFrame, FindAreaLinesFollowTheExtentAndTheTurn) {
    SideScope side(kSideA);
    UniObj** g = getGroupRecord(m[0]);
    (**m[0]).groupFlags = kGroupFindArea | kGroupTry180;
    (**m[1]).flags |= kObjFlagNG;
    q7n::uni::put16(g, q7n::group::kFindExtentV, 4);
    q7n::uni::put16(g, q7n::group::kFindExtentH, 7);
    q7n::uni::put32(g, q7n::group::kAngle, 90);
    GroupFrameDrawing d;
    ASSERT_TRUE(DrawGroupFrame(m[0], &d));
    EXPECT_EQ(d.icon, 168);
    EXPECT_TRUE(d.ng);
    ASSERT_EQ(d.findLines.size(), 8u);
    // Turned by 90 degrees the stored extents trade places: horizontal 4, vertical 7.
    EXPECT_EQ(d.findLines[0].to.h, -4);
    EXPECT_EQ(d.findLines[1].to.v, -7);
    resetGroupFrameSkip();
    (**m[0]).groupFlags = kGroupFindArea | kGroupFindTicks;
    q7n::uni::put16(g, q7n::group::kFindExtentV, 0);
    ASSERT_TRUE(DrawGroupFrame(m[0], &d));
    EXPECT_EQ(d.findLines.size(), 4u); // only marks along the axis with an extent
}

} // namespace
