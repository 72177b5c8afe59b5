// The frame of a group instance: drawn once per instance, handles and centre stored.
#include "model/objects/group_frame.h"
#include "model/objects/group_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"
#include "platform/toolbox/quickdraw.h"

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

TEST_F(GroupFrame, HitFrameOfAnyMemberIsTheWholeInstance) {
    SideScope side(kSideA);
    for (OBJ** member : m) {
        Rect f{};
        std::array<Rect, 4> h{};
        ASSERT_TRUE(GetGroupFrame(member, &f, &h));
        EXPECT_TRUE(f.top == 0 && f.left == 0 && f.bottom == 30 && f.right == 30);
        EXPECT_TRUE(h[2].top == 32 && h[2].left == 32 && h[0].bottom == -2 && h[0].right == -2);
    }
    EXPECT_FALSE(GetGroupFrame(other, nullptr, nullptr));
    // Asking for the frame leaves the drawing pass's order alone.
    GroupFrameDrawing d;
    EXPECT_TRUE(DrawGroupFrame(m[0], &d));
    EXPECT_FALSE(DrawGroupFrame(m[1], &d));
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

// Drawn into a port: the icon decides whether anything is drawn; the handles carry the icon; the
// find area of an NG instance takes the NG colour; the pen comes back as it was.
TEST_F(GroupFrame, DrawingIntoThePortPlotsTheIconAtEachHandle) {
    SideScope side(kSideA);
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped restore;
    auto& group = q7n::model::groupHooks();
    std::vector<std::pair<short, Point>> plotted;
    std::vector<short> colours;
    group.plotIcon = [&](short n, Point at) { plotted.emplace_back(n, at); };
    group.frameColor = [&](short index) { colours.push_back(index); };
    group.iconAvailable = [](short) { return false; };
    DrawGroupFrame(m[0]);
    DrawGroupFrame(m[1]); // skipped all the same
    DrawGroupFrame(m[2]);
    EXPECT_TRUE(plotted.empty());
    Rect stored{};
    std::memcpy(&stored, q7n::uni::bytes(getGroupRecord(m[0])) + q7n::group::kHandles + 16, sizeof stored);
    EXPECT_EQ(stored.top, 0); // no handles without the icon

    group.iconAvailable = [](short n) { return n == 168; };
    (**m[0]).groupFlags = kGroupTry180 | kGroupFindArea;
    (**m[2]).flags |= kObjFlagNG;
    q7n::uni::put16(getGroupRecord(m[0]), q7n::group::kFindExtentV, 4);
    PenState before{};
    GetPenState(&before);
    DrawGroupFrame(m[0]);
    PenState after{};
    GetPenState(&after);
    EXPECT_EQ(after.pnMode, before.pnMode);
    ASSERT_EQ(plotted.size(), 4u);
    EXPECT_EQ(plotted[0].first, 168);
    EXPECT_EQ(plotted[0].second.v, -6); // top-left square (-6, -6, -2, -2)
    EXPECT_EQ(plotted[2].second.h, 32); // bottom-right square (32, 32, 36, 36)
    EXPECT_EQ(colours, std::vector<short>{1});
}

// A zoomed instance in the unzoomed view is drawn at half its size, its find area too.
TEST_F(GroupFrame, TheViewScaleShrinksTheFrameAndTheFindArea) {
    SideScope side(kSideA);
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped restore;
    q7n::model::groupHooks().rectToViewRectScale = [](Rect* r, OBJ**) {
        *r = Rect{short(r->top / 2), short(r->left / 2), short(r->bottom / 2), short(r->right / 2)};
        return 2.0;
    };
    (**m[0]).groupFlags = kGroupFindArea;
    q7n::uni::put16(getGroupRecord(m[0]), q7n::group::kFindExtentH, 8);
    GroupFrameDrawing d;
    ASSERT_TRUE(DrawGroupFrame(m[0], &d));
    EXPECT_EQ(d.handles[2].top, 17); // around (0, 0, 15, 15)
    ASSERT_FALSE(d.findLines.empty());
    EXPECT_EQ(d.findLines[0].to.h, -4);
}

} // namespace
