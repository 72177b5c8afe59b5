// Turning and flipping the selection: the union centre, the view check, the rotation flag, the
// undo copies and their roll-back, and the Shift path that keeps the pictures.
#include <string>
#include <vector>

#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/tests/picture_probe.h"
#include "model/turns/turn_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::turns_test::pictureColourAt;

constexpr int kSelectShiftKey = 56;

class SelectionTurns : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        auto& h = q7n::model::turnHooks();
        h.selectionList = [this](Rect* bounds) {
            *bounds = Rect{0, 0, 0, 0};
            for (size_t i = 0; i < selected.size(); ++i) {
                if (i == 0)
                    *bounds = (**selected[i]).rect;
                else
                    UnionRect(bounds, &(**selected[i]).rect, bounds);
            }
            return selected;
        };
        h.captureObject = [this](WindowPtr w, OBJ**) {
            calls.push_back("capture");
            captureWindows.push_back(w);
            return true;
        };
        tv = Rect{0, 0, 1000, 1000};
    }
    void TearDown() override {
        unCaptureNeed = 0;
        q7n::input::inputState().reset();
        StoreTest::TearDown();
    }

    OBJ** stObj(Rect r, UInt16 rollFlag = 0) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).stampNo = 1;
        (**o).rollFlag = SInt16(rollFlag);
        (**o).flags = kObjFlagSelected;
        selected.push_back(o);
        return o;
    }
    // The rectangles of the current side's objects in list order.
    static std::vector<Rect> stSideRects() {
        std::vector<Rect> out;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) out.push_back((**o).rect);
        return out;
    }
    // A picture of the object's size: white with a black top-left quarter.
    static void stGivePicture(OBJ** o) {
        const Rect r = (**o).rect;
        GWorldPtr world = nullptr;
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        const int w = r.right - r.left, h = r.bottom - r.top;
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x)
                store32(pixelAddress(pm, r.left + x, r.top + v),
                        (x < w / 2 && v < h / 2) ? 0xFF000000u : 0xFFFFFFFFu);
        PicHandle p = getWorldPicture(world, r);
        DisposeGWorld(world);
        ASSERT_NE(p, nullptr);
        SetHandleSize(reinterpret_cast<Handle>(o), objSizeForPictures(1));
        q7n::obj::setPicSlot(o, 0, p);
        (**o).picNum = 1;
    }

    q7n::hooks::Hooks<q7n::model::TurnHooks>::Scoped restoreTurns_;
    q7n::hooks::Hooks<q7n::qd::CopyBitsWindowHooks>::Scoped restoreView_;
    q7n::test::ScopedValue<Rect> restoreView_Tv{::tvRect, ::tvRect};
    std::vector<OBJ**> selected;
    std::vector<std::string> calls;
    std::vector<WindowPtr> captureWindows;
    // The main window's live view itself: what a test writes here the turns read.
    Rect& tv = ::tvRect;
    char windowStandIn_ = 0;
    WindowPtr window = reinterpret_cast<WindowPtr>(&windowStandIn_);
};

bool stSame(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST_F(SelectionTurns, NothingSelectedGivesFalseAndTouchesNothing) {
    OBJ** o = newObj();
    (**o).rect = Rect{10, 10, 30, 50};
    EXPECT_FALSE(doRollObjs(window, 90));
    EXPECT_FALSE(doMirrorObj(window, 0));
    EXPECT_TRUE(stSame((**o).rect, Rect{10, 10, 30, 50}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(undoJob, kUndoNone);
}

TEST_F(SelectionTurns, AUnionTurnedOutOfTheViewTurnsNothing) {
    // 80 wide and 20 high about (50, 20): turned it would reach 20 pixels above the view.
    stObj(Rect{10, 10, 30, 50});
    stObj(Rect{10, 60, 30, 90});
    tv = Rect{0, 0, 100, 100};
    const std::vector<Rect> before = stSideRects();
    for (UInt8 quiet : {UInt8(0), UInt8(1)}) {
        calls.clear();
        presenter.messages.clear();
        unCaptureNeed = quiet;
        EXPECT_TRUE(doRollObjs(window, 90)) << int(quiet);
        const std::vector<Rect> after = stSideRects();
        for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(stSame(after[i], before[i])) << i;
        EXPECT_TRUE(calls.empty());
        // The error alert reaches the operator through the toolkit's panel.
        EXPECT_EQ(presenter.messages, quiet ? std::vector<std::string>{}
                                            : std::vector<std::string>{q7n::alerts::numberedText(128, 14)});
        EXPECT_EQ(undoJob, kUndoNone);
    }
}

TEST_F(SelectionTurns, TwoObjectsTurnAboutTheUnionCentreWithUndoCopies) {
    // Union (100,100)-(170,150), centre (135, 125); counter-clockwise on the screen a point
    // (x, y) goes to (135 + (y - 125), 125 - (x - 135)).
    OBJ** a = stObj(Rect{100, 100, 120, 140});
    OBJ** b = stObj(Rect{130, 150, 150, 170});
    (**a).flags |= 0x20; // cleared by the turn, given back afterwards
    const UInt32 flagsA = (**a).flags;
    // The first object is a group instance of its own: its record's angle turns with it.
    (**a).groupNo = 4;
    UniObj** group = NewGroupObjHandle(a, 4);
    ASSERT_NE(group, nullptr);
    addUniversalHandleTypes(a, group);
    EXPECT_TRUE(doRollObjs(window, 90));
    EXPECT_TRUE(stSame((**a).rect, Rect{120, 110, 160, 130}));
    EXPECT_TRUE(stSame((**b).rect, Rect{90, 140, 110, 160}));
    EXPECT_EQ(UInt32((**a).flags), flagsA);
    ASSERT_NE(getGroupRecord(a), nullptr);
    EXPECT_EQ(groupAngleOf(getGroupRecord(a)), -90);
    EXPECT_EQ(calls, (std::vector<std::string>{"capture", "capture"}));
    EXPECT_EQ(captureWindows, (std::vector<WindowPtr>{window, window}));
    EXPECT_EQ(undoJob, kUndoClone);
    EXPECT_EQ(countObj(kSideUndo), 2);

    // Undo gives both rectangles back.
    doUnDo();
    const std::vector<Rect> back = stSideRects();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(stSame(back[0], Rect{100, 100, 120, 140}));
    EXPECT_TRUE(stSame(back[1], Rect{130, 150, 150, 170}));
}

TEST_F(SelectionTurns, InAZoomViewUnzoomedObjectsTurnAboutAPointHalfwayToTheViewCentre) {
    // Union (100,100)-(170,150), centre (135, 125); the view's centre is (100, 100), so the
    // unzoomed object turns about (117.5, 112.5) and the zoomed one about the union centre.
    OBJ** a = stObj(Rect{100, 100, 120, 140});
    OBJ** b = stObj(Rect{130, 150, 150, 170});
    (**b).flags |= kObjFlagZoomed;
    tv = Rect{0, 0, 200, 200};
    q7n::hooks::Hooks<q7n::labelling::LabellingHooks>::Scoped restoreLabelling;
    q7n::labelling::labellingHooks().unZoomToZoomRect = [this](Rect*) { calls.push_back("unzoom"); };
    const GWorldPtr savedFrame = gVDWorld, savedView = gWorld;
    const Rect frame{0, 0, 1000, 1000}, view{0, 0, 10, 10};
    ASSERT_EQ(NewGWorld(&gVDWorld, 32, &frame, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&gWorld, 32, &view, nullptr, nullptr, 0), noErr);
    EXPECT_TRUE(doRollObjs(window, 90));
    DisposeGWorld(gVDWorld);
    DisposeGWorld(gWorld);
    gVDWorld = savedFrame;
    gWorld = savedView;
    EXPECT_TRUE(stSame((**a).rect, Rect{90, 105, 130, 125}));
    EXPECT_TRUE(stSame((**b).rect, Rect{90, 140, 110, 160}));
    // Only the unzoomed object is converted into the zoom view for the union.
    EXPECT_EQ(calls, (std::vector<std::string>{"unzoom", "capture", "capture"}));
}

TEST_F(SelectionTurns, RotationFlagMovesOneQuarterAgainstTheTurnAndTogglesItsTopBit) {
    struct Case {
        short angle;
        UInt16 before, after;
    };
    const Case cases[] = {
        {-90, 0x0000, 0x8001}, {-90, 0x0003, 0x8000}, {-90, 0x8002, 0x0003},
        {90, 0x0000, 0x8003},  {90, 0x8001, 0x0000},  {180, 0x0001, 0x8000}, // not a half turn
    };
    for (const Case& c : cases) {
        selected.clear();
        OBJ** o = stObj(Rect{100, 100, 120, 140}, c.before);
        EXPECT_TRUE(doRollObjs(window, c.angle)) << c.angle;
        EXPECT_EQ(UInt16((**o).rollFlag), c.after) << c.angle << " from " << c.before;
    }
    // Without a stamp number the flag stays.
    selected.clear();
    OBJ** plain = stObj(Rect{100, 100, 120, 140}, 0x0002);
    (**plain).stampNo = 0;
    EXPECT_TRUE(doRollObjs(window, 90));
    EXPECT_EQ(UInt16((**plain).rollFlag), 0x0002);
}

TEST_F(SelectionTurns, AFailedUndoCopyRestoresEveryObjectAndClearsTheUndoList) {
    stObj(Rect{100, 100, 120, 140});
    OBJ** big = stObj(Rect{130, 150, 150, 170});
    stObj(Rect{60, 60, 80, 80});
    // The second object owns a block too large to copy in the memory left, while the first one's
    // copy and its exchange on undo still fit.
    (**big).poly = q7n::obj::toId(NewHandleClear(1 << 20));
    setFreeMemory(kMemoryReserve + 256 * 1024);
    const std::vector<Rect> before = stSideRects();
    for (int round = 0; round < 2; ++round) {
        calls.clear();
        const Boolean ok = round == 0 ? doRollObjs(window, 90) : doMirrorObj(window, 0);
        EXPECT_FALSE(ok) << round;
        const std::vector<Rect> after = stSideRects();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(stSame(after[i], before[i])) << round << " " << i;
        EXPECT_EQ(undoJob, kUndoNone);
        EXPECT_EQ(getHeadObjSide(kSideUndo), nullptr);
        EXPECT_EQ(calls.size(), 1u) << "one object turned before the failure";
        // The undo exchanged the first record with its copy: the side's list is selected again.
        selected.clear();
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) selected.push_back(o);
    }
}

TEST_F(SelectionTurns, FlipMirrorsEveryObjectAboutTheUnionCentre) {
    // Union (100,100)-(170,150): centre h 135, v 125.
    struct Case {
        short code;
        Rect a, b;
        UInt16 mark;
    };
    const Case cases[] = {
        {0, {100, 130, 120, 170}, {130, 100, 150, 120}, kObjFlags204MirrorH},
        {1, {130, 100, 150, 140}, {100, 150, 120, 170}, kObjFlags204MirrorV},
    };
    for (const Case& c : cases) {
        selected.clear();
        calls.clear();
        captureWindows.clear();
        OBJ** a = stObj(Rect{100, 100, 120, 140});
        OBJ** b = stObj(Rect{130, 150, 150, 170});
        EXPECT_TRUE(doMirrorObj(window, c.code));
        EXPECT_TRUE(stSame((**a).rect, c.a)) << c.code;
        EXPECT_TRUE(stSame((**b).rect, c.b)) << c.code;
        EXPECT_EQ((**a).flags204 & 0xC, c.mark);
        EXPECT_EQ(captureWindows, (std::vector<WindowPtr>{window, window})) << c.code;
        EXPECT_EQ(undoJob, kUndoClone);
        EXPECT_EQ(countObj(kSideUndo), 2);
        clearUndo(nullptr);
    }
}

TEST_F(SelectionTurns, ShiftKeepsAndTurnsThePicturesInsteadOfCapturing) {
    OBJ** o = stObj(Rect{100, 100, 120, 140});
    stGivePicture(o);
    q7n::input::inputState().keyPressed(kSelectShiftKey);
    // Flip left to right: the black quarter moves to the top right.
    EXPECT_TRUE(doMirrorObj(window, 0));
    EXPECT_TRUE(captureWindows.empty());
    PicHandle p = q7n::obj::picSlot(o, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pictureColourAt(p, 35, 2), 0x000000u);
    EXPECT_EQ(pictureColourAt(p, 2, 2), 0xFFFFFFu);

    // A quarter turn with unCaptureNeed (Shift up) turns the picture with the object.
    q7n::input::inputState().keyReleased(kSelectShiftKey);
    unCaptureNeed = 1;
    EXPECT_TRUE(doRollObjs(window, 90));
    EXPECT_TRUE(captureWindows.empty());
    p = q7n::obj::picSlot(o, 0);
    ASSERT_NE(p, nullptr);
    Rect f{};
    QDGetPictureBounds(p, &f);
    EXPECT_EQ(f.right - f.left, 20);
    EXPECT_EQ(f.bottom - f.top, 40);
    EXPECT_EQ((**o).flags & kObjFlagStampPicLocked, 0u) << "the kept-picture bit is given back";
}

} // namespace
