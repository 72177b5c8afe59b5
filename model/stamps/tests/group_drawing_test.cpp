// Member outlines, the scripted mouse loops of stretching and find areas, and the combined object
// of a group definition.
#include <optional>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/group_hooks.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/group_drawing.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::StampTest;

constexpr int kShiftKey = 56;

// A white 32-bit world over (0, 0, 200, 200) as the current port.
class WorldPort {
public:
    WorldPort() {
        const Rect bounds{0, 0, 200, 200};
        NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0);
        saved_.emplace();
        SetGWorld(world_, nullptr);
        EraseRect(&bounds);
    }
    ~WorldPort() {
        saved_.reset();
        DisposeGWorld(world_);
    }
    WorldPort(const WorldPort&) = delete;
    WorldPort& operator=(const WorldPort&) = delete;

private:
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

class GroupDrawing : public StampTest {
protected:
    // Members (10, 10, 30, 20) and (10, 40, 30, 50) of group 5 on side A; union (10, 10, 30, 50)
    // with its handles stored as the board view last drew them.
    void SetUp() override {
        StampTest::SetUp();
        for (Rect r : {Rect{10, 10, 30, 20}, Rect{10, 40, 30, 50}}) {
            OBJ** o = placed(kSideA, 0);
            (**o).rect = r;
            (**o).groupNo = 5;
            m.push_back(o);
        }
        SideScope side(kSideA);
        UniObj** g = NewGroupObjHandle(m.front(), 5);
        const auto handles = groupHandleRects(Rect{10, 10, 30, 50});
        std::memcpy(q7n::uni::bytes(g) + q7n::group::kHandles, handles.data(), sizeof handles);
        for (OBJ** o : m) addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
        ::tvRect = Rect{0, 0, 200, 200};
    }
    // A press at `from`, the mouse (and Shift when asked) at `to` two ticks later, the release
    // two ticks after that.
    static void drag(q7n::test::ScriptedInput& script, Point from, Point to, bool shift) {
        script.at(0, [from](q7n::input::InputFeed& f) { f.buttonPressed(from); });
        script.at(2, [to, shift](q7n::input::InputFeed& f) {
            if (shift) f.keyPressed(kShiftKey);
            f.mouseMoved(to);
        });
        script.at(4, [to](q7n::input::InputFeed& f) { f.buttonReleased(to); });
    }
    std::vector<OBJ**> m;
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped groupRestore;
    q7n::test::ScopedValue<Rect> tvRestore{::tvRect, ::tvRect};
};

TEST_F(GroupDrawing, OutlinesFollowTheKind) {
    struct Case {
        SInt16 kind;
        bool soldByRegion;
        bool corner; // the frame's corner pixel is drawn
        bool edge;   // the middle of its top edge is drawn
    } cases[] = {
        {kKindRECT, false, true, true},  {kKindOVAL, false, false, true}, {kKindCAPT, false, false, true},
        {201, false, false, true},       {kKindBC39, false, true, true},  {kKindSOLD, false, true, true},
        {kKindSOLD, true, false, false}, // by its region, and it has none
        {kKindRGN, false, false, false},
    };
    SideScope side(kSideA);
    OBJ** o = newObj();
    (**o).rect = Rect{0, 0, 10, 10};
    for (const Case& c : cases) {
        WorldPort port;
        q7n::model::groupHooks().areaMeasureDrawRgn = [&] { return c.soldByRegion; };
        (**o).kind = c.kind;
        Rect r{20, 20, 60, 80};
        trackFrame_forGroup(o, &r);
        EXPECT_EQ(GetPixel(20, 20) != 0, c.corner) << c.kind;
        EXPECT_EQ(GetPixel(50, 20) != 0, c.edge) << c.kind;
        Rect empty{20, 20, 20, 80};
        (**o).kind = kKindRECT;
        EraseRect(&r);
        trackFrame_forGroup(o, &empty);
        EXPECT_FALSE(GetPixel(20, 20));
    }
}

TEST_F(GroupDrawing, ARegionIsMappedIntoTheFrame) {
    SideScope side(kSideA);
    OBJ** o = newObj();
    (**o).rect = Rect{0, 0, 10, 10};
    (**o).kind = kKindRGN;
    RgnHandle mask = NewRgn();
    SetRectRgn(mask, 0, 0, 5, 10); // the left half
    (**o).maskRgn = q7n::obj::toId(mask);
    WorldPort port;
    Rect r{20, 20, 60, 60};
    trackFrame_forGroup(o, &r);
    EXPECT_TRUE(GetPixel(20, 40));  // its left edge
    EXPECT_FALSE(GetPixel(59, 40)); // the right half of the frame stays empty
}

TEST_F(GroupDrawing, AScriptedShiftDragOfTheBottomRightHandleDoublesEveryWidth) {
    SideScope side(kSideA);
    WorldPort port;
    q7n::test::ScriptedInput script;
    // The handle's square is (32, 52, 36, 56); the click is 3 below and 3 right of the corner.
    drag(script, Point{33, 53}, Point{34, 93}, true);
    EXPECT_EQ(StretchGroup(m[0], Point{33, 53}), 0);
    EXPECT_EQ((**m[0]).rect, (Rect{10, 10, 30, 30}));
    EXPECT_EQ((**m[1]).rect, (Rect{10, 70, 30, 90}));
    for (OBJ** o : m) EXPECT_TRUE((**o).groupFlags & kGroupStretched);
    EXPECT_GE(script.elapsed(), 4u);
}

TEST_F(GroupDrawing, AStretchReleasedOutsideTheViewOrClickedBesideTheHandlesChangesNothing) {
    SideScope side(kSideA);
    WorldPort port;
    {
        q7n::test::ScriptedInput script;
        drag(script, Point{33, 53}, Point{34, 300}, true);
        EXPECT_EQ(StretchGroup(m[0], Point{33, 53}), 1);
    }
    {
        q7n::test::ScriptedInput script;
        drag(script, Point{20, 30}, Point{34, 90}, false);
        EXPECT_EQ(StretchGroup(m[0], Point{20, 30}), 0); // inside the group, on no handle
    }
    EXPECT_EQ((**m[1]).rect, (Rect{10, 40, 30, 50}));
    for (OBJ** o : m) EXPECT_EQ((**o).groupFlags & kGroupStretched, 0);
    EXPECT_EQ(countObj(kSideUndo), 0);
}

TEST_F(GroupDrawing, AScriptedFindAreaOnATurnedInstanceIsKeptUnturned) {
    SideScope side(kSideA);
    for (OBJ** o : m) q7n::uni::put32(getGroupRecord(o), q7n::group::kAngle, 90);
    ASSERT_EQ(gWorld, gVDWorld); // the live video world
    WorldPort port;
    {
        q7n::test::ScriptedInput script;
        drag(script, Point{20, 30}, Point{23, 35}, false); // 5 right, 3 down
        EXPECT_EQ(SetGroupFindArea(m[1], Point{20, 30}, 0), 0);
    }
    for (OBJ** o : m) {
        UniObj** g = getGroupRecord(o);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentV), 5);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentH), 3);
        EXPECT_TRUE((**o).groupFlags & kGroupFindArea);
    }
    {
        q7n::test::ScriptedInput script;
        drag(script, Point{20, 30}, Point{18, 26}, false); // up and left
        EXPECT_EQ(SetGroupFindArea(m[0], Point{20, 30}, 0), 0);
    }
    for (OBJ** o : m) {
        UniObj** g = getGroupRecord(o);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentV), 0);
        EXPECT_EQ(q7n::uni::get16(g, q7n::group::kFindExtentH), 0);
        EXPECT_EQ((**o).groupFlags & kGroupFindArea, 0);
    }
    {
        q7n::test::ScriptedInput script;
        drag(script, Point{20, 30}, Point{20, 190}, false); // the frame leaves the view
        EXPECT_EQ(SetGroupFindArea(m[0], Point{20, 30}, 1), 1);
    }
    EXPECT_EQ((**m[0]).groupFlags & (kGroupFindArea | kGroupFindTicks), 0);
    EXPECT_EQ(SetGroupFindArea(placed(kSideA, 0), Point{0, 0}, 0), 0);
}

TEST_F(GroupDrawing, TheDefinitionsObjectPaintsEachGroupStampIntoItsEntry) {
    OBJ** rect = stamp(21, "GP_5//Rect.0", kKindRECT);
    OBJ** oval = stamp(22, "GP_5//Oval.1", kKindOVAL);
    (**rect).rect = Rect{0, 0, 20, 10};
    (**oval).rect = Rect{0, 0, 20, 10};
    UniObj** g = getGroupRecord(m[0]);
    setGroupEntryStamp(g, 0, 21);
    setGroupEntryStamp(g, 1, 22);
    OBJ** made = MakeGroupObjectForStampList(m[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ((**made).kind, kKindRGN);
    EXPECT_EQ((**made).groupNo, 5);
    EXPECT_EQ((**made).groupSubNo, 1);
    EXPECT_EQ((**made).rect, (Rect{-10, -20, 10, 20})); // the entries, relative to the centre
    RgnHandle mask = q7n::obj::maskRgn(made);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(PtInRgn(Point{-10, -20}, mask)); // the rectangle's corner
    EXPECT_FALSE(PtInRgn(Point{-10, 10}, mask)); // the oval's corner stays out
    EXPECT_TRUE(PtInRgn(Point{0, 15}, mask));    // the oval's middle
    EraseObj(made);
    EXPECT_EQ(MakeGroupObjectForStampList(placed(kSideA, 0)), nullptr);
}

} // namespace
