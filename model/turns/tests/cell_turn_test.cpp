// Turning and flipping the cell: move points about the cell's centre, the lift of an object that
// would leave its view at the top, refusals and failures undone, and the alert about packs.
#include <string>
#include <vector>

#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "model/settings/sys_config.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/turns/cell_turn.h"
#include "model/turns/turn_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/services/machine_info.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::cell_turn_test {
namespace {

struct Placed {
    SInt32 x, y;
    Rect rect;
};

constexpr Rect kVgaView{0, 0, 480, 640};

class CellTurn : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        myConfig[2] = 150;
        // The camera view of a VGA live view; without a zoom view every object's clip is that view.
        ::tvRect = kVgaView;
        q7n::model::dupHooks().vdClip = [](OBJ**) { return kVgaView; };
    }
    // 1000 pixels a centimetre: a board unit a pixel.
    q7n::test::ScopedResolution resolution{1000};
    OBJ** cellObj(const Placed& p, SInt16 kind = 0) {
        OBJ** o = newObj();
        (**o).moveX = p.x;
        (**o).moveY = p.y;
        (**o).rect = p.rect;
        (**o).kind = kind;
        (**o).flags |= kObjFlagActiveCell;
        return o;
    }
    // The object keeps its own picture through a turn (instead of being captured anew).
    static void keepsAPicture(OBJ** o) {
        const Rect r = (**o).rect;
        GWorldPtr world = nullptr;
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        PicHandle p = getWorldPicture(world, r);
        DisposeGWorld(world);
        ASSERT_NE(p, nullptr);
        SetHandleSize(reinterpret_cast<Handle>(o), objSizeForPictures(1));
        q7n::obj::setPicSlot(o, 0, p);
        (**o).picNum = 1;
        (**o).flags |= kObjFlagStampPicLocked;
    }
    static std::vector<Placed> state(const std::vector<OBJ**>& objs) {
        std::vector<Placed> v;
        for (OBJ** o : objs) v.push_back(Placed{(**o).moveX, (**o).moveY, (**o).rect});
        return v;
    }
    static void expectSame(const std::vector<Placed>& a, const std::vector<Placed>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].x, b[i].x) << what << " " << i;
            EXPECT_EQ(a[i].y, b[i].y) << what << " " << i;
            EXPECT_EQ(a[i].rect, b[i].rect) << what << " " << i;
        }
    }
    // The alert that an object would leave its view.
    std::vector<std::string> leavesView() const { return {q7n::alerts::numberedText(128, 14)}; }
    q7n::hooks::Hooks<q7n::model::DupHooks>::Scoped restoreDup;
    q7n::test::ScopedValue<Rect> restoreView{::tvRect, ::tvRect};
};

TEST_F(CellTurn, AQuarterTurnAndBackReturnsEveryMovePointAndLeavesOtherObjectsAlone) {
    const std::vector<OBJ**> cell = {
        cellObj({1000, 2000, {200, 300, 220, 340}}),
        cellObj({1507, 2633, {230, 310, 250, 330}}),
        cellObj({1811, 2101, {240, 250, 270, 280}}),
    };
    OBJ** outside = newObj();
    (**outside).moveX = 1200;
    (**outside).moveY = 2100;
    const auto before = state(cell);
    ASSERT_EQ(doRollCell(90), 1);
    // A quarter turn moves the points about the cell's centre (1405.5, 2316.5).
    EXPECT_NEAR((**cell[0]).moveX, 1405.5 - (2000 - 2316.5), 1);
    EXPECT_NEAR((**cell[0]).moveY, 2316.5 + (1000 - 1405.5), 1);
    ASSERT_EQ(doRollCell(-90), 1);
    for (std::size_t i = 0; i < cell.size(); ++i) {
        EXPECT_NEAR((**cell[i]).moveX, before[i].x, 2) << i;
        EXPECT_NEAR((**cell[i]).moveY, before[i].y, 2) << i;
    }
    EXPECT_EQ(long((**outside).moveX), 1200);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(CellTurn, DeletedObjectsWithAStaleCellFlagLoseItAndStayPut) {
    // With undo switched off the deleted objects outlive the clearing of the undo list.
    const UInt8 savedSwitch = undoswitch;
    undoswitch = 0;
    for (short op : {short(90), short(180), short(0), short(1)}) {
        q7n::model::resetProgramState();
        undoswitch = 0;
        OBJ** live = cellObj({1000, 2000, {200, 300, 220, 340}});
        OBJ** other = cellObj({1400, 2000, {200, 300, 220, 340}});
        OBJ** stale = cellObj({9000, 9000, {200, 300, 220, 340}});
        (**stale).flags |= kObjFlagHidden;
        const short done = op >= 90 ? doRollCell(op) : doMirrorCell(op);
        EXPECT_EQ(done, 1) << op;
        EXPECT_FALSE((**stale).flags & kObjFlagActiveCell) << op;
        EXPECT_EQ(long((**stale).moveX), 9000) << op;
        EXPECT_EQ(long((**stale).moveY), 9000) << op;
        EXPECT_EQ((**stale).rect, (Rect{200, 300, 220, 340})) << op;
        // The cell's centre is that of the live objects only.
        EXPECT_EQ(long((**live).moveX) + long((**other).moveX), 2400) << op;
    }
    undoswitch = savedSwitch;
}

TEST_F(CellTurn, AnObjectLeavingItsViewAtTheTopAfterAQuarterTurnIsLiftedAtLeastTheMinimum) {
    struct Case {
        SInt32 entry2;
        long lift;
    };
    // The view is (0, 0, 480, 640); turned clockwise about (320.5, 240.5) the rectangle
    // (200, 0, 220, 40) lands 80 pixels above the top. The lift is at least the smaller of
    // 216 pixels and configuration entry 2, here more than the 80 needed.
    const Case cases[] = {{150, 150}, {1000, 216}, {50, 80}};
    for (const Case& c : cases) {
        q7n::model::resetProgramState();
        myConfig[2] = c.entry2;
        OBJ** o = cellObj({5000, 6000, {200, 0, 220, 40}});
        ASSERT_EQ(doRollCell(90), 1) << c.entry2;
        EXPECT_EQ(long((**o).moveX), 5000) << c.entry2;
        EXPECT_EQ(long((**o).moveY), 6000 + c.lift) << c.entry2;
        const Rect r = (**o).rect;
        EXPECT_EQ(r.bottom - r.top, 40) << c.entry2;
        EXPECT_EQ(r.top, -80 + c.lift) << c.entry2;
        EXPECT_GE(r.top, 0) << c.entry2;
    }
}

// A marker lifted back into its view hands its record the rectangle it ends in.
TEST_F(CellTurn, ALiftedMarkerTellsItsRecordTheRectangleItEndsIn) {
    q7n::hooks::Hooks<q7n::model::TurnHooks>::Scoped restoreTurns;
    std::vector<Rect> told;
    q7n::model::turnHooks().resizeMarker = [&told](OBJ** o) { told.push_back((**o).rect); };
    OBJ** o = cellObj({5000, 6000, {200, 0, 220, 40}}, -1);
    ASSERT_EQ(doRollCell(90), 1);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (**o).rect);
    EXPECT_GE((**o).rect.top, 0);
}

TEST_F(CellTurn, ARefusedOrFailedTurnIsUndoneWhole) {
    struct Case {
        const char* name;
        short degrees;
        Rect second;
        bool pictureFails; // the second object's picture cannot be turned
        bool worldFails;   // no work world can be made
        bool refused;
    };
    const Case cases[] = {
        {"a half turn out of the view", 180, {0, 0, 20, 20}, false, false, true},
        {"a quarter turn taller than the view", 90, {200, 20, 220, 620}, false, false, true},
        {"a picture that cannot be turned", 90, {230, 310, 250, 330}, true, false, false},
        {"no work world", -90, {230, 310, 250, 330}, false, true, false},
    };
    for (const Case& c : cases) {
        q7n::model::resetProgramState();
        presenter.messages.clear();
        // Offscreen worlds are made at the screen's depth; at 8 bits none can be made to turn
        // a picture through.
        q7n::test::ScopedValue depth(temp_depth, SInt16(c.pictureFails ? 8 : 0));
        // A camera frame no world can be made at.
        if (c.worldFails) ::tvRect = Rect{0, 0, -1, -1};
        const std::vector<OBJ**> cell = {cellObj({1000, 2000, {200, 300, 220, 340}}),
                                         cellObj({1700, 2600, c.second})};
        if (c.pictureFails) keepsAPicture(cell[1]);
        const auto before = state(cell);
        EXPECT_EQ(doRollCell(c.degrees), 0) << c.name;
        expectSame(state(cell), before, c.name);
        EXPECT_EQ(presenter.messages, c.refused ? leavesView() : std::vector<std::string>{}) << c.name;
        ::tvRect = kVgaView;
    }
}

TEST_F(CellTurn, FlippingNamesThePacksAndHistogramsItCouldNotMirror) {
    struct Case {
        std::vector<SInt16> kinds;
        const char* text;
    };
    const Case cases[] = {
        {{0, 14}, "Pack 1\rThese contents couldn't be mirrored."},
        {{14, 16, 14, 16, 16}, "Pack 2\rHistogram 3\rThese contents couldn't be mirrored."},
        {{16}, "Histogram 1\rThese contents couldn't be mirrored."},
        {{0, 5}, nullptr},
    };
    // Left to right about the view's centre column 320: (200, 100, 220, 140) lands on
    // (200, 500, 220, 540).
    const Rect flipped{200, 500, 220, 540};
    for (const Case& c : cases) {
        q7n::model::resetProgramState();
        presenter.messages.clear();
        std::vector<OBJ**> cell;
        SInt32 x = 1000;
        for (SInt16 kind : c.kinds) {
            cell.push_back(cellObj({x, 2000, {200, 100, 220, 140}}, kind));
            x += 500;
        }
        EXPECT_EQ(doMirrorCell(0), 1);
        for (OBJ** o : cell) EXPECT_EQ((**o).rect, flipped);
        EXPECT_EQ(presenter.messages, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    }
    // The alert comes also when the flip is refused; the move points are back then.
    q7n::model::resetProgramState();
    presenter.messages.clear();
    OBJ** pack = cellObj({1000, 2000, {200, 300, 220, 340}}, 14);
    OBJ** wide = cellObj({3000, 2000, {200, 0, 220, 700}});
    EXPECT_EQ(doMirrorCell(0), 0);
    EXPECT_EQ(long((**pack).moveX), 1000);
    EXPECT_EQ(long((**wide).moveX), 3000);
    std::vector<std::string> refusal = leavesView();
    refusal.push_back("Pack 1\rThese contents couldn't be mirrored.");
    EXPECT_EQ(presenter.messages, refusal);
    // A flipped move point mirrors about the cell's integer centre.
    q7n::model::resetProgramState();
    OBJ** a = cellObj({1000, 2000, {200, 300, 220, 340}});
    OBJ** b = cellObj({1501, 2300, {200, 300, 220, 340}});
    EXPECT_EQ(doMirrorCell(1), 1);
    EXPECT_EQ(long((**a).moveY), 2300);
    EXPECT_EQ(long((**b).moveY), 2000);
    EXPECT_EQ(long((**b).moveX), 1501);
    // Without a work world nothing is flipped and the moved points go back.
    (**a).rect = Rect{200, 100, 220, 140};
    ::tvRect = Rect{0, 0, -1, -1};
    EXPECT_EQ(doMirrorCell(1), 0);
    EXPECT_EQ((**a).rect, (Rect{200, 100, 220, 140}));
    EXPECT_EQ(long((**a).moveY), 2300);
    EXPECT_EQ(long((**b).moveY), 2000);
}

} // namespace
} // namespace q7n::cell_turn_test
