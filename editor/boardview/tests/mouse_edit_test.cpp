// Editing objects with the mouse on a board of the live view: what a press on each part of an
// object starts, how a finished drag is written into the selected objects (resizes, margins,
// inclusion frames, copies, the automatic gold stamp), and what the mouse-down dispatch does with
// the cursor's part, Shift, double clicks, Control and the selected object's kind. Mouse and keys
// are scripted through the input-state service on a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "editor/boardview/drag_apply.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/handle_ops.h"
#include "editor/boardview/mouse_down.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/draw_fixture.h"
#include "editor/boardview/view_navigation.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::mouse_edit {
namespace {

using namespace q7n::boardview;
using q7n::obj::get;
using q7n::obj::set;

// The keys are the codes the scripted input takes. The bit names count from 0, so kBit12 is 1 <<
// 12 = 0x1000.
constexpr int kShiftKey = 56, kOptionKey = 58, kControlKey = 59, kCommandKey = 55;
constexpr UInt32 kBit24 = 0x1000000, kBit12 = 0x1000, kBit13 = 0x2000;

// Takes h first, while Point stores v first: at(110, 120) is v 120, h 110. Tests that write
// Point{120, 100} directly mean v 120, h 100, so the two forms must not be mixed up.
Point at(int h, int v) {
    return Point{short(v), short(h)};
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Writes the sides in the order of a Rect initialiser, top, left, bottom, right, so that a failed
// comparison can be held against the table.
std::string text(const Rect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// Fixture for two ways into the editing code. apply() hands a finished drag straight to
// applyObjDrag, and the tests of moveRect and moveRect2 run the tracking itself with
// ScriptedInput. Alerts, beeps and refreshes are counted or recorded instead of shown.
class MouseEditTest : public DrawPassTest {
protected:
    void SetUp() override {
        DrawPassTest::SetUp();
        // The hit test keeps its working region and polygon for the program's life: made before
        // the handle count of the fixture.
        const std::size_t before = HandleTable::instance().liveCount();
        // A throwaway object is enough to make the hit test create its lasting region and polygon.
        OBJ** warm = object(kKindRECT, Rect{0, 0, 10, 10});
        Rect f = (**warm).rect;
        short part = 0;
        getObjPart(warm, &f, Point{0, 0}, &part);
        disposeObj(warm);
        // The throwaway object is gone again, so the difference is just what the hit test keeps.
        // Adding it to the baseline stops the fixture from counting it as a leak.
        baseline += HandleTable::instance().liveCount() - before;

        gWorld = board.w;
        liveWorldOfItsOwn(false);
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        boardDisplay.onUpdateDropFrame = [this](bool) { ++refreshes; };
        alerts.answer = 1;
    }
    // Selection, hit part and undo data are global. They are cleared before the base teardown, so
    // that no test starts with a pointer to an object of the one before.
    void TearDown() override {
        gSelObj = nullptr;
        gObjHitPart = 0;
        clearUndo(nullptr);
        DrawPassTest::TearDown();
    }
    // Sets the selected flag but not gSelObj. Tests of the mouse-down dispatch, which starts from
    // the selected object, call selObj as well.
    OBJ** selectedObject(Rect frame, SInt16 kind = kKindRECT) {
        OBJ** o = object(kind, frame);
        (**o).viewRect = frame;
        (**o).flags = kObjFlagSelected;
        return o;
    }
    // The apply step of a successful drag of part from press to end with the result bounds.
    Boolean apply(OBJ** o, short part, Point press, Point end, Rect bounds) {
        // Fills in the drag as a successful tracking would have left it. The press and end points
        // give the movement, while bounds is the tracked outcome, so a caller must keep the two
        // consistent.
        ObjDrag d;
        d.obj = o;
        d.part = part;
        d.ok = true;
        d.bounds = bounds;
        d.press = press;
        d.end = end;
        Point pt = press;
        return applyObjDrag(window(), d, &pt);
    }
    // The key stays down until a test releases it, which matters for tests that loop over cases.
    void hold(int key) { input::inputState().keyPressed(key); }
    static WindowRef window() { return nullptr; }
    // Lists the objects from head to tail; new ones come at the end. After an apply the tests
    // fetch the object from here again, by front() or back(), instead of relying on the old
    // handle.
    static std::vector<OBJ**> objects() {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) v.push_back(o);
        return v;
    }

    ScriptedInput script;
    // The pixel values depend on the position, so the board is not one flat colour and pictures of
    // different places differ.
    PixelWorld board{Rect{0, 0, 480, 640},
                     [](int h, int v) { return UInt16(0x8000 | ((h * 3 + v * 5) & 0x7FFF)); }};
    // Keeps the old gWorld although it sets the same value, because SetUp assigns the global
    // directly. It is declared after board, so it is destroyed first and gWorld no longer points
    // at the board when the board goes.
    ScopedValue<GWorldPtr> keptWorld{gWorld, gWorld};
    // The apply step is tested with undo switched on, which is why tests that loop also clear the
    // undo data between rounds.
    ScopedValue<UInt8> undoOn{undoswitch, 1};
    ScopedValue<SInt32> areaLimits{myConfig[kConfigObjAreaLimits], 0};
    RecordingPresenter alerts;
    int beeps = 0, refreshes = 0;
    hooks::Hooks<SoundHooks>::Scoped keptSound;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keptEdit;
    hooks::Hooks<MouseEditHooks>::Scoped keptMouse;
    hooks::Hooks<MouseDownHooks>::Scoped keptDown;
    hooks::Hooks<EditorDispatchPort>::Scoped keptDispatch;
    hooks::Hooks<DrawNewObjectsHooks>::Scoped keptDrawNew;
    hooks::Hooks<NavigationHooks>::Scoped keptNavigation;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// ---- The geometry of the operations ------------------------------------------------------------

TEST(HandleOperationGeometry, ModesByPartKindAndRotatedRectangleSwitch) {
    struct Case {
        short part;
        SInt16 kind;
        bool rolled;
        short mode;
    };
    // Parts 2 and 4 on a plain frame both come out as mode 0. The rotated-rectangle switch goes
    // before the polygon: part 2 of a polygon is a vertex drag without it and a corner drag with
    // it. Parts without a special operation, such as 21 or 1004, keep their own number as mode.
    const Case cases[] = {
        {2, kKindRECT, false, 0},
        {2, kKindPOLY, false, kOpPolyVertex},
        {2, kKindPOLY, true, kOpRollRectCorner},
        {3, kKindRECT, true, 3},
        {4, kKindRECT, false, 0},
        {19, kKindRECT, true, kOpRollRectExpand},
        {5, kKindRECT, false, 5},
        {6, kKindRECT, true, kOpRollRectTurn},
        {21, kKindOVAL, false, 21},
        {1004, kKindRECT, true, 1004},
        {1, kKindRECT, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handleOperationMode(c.part, c.kind, c.rolled), c.mode)
            << c.part << " " << c.kind << " " << c.rolled;
}

TEST(HandleOperationGeometry, ThetaLimitIsTheSmallerWayRoundUpToFifteenDegrees) {
    // The turn is in degrees and the limit in tenths of a degree. 350 is 10 the other way round
    // and gives 100; 40 and 180 are cut to 15 degrees, 150; 359 is 1 the other way and gives 10.
    const std::pair<long, SInt16> cases[] = {{350, 100}, {40, 150}, {10, 100},
                                             {180, 150}, {1, 10},   {359, 10}};
    for (const auto& [turn, limit] : cases) EXPECT_EQ(thetaLimitOfTurn(turn), limit) << turn;
}

TEST(HandleOperationGeometry, ResizedFramesNeverTurnEmpty) {
    struct Case {
        Rect f;
        short part;
        Point d;
        Rect want;
    };
    // Part 2 moves the bottom-right corner and part 1004 the top-left one. Moving the top-left
    // corner by 10, 20 puts it on 110, 120, exactly the opposite corner; the frame would be empty
    // and is made 1 by 1, reaching to 111, 121.
    const Case cases[] = {
        // The bottom-right handle of a 10-wide frame 15 to the left: 5 wide beyond the old left edge.
        {{100, 100, 120, 110}, 2, at(-15, 0), {100, 95, 120, 100}},
        // Onto the opposite corner: 1 by 1.
        {{100, 100, 120, 110}, 2, at(-10, -20), {100, 100, 101, 101}},
        {{100, 100, 120, 110}, 1004, at(10, 20), {120, 110, 121, 111}},
        {{100, 100, 120, 110}, 1004, at(-5, -5), {95, 95, 120, 110}},
    };
    for (const Case& c : cases) {
        const Rect r = resizedFrame(c.f, c.part, c.d);
        EXPECT_TRUE(sameRect(r, c.want)) << text(r);
    }
}

TEST(HandleOperationGeometry, MarginWordsByCapAndShape) {
    // The low byte is the horizontal growth and the high byte the vertical. A growth of 300 is cut
    // to 127, or to 255 with the higher cap, so it cannot spill into the other byte.
    EXPECT_EQ(findAreaWord(at(300, 0), false), 127);
    EXPECT_EQ(findAreaWord(at(300, 0), true), 255);
    EXPECT_EQ(findAreaWord(at(-4, 9), false), 9 * 256) << "only growth counts";
    const Rect tall{0, 0, 40, 20}, wide{0, 0, 20, 40};
    // Here the low byte belongs to the shorter side of the frame. For a movement of 10, 20 the
    // tall frame gives 10 + 256 * 20 = 5130 and the wide one, whose short side is vertical, 20 +
    // 256 * 10 = 2580.
    EXPECT_EQ(secondAreaWord(at(10, 20), false, tall), 10 + 256 * 20);
    EXPECT_EQ(secondAreaWord(at(10, 20), false, wide), 20 + 256 * 10);
}

// ---- The apply step ----------------------------------------------------------------------------

TEST_F(MouseEditTest, ResizeWritesTheFrameMaskAndANewPicture) {
    // A frame 10 wide, so that a drag of 15 to the left carries its right edge past its left one.
    OBJ** o = selectedObject(Rect{100, 100, 120, 110});
    (**o).ngCount = 4;
    const long changes = upeddata;
    // The corner goes from h 110 to 95, which turns the frame over: the old left edge at 100
    // becomes the right one. The NG count of 4 must fall to 0 along with it, as it belonged to the
    // old frame.
    EXPECT_TRUE(apply(o, 2, at(110, 120), at(95, 120), Rect{100, 95, 120, 100}));
    o = objects().front();
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 95, 120, 100})) << text((**o).rect);
    EXPECT_EQ((**o).ngCount, 0);
    EXPECT_EQ((**o).picNum, 1) << "a new picture of the new frame";
    EXPECT_NE((**o).changeBits & 0x1, 0) << "frame changed";
    EXPECT_GT(upeddata, changes) << "a change of the program counted";

    // Onto the opposite corner.
    EXPECT_TRUE(apply(o, 2, at(100, 120), at(95, 100), Rect{100, 95, 101, 96}));
    o = objects().front();
    // The corner was moved by -5, -20 onto the frame's top-left corner at 95, 100, so the smallest
    // frame of 1 by 1 is left.
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 95, 101, 96})) << text((**o).rect);
}

// A move by 595 would put the right edge at 705 in a picture 640 wide. The step answers false and
// the object keeps its place.
TEST_F(MouseEditTest, ResultOutsideThePictureSlidesBackAndChangesNothing) {
    OBJ** o = selectedObject(Rect{100, 100, 120, 110});
    EXPECT_FALSE(apply(o, 1, at(105, 110), at(700, 110), Rect{100, 695, 120, 705}));
    EXPECT_TRUE(sameRect((**objects().front()).rect, Rect{100, 100, 120, 110}));
    // The bounds are the object's own frame, which lies inside the picture, so just the ok that
    // was not set can make this drag fail.
    ObjDrag refused;
    refused.obj = o;
    refused.part = 1;
    refused.bounds = Rect{100, 100, 120, 110};
    Point pt{};
    EXPECT_FALSE(applyObjDrag(window(), refused, &pt)) << "a failed operation";
}

TEST_F(MouseEditTest, CornerDragsSetTheMargins) {
    struct Case {
        const char* name;
        SInt16 kind;
        Rect frame;
        short part;
        Point d;
        UInt16 find, second;
        UInt32 flagsSet, flagsClear;
    };
    // Part 4 writes the search margins and turns on bits 12 and 13; part 19 writes the second
    // margins and turns on bits 12 and 24. The frame of the tall case is 40 by 20, so its short
    // side is horizontal and 10 goes into the low byte.
    const Case cases[] = {
        {"Control 300 right",
         kKindRECT,
         {100, 100, 140, 180},
         4,
         at(300, 0),
         127,
         0,
         kBit12 | kBit13,
         kBit24},
        {"Control 300 right, barcode",
         kKindBCQR,
         {100, 100, 140, 180},
         4,
         at(300, 0),
         255,
         0,
         kBit12 | kBit13,
         kBit24},
        {"Command on a tall frame",
         kKindRECT,
         {100, 100, 140, 120},
         19,
         at(10, 20),
         0,
         10 + 256 * 20,
         kBit12 | kBit24,
         kBit13},
        {"Command on a wide frame",
         kKindRECT,
         {100, 100, 120, 140},
         19,
         at(10, 20),
         0,
         20 + 256 * 10,
         kBit12 | kBit24,
         kBit13},
    };
    for (const Case& c : cases) {
        OBJ** o = selectedObject(c.frame, c.kind);
        // The press lies on the bottom-right corner, so a positive movement is growth on both
        // axes.
        const Point press = at(c.frame.right, c.frame.bottom);
        const Point end = at(press.h + c.d.h, press.v + c.d.v);
        Rect bounds = c.frame;
        // Negative insets enlarge: the bounds handed over are one pixel larger than the frame on
        // each side.
        InsetRect(&bounds, -1, -1);
        EXPECT_TRUE(apply(o, c.part, press, end, bounds)) << c.name;
        o = objects().back();
        EXPECT_EQ((**o).searchMargins, c.find) << c.name;
        EXPECT_EQ((**o).searchMargins2, c.second) << c.name;
        EXPECT_EQ((**o).flags & c.flagsSet, c.flagsSet) << c.name;
        EXPECT_EQ((**o).flags & c.flagsClear, 0u) << c.name;
        // The object and its undo data go before the next round, so the list and the undo state
        // start afresh.
        disposeObj(o);
        clearUndo(nullptr);
    }
}

TEST_F(MouseEditTest, MarginDragLeavesAPackAsItWasAndAZeroDragClearsTheSecondArea) {
    // The pack gets values in both margins, a theta limit and two of the three bits, so that an
    // overwrite of one of them would show.
    OBJ** pack = selectedObject(Rect{100, 100, 140, 180}, kKindPACK);
    (**pack).searchMargins = 0x0303;
    (**pack).searchMargins2 = 0x0505;
    set<SInt16>(pack, kObjThetaLimit, 70);
    (**pack).flags |= kBit24 | kBit13;
    // The answer is true although nothing is written: for a pack the margin drag counts as done,
    // not as failed.
    EXPECT_TRUE(apply(pack, 4, at(180, 140), at(260, 150), Rect{99, 99, 141, 181}));
    pack = objects().front();
    EXPECT_EQ((**pack).searchMargins, 0x0303);
    EXPECT_EQ((**pack).searchMargins2, 0x0505);
    EXPECT_EQ(get<SInt16>(pack, kObjThetaLimit), 70);
    // Bit 12, which the same drag turns on for a rectangle, has to stay off here.
    EXPECT_EQ((**pack).flags & (kBit12 | kBit13 | kBit24), kBit13 | kBit24);
    disposeObj(pack);
    clearUndo(nullptr);

    OBJ** o = selectedObject(Rect{100, 100, 140, 120});
    (**o).searchMargins2 = 0x0A0A;
    set<SInt16>(o, kObjThetaLimit, 150);
    (**o).flags |= kBit24;
    // The corner is dragged inwards by 10 on both axes. Only growth counts, so the margin word
    // becomes 0, and with it the second area's bit and the theta limit are cleared.
    EXPECT_TRUE(apply(o, 19, at(120, 140), at(110, 130), Rect{99, 99, 141, 121}));
    o = objects().front();
    EXPECT_EQ((**o).searchMargins2, 0);
    EXPECT_EQ((**o).flags & kBit24, 0u);
    EXPECT_EQ(get<SInt16>(o, kObjThetaLimit), 0);
}

TEST_F(MouseEditTest, EnlargedBadMarkAroundItsFrameBecomesAnInclusionFrame) {
    std::vector<std::string> menus;
    editorDispatchPort().doPopUpMenu_cocoa = [&](const char* items, SInt32) {
        menus.emplace_back(items);
        return SInt32(1);
    };
    OBJ** o = selectedObject(Rect{100, 100, 140, 140}, kKindBADM);
    (**o).rollAngle = 12;
    (**o).rollRectFlag = 1; // no turned-frame correction: the mark keeps its corners
    EXPECT_TRUE(apply(o, 2, at(140, 140), at(160, 160), Rect{100, 100, 160, 160}));
    o = objects().front();
    // The ASSERT protects the access to menus[0] in the next line.
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], "Is this an inclusion frame?;  and frame which has an angle?");
    EXPECT_EQ((**o).kind, kKindLBADM);
    EXPECT_EQ((**o).rollAngle, 0);
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 100, 140, 140})) << "the frame stays: " << text((**o).rect);
    // The inclusion frame is stored relative to the centre of the mark. That centre is 120, 120,
    // so the dragged frame 100, 100, 160, 160 becomes -20, -20, 40, 40.
    EXPECT_TRUE(sameRect((**o).rect2, Rect{-20, -20, 40, 40}))
        << "the inclusion frame: " << text((**o).rect2);

    // Shrunk inside its old frame it stays a plain bad mark without an inclusion frame.
    clearUndo(nullptr);
    // A second mark that already has an inclusion frame. The first one is deselected next, because
    // the apply step writes into the selected objects and would resize it as well.
    OBJ** small = selectedObject(Rect{200, 200, 240, 240}, kKindLBADM);
    (**o).flags &= ~kObjFlagSelected;
    (**small).rect2 = Rect{-30, -30, 30, 30};
    // The result 200, 200, 230, 230 lies within the old frame, so the size is taken as the mark's
    // own, rect2 is emptied and the kind goes back to the plain bad mark.
    EXPECT_TRUE(apply(small, 2, at(240, 240), at(230, 230), Rect{200, 200, 230, 230}));
    small = objects().back();
    EXPECT_EQ((**small).kind, kKindBADM);
    EXPECT_TRUE(sameRect((**small).rect2, Rect{}));
    EXPECT_TRUE(sameRect((**small).rect, Rect{200, 200, 230, 230}));
}

TEST_F(MouseEditTest, OptionDragCopiesEverySelectedObject) {
    // Three frames of 40 by 20 stand below each other at tops 100, 130 and 160. Together they span
    // 100 to 180, which is the height of the bounds passed to apply.
    for (int i = 0; i < 3; ++i) selectedObject(Rect{SInt16(100 + 30 * i), 100, SInt16(120 + 30 * i), 140});
    // apply() has no field for copying, so the held key is what turns this move into a copy.
    hold(kOptionKey);
    EXPECT_TRUE(apply(objects().front(), 1, at(120, 110), at(170, 110), Rect{100, 150, 180, 190}));
    const std::vector<OBJ**> all = objects();
    // The copies follow the sources in the list and in the same order, so copy i is found at 3 +
    // i. The ASSERT comes first because the loop reads up to index 5.
    ASSERT_EQ(all.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((**all[std::size_t(i)]).flags & kObjFlagSelected, 0u) << "source " << i << " deselected";
        OBJ** copy = all[std::size_t(3 + i)];
        EXPECT_NE((**copy).flags & kObjFlagSelected, 0u) << "copy " << i;
        // The drag goes from h 120 to 170, so a left edge at 100 comes to 150.
        EXPECT_EQ((**copy).rect.left, 150) << "copy " << i;
        EXPECT_EQ((**copy).picNum, 1) << "copy " << i;
        EXPECT_EQ(get<SInt32>(copy, 88), 0) << "no copy keeps the step's mark";
    }
    // The last copy made becomes the selected object, ready for the next operation.
    EXPECT_EQ(gSelObj, all.back());
}

TEST_F(MouseEditTest, ResizingAnObjectShowingItsStampsPicturesAsksFirst) {
    struct Case {
        SInt16 kind;
        int answer; // the button's code in the panel
        bool resized;
    };
    // Caution 23 for most kinds (2 is its second button); the chip part's own caution, whose
    // second button "cancel" is the panel's alternate button (code 0).
    const Case cases[] = {{kKindRECT, 1, true}, {kKindRECT, 2, false}, {kKindCHIP, 0, false}};
    for (const Case& c : cases) {
        OBJ** o = selectedObject(Rect{100, 100, 120, 120}, c.kind);
        (**o).flags |= kObjFlagStampPicLocked;
        alerts.answer = c.answer;
        // Emptied in each round, so that the count of 1 below means one question for this case.
        alerts.messages.clear();
        // Refusing the resize is no failed drag: the answer is true in either case, and the frame
        // alone shows what the operator chose.
        EXPECT_TRUE(apply(o, 2, at(120, 120), at(130, 125), Rect{100, 100, 125, 130}));
        o = objects().back();
        EXPECT_EQ(alerts.messages.size(), 1u) << c.kind << " " << c.answer;
        EXPECT_EQ(sameRect((**o).rect, Rect{100, 100, 125, 130}), c.resized)
            << c.kind << " " << c.answer << " " << text((**o).rect);
        EXPECT_NE((**o).flags & kObjFlagStampPicLocked, 0u) << "the stamp's pictures stay shown";
        disposeObj(o);
        clearUndo(nullptr);
    }
}

TEST_F(MouseEditTest, TwoStampedObjectsResizedWithTheAutomaticGoldStampOnShowTheAlert) {
    // Switches the automatic gold stamp on for this test.
    prefs::write<UInt32>(kPrefStampOptions, 1);
    OBJ** a = selectedObject(Rect{100, 100, 120, 120});
    OBJ** b = selectedObject(Rect{200, 100, 220, 120});
    (**a).stampNo = 1;
    (**b).stampNo = 2;
    // The number of stamps is taken beforehand, as the check is that the refused step adds none.
    const int stamps = countObj(kSideStamp);
    // The two frames together are 100, 100, 220, 120; the corner drag by 5, 5 makes that 100, 100,
    // 225, 125.
    EXPECT_TRUE(apply(a, 2, at(120, 120), at(125, 125), Rect{100, 100, 225, 125}));
    // One alert for the whole step, not one per object.
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_FALSE(alerts.messages[0].empty());
    EXPECT_EQ(countObj(kSideStamp), stamps) << "no stamp made";
}

// ---- The handle operations ---------------------------------------------------------------------

TEST_F(MouseEditTest, PressWithoutAnObjectClearsTheSelectionOutsideEveryPanel) {
    OBJ** o = selectedObject(Rect{100, 100, 120, 120});
    selObj(o);
    Point pt = at(300, 300);
    // No object and part 0 mean that the press hit nothing. Both gSelObj and the object's flag
    // have to be cleared, since the two record the selection separately.
    EXPECT_FALSE(moveRect2(nullptr, 0, window(), &pt, 1));
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ((**o).flags & kObjFlagSelected, 0u);
    EXPECT_GT(refreshes, 0);
}

TEST_F(MouseEditTest, LiveViewAtZoomLevelOneOnlySelectsAnUnzoomedObject) {
    // The view is switched to the camera before the object is made; no button is pressed in the
    // script, since the press must end with the selection and not go on to a drag.
    camera(1);
    OBJ** o = object(kKindRECT, Rect{100, 100, 120, 120});
    Point pt = at(100, 110);
    EXPECT_TRUE(moveRect2(o, 1, window(), &pt, 0));
    EXPECT_EQ(gSelObj, o);
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 100, 120, 120}));
    // No picture is taken by the selection either.
    EXPECT_EQ((**o).picNum, 0);
}

TEST_F(MouseEditTest, ThetaLimitOfAnOvalIsFifteenDegreesAndRefused) {
    OBJ** o = selectedObject(Rect{100, 100, 140, 160}, kKindOVAL);
    (**o).searchMargins2 = 0x0404;
    hold(kCommandKey);
    hold(kOptionKey);
    Point pt = at(160, 140);
    // The answer is false, yet the limit is already written: an oval gets the full 15 degrees, 150
    // in tenths, while its angle and frame stay as they were.
    EXPECT_FALSE(moveRect2(o, kPartThetaLimit, window(), &pt, 0));
    o = objects().front();
    EXPECT_EQ(get<SInt16>(o, kObjThetaLimit), 150);
    EXPECT_EQ((**o).rollAngle, 0);
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 100, 140, 160}));
}

TEST_F(MouseEditTest, ThetaLimitOfARectangleIsTheTurnTheOperatorShows) {
    struct Case {
        double degrees; // the turn of the frame's diagonal about its top-left corner
        SInt16 limit;
    };
    // 350 degrees is 10 the other way round; 40 is more than the 15 allowed.
    const Case cases[] = {{-9.5, 100}, {40.5, 150}, {5.5, 50}};
    for (const Case& c : cases) {
        OBJ** o = selectedObject(Rect{100, 100, 200, 200});
        hold(kOptionKey);
        // The button is already down when moveRect2 starts, as it would be after a real
        // mouse-down.
        input::inputState().buttonPressed(at(200, 200));
        const double t = c.degrees * 3.14159265358979 / 180, x = -100, y = -100;
        // Turns the bottom-right corner about the top-left one at 100, 100 to find where the mouse
        // has to go. For 5.5 degrees that is h 190, v 209.
        const Point m = at(100 - int(std::lround(x * std::cos(t) - y * std::sin(t))),
                           100 - int(std::lround(x * std::sin(t) + y * std::cos(t))));
        // The fake clock runs on from round to round, so the steps are set relative to the time
        // now. The lambdas hold m by value because they run later, inside moveRect2.
        const std::uint32_t now = script.elapsed();
        script.at(now + 2, [m](input::InputFeed& f) { f.mouseMoved(m); });
        script.at(now + 4, [m](input::InputFeed& f) { f.buttonReleased(m); });
        Point pt = at(200, 200);
        EXPECT_TRUE(moveRect2(o, kPartThetaLimit, window(), &pt, 0)) << c.degrees;
        o = objects().back();
        EXPECT_EQ(get<SInt16>(o, kObjThetaLimit), c.limit) << c.degrees;
        EXPECT_TRUE(sameRect((**o).rect, Rect{100, 100, 200, 200})) << "the frame itself stays";
        // Option was pressed at the top of the round; without this it would still be down when the
        // next object is made.
        input::inputState().allReleased();
        disposeObj(o);
        clearUndo(nullptr);
    }
}

TEST_F(MouseEditTest, RefusedPolygonVertexDragBeepsAndChangesNothing) {
    OBJ** o = selectedObject(Rect{100, 100, 140, 160}, kKindPOLY);
    PolyHandle p = rectanglePolygon((**o).rect);
    (**o).poly = obj::toId(p);
    // Copies the points themselves, since the drag works on the polygon and a comparison through
    // the handle could compare it with itself. A polygon has 10 bytes of size and bounding box
    // before its points of 4 bytes, so 30 bytes hold 5 points.
    const std::vector<Point> before((**p).polyPoints, (**p).polyPoints + ((**p).polySize - 10) / 4);
    // Pressed on the bottom-right vertex, dragged below the picture and released there.
    input::inputState().buttonPressed(at(160, 140));
    // The point 479 is in the last row of the picture, which is 480 high.
    script.at(2, [](input::InputFeed& f) { f.mouseMoved(at(300, 479)); });
    script.at(4, [](input::InputFeed& f) { f.buttonReleased(at(300, 479)); });
    Point pt = at(160, 140);
    moveRect2(o, 2, window(), &pt, 0);
    EXPECT_GT(beeps, 0);
    o = objects().front();
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 100, 140, 160})) << text((**o).rect);
    // The polygon is taken from the object again, because the refused drag may have put another
    // handle in its place.
    PolyHandle now = obj::poly(o);
    ASSERT_NE(now, nullptr);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ((**now).polyPoints[i].h, before[i].h) << i;
        EXPECT_EQ((**now).polyPoints[i].v, before[i].v) << i;
    }
}

TEST_F(MouseEditTest, DropOnExtensionButtonTwoHandsTheObjectOverAndSwitchesTheLighting) {
    auto& mw = mouseEditHooks();
    mw.getDropActiveItem = [] { return short(2); };
    // Button 2 covers v 400 to 430 and h 500 to 560, so the release at h 520, v 410 lies on it and
    // not on its neighbour.
    mw.getButtonRect = [](short n) { return n == 2 ? Rect{400, 500, 430, 560} : Rect{400, 400, 430, 460}; };
    OBJ** o = selectedObject(Rect{100, 100, 120, 140});
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    // Starts at 3 so that the 0 expected after the drop is a change and not the value it happened
    // to have.
    ScopedValue<UInt8> wanted{gWantsWorld, 3};
    input::inputState().buttonPressed(at(100, 110));
    script.at(2, [](input::InputFeed& f) { f.mouseMoved(at(300, 300)); });
    script.at(4, [](input::InputFeed& f) { f.mouseMoved(at(520, 410)); });
    script.at(6, [](input::InputFeed& f) { f.buttonReleased(at(520, 410)); });
    Point pt = at(100, 110);
    EXPECT_TRUE(moveRect2(o, 1, window(), &pt, 0));
    EXPECT_EQ(gWantsWorld, 0);
    // The mouse went 420 to the right, but a drop on the button counts as handing the object over
    // and not as moving it.
    EXPECT_TRUE(sameRect((**objects().front()).rect, Rect{100, 100, 120, 140})) << "not moved";
}

// ---- The mouse-down dispatch --------------------------------------------------------------------

TEST_F(MouseEditTest, PressOnAnotherPartThanTheCursorShowedBeepsAndDoesNothing) {
    OBJ** o = selectedObject(Rect{100, 100, 140, 180});
    selObj(o);
    gObjHitPart = 2; // the cursor showed the resize handle; the press lands on the band
    // The point v 120, h 100 is on the left edge of the frame, which is part 1 and not the part 2
    // set above.
    EXPECT_FALSE(moveRect(window(), Point{120, 100}, 0, 0));
    EXPECT_EQ(beeps, 1);
    // The refused press must not cost the operator the selection.
    EXPECT_EQ(gSelObj, o);
    EXPECT_TRUE(sameRect((**o).rect, Rect{100, 100, 140, 180}));
}

TEST_F(MouseEditTest, ShiftClickTogglesTheSelection) {
    OBJ** a = selectedObject(Rect{100, 100, 140, 180});
    OBJ** b = object(kKindRECT, Rect{200, 100, 240, 180});
    selObj(a);
    // The cursor's part is set to the band, the part that both clicks hit; otherwise the dispatch
    // would refuse them with a beep.
    gObjHitPart = 1;
    hold(kShiftKey);
    EXPECT_TRUE(moveRect(window(), Point{220, 100}, 0, 0));
    EXPECT_NE((**b).flags & kObjFlagSelected, 0u) << "added";
    EXPECT_NE((**a).flags & kObjFlagSelected, 0u);
    // The same click on an object that is already selected takes it off, so Shift switches the
    // state and does not just add.
    EXPECT_TRUE(moveRect(window(), Point{120, 100}, 0, 0));
    EXPECT_EQ((**a).flags & kObjFlagSelected, 0u) << "taken off";
    // gSelObj must move away from an object that is no longer selected, or the two records of the
    // selection would disagree.
    EXPECT_NE(gSelObj, a);
}

TEST_F(MouseEditTest, DoubleClickAnywhereInThePictureOpensTheSelectedObjectsEditor) {
    OBJ** o = selectedObject(Rect{100, 100, 140, 180});
    selObj(o);
    std::vector<OBJ**> opened;
    editorDispatchPort().doSetObjFilter = [&](WindowRef, OBJ** obj, short) {
        opened.push_back(obj);
        return short(1);
    };
    // The point v 400, h 600 is far from the object, and the 1 marks the double click. The editor
    // that opens has to be the selected object's.
    moveRect(window(), Point{400, 600}, 1, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], o);
}

TEST_F(MouseEditTest, OptionCopiesRepeatPerClickUntilOptionIsReleased) {
    OBJ** o = selectedObject(Rect{100, 100, 140, 180});
    selObj(o);
    gObjHitPart = 1;
    hold(kOptionKey);
    // The first copy by a drag of the frame; then two clicks place two more; Option comes up.
    input::inputState().buttonPressed(at(100, 120));
    // The first drag goes 50 to the right and is followed by two clicks at 200 and 260. The times
    // leave gaps between release, move and press, so the steps arrive one after the other while
    // the function waits.
    script.at(2, [](input::InputFeed& f) { f.mouseMoved(at(150, 120)); });
    script.at(4, [](input::InputFeed& f) { f.buttonReleased(at(150, 120)); });
    script.at(8, [](input::InputFeed& f) { f.mouseMoved(at(200, 120)); });
    script.at(10, [](input::InputFeed& f) { f.buttonPressed(at(200, 120)); });
    script.at(12, [](input::InputFeed& f) { f.buttonReleased(at(200, 120)); });
    script.at(16, [](input::InputFeed& f) { f.mouseMoved(at(260, 120)); });
    script.at(18, [](input::InputFeed& f) { f.buttonPressed(at(260, 120)); });
    script.at(20, [](input::InputFeed& f) { f.buttonReleased(at(260, 120)); });
    // Option comes up well after the last click; this is what ends the waiting for further copies.
    script.at(26, [](input::InputFeed& f) { f.keyReleased(kOptionKey); });
    EXPECT_TRUE(moveRect(window(), Point{120, 100}, 0, 0));
    const std::vector<OBJ**> all = objects();
    ASSERT_EQ(all.size(), 4u);
    // The press was on the left edge of the frame, so the left edge of a copy lands exactly where
    // the mouse was clicked.
    const short lefts[] = {100, 150, 200, 260};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ((**all[i]).rect.left, lefts[i]) << i;
        // Only the last copy stays selected; the original and the earlier copies are deselected as
        // the next one is made.
        EXPECT_EQ(((**all[i]).flags & kObjFlagSelected) != 0, i == 3) << i;
    }
    EXPECT_EQ(gSelObj, all.back());
    // The clock is fake, so this bound shows that the loop left soon after the release at 26 and
    // did not keep waiting.
    EXPECT_LT(script.elapsed(), 600u) << "the copies end with Option";
}

TEST_F(MouseEditTest, ControlShiftShowsTheUsableAreaAtLeastHalfThePicture) {
    // The setting of 30 is below one half, so the lower bound has to take effect.
    prefs::write<SInt32>(kPrefUsableTvWidth, 30);
    std::vector<Rect> shown;
    drawNewObjectsHooks().drawGrayRect_tvRect = [&](SInt16 kind, Rect r) {
        // Drawings with kind 0 are left out, so that the single entry expected below is the frame
        // shown to the operator.
        if (kind != 0) shown.push_back(r);
    };
    q7n::test::CommandButtonsStandIn commandRow;
    commandRow.onCommandJob = [] { return short(1); };
    hold(kControlKey);
    hold(kShiftKey);
    EXPECT_TRUE(moveRect(window(), Point{300, 300}, 0, 0));
    ASSERT_EQ(shown.size(), 1u);
    // Half the picture about its centre (sizes rounded, the corner truncated), not 30 per cent.
    EXPECT_TRUE(sameRect(shown[0], Rect{119, 159, 359, 479})) << text(shown[0]);
}

TEST_F(MouseEditTest, PictureMenuMarksPicturesNgButNeverTheLastClearOne) {
    // The preview strip is placed to the right of the picture, which ends at 640, so that a press
    // there cannot hit the object.
    ScopedValue<Rect> preview{gPreviewRect, Rect{0, 660, 120, 820}};
    OBJ** o = selectedObject(Rect{100, 100, 140, 180});
    selObj(o);
    // Gives the object its first picture; with just one, there is no other clear picture to fall
    // back on.
    ASSERT_TRUE(doCapture(noPreviewWindow(), o));
    short item = 12;
    // The lambda holds item by reference, so changing the variable later changes what the menu
    // answers.
    mouseEditHooks().doPopUpMenu_MENU156 = [&](OBJ**, PicHandle) { return item; };
    // Reads the NG mark straight from the picture's data: the lowest bit of byte 39.
    auto marked = [](OBJ** obj, short i) {
        PicHandle p = GetCurrentPicture(obj, i);
        return p && (reinterpret_cast<unsigned char*>(*p)[39] & 1) != 0;
    };
    const Point box{4, 664};
    gSelPicNum = 0;
    // Choosing the mark for the only picture is answered with true as a handled press, but the
    // picture stays clear and an alert appears.
    EXPECT_TRUE(moveRect(window(), box, 0, 0));
    EXPECT_FALSE(marked(o, 0)) << "the only picture stays without the mark";
    EXPECT_EQ(alerts.messages.size(), 1u) << "and the operator is told";

    // With a second picture that is clear, the first one may now be marked.
    ASSERT_TRUE(doCapture(noPreviewWindow(), o));
    ASSERT_EQ((**o).picNum, 2);
    EXPECT_TRUE(moveRect(window(), box, 0, 0));
    EXPECT_TRUE(marked(o, 0));
    EXPECT_FALSE(marked(o, 1));
    EXPECT_TRUE(moveRect(window(), box, 0, 0));
    EXPECT_FALSE(marked(o, 0)) << "a second choice takes the mark off";
    // Still the one alert from the first attempt: neither marking nor taking the mark off raises
    // another.
    EXPECT_EQ(alerts.messages.size(), 1u);

    item = 101;
    const UInt32 flags = prefs::read<UInt32>(kPrefPreviewFlags);
    EXPECT_TRUE(moveRect(window(), box, 0, 0));
    // The choice flips this one preview flag and leaves the other bits alone, hence the comparison
    // by exclusive or with the value read before.
    EXPECT_EQ(prefs::read<UInt32>(kPrefPreviewFlags), flags ^ kPreviewAllPictures);
    // Outside the box the press is no menu press.
    item = 0;
    int asked = 0;
    mouseEditHooks().doPopUpMenu_MENU156 = [&](OBJ**, PicHandle) { return short(++asked); };
    // The point has the same height as the box but lies 26 further right, still within the strip,
    // so being in the strip is not enough to open the menu.
    moveRect(window(), Point{4, 690}, 0, 0);
    EXPECT_EQ(asked, 0);
}

TEST_F(MouseEditTest, SelectedSideCheckObjectAnswersFalse) {
    OBJ** o = selectedObject(Rect{100, 100, 140, 180}, 128);
    selObj(o);
    gObjHitPart = 1;
    // The point is on the band and the cursor's part agrees, so the false answer comes from the
    // object's kind and not from a mismatch of the parts.
    EXPECT_FALSE(moveRect(window(), Point{120, 100}, 0, 0));
}

} // namespace
} // namespace q7n::test::mouse_edit
