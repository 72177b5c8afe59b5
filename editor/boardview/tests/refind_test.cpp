// Finding objects again: the strip search's offsets, order and tie rule on generated images, the
// pattern finder's reference and reduction, and the repositioning of the selected objects.
#include <gtest/gtest.h>

#include <vector>

#include "camera/live_hooks.h"
#include "camera/tests/painted_camera.h"
#include "checks/matching/find_pic.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "inspection/angle_world.h"
#include "inspection/strip_search.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/tests/side_lamp_reset.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/shell_state.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::inspection::doFindObj;
using q7n::inspection::doFindObjH;
using q7n::inspection::doFindObjV;

constexpr Rect kWorld{0, 0, 200, 240};

Rect shifted(Rect r, int dh, int dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

// The reference pattern, and the same board moved by (dh, dv).
struct ShiftedPair {
    ShiftedPair(int dh, int dv, unsigned seed = 1)
        : reference(kWorld, [seed](int h, int v) { return smoothPattern(h, v, seed); }),
          searched(kWorld, [=](int h, int v) { return smoothPattern(h - dh, v - dv, seed); }) {}
    PixelWorld reference;
    PixelWorld searched;
};

// Red varies along the rows only and green down the columns only: a strip still off its part
// across the search axis adds the same difference at every offset, so each pass finds its own axis.
UInt16 separable(int h, int v) {
    return UInt16((smoothPattern(h, 0, 5) & 0x7C00) | (smoothPattern(0, v, 6) & 0x03E0));
}

TEST(StripSearch, FindsAShiftWithinRangeWhateverTheFrameShape) {
    struct Case {
        Rect frame;
        int dh, dv;
    };
    const Case cases[] = {
        {{80, 90, 120, 150}, 7, -4},  // wide
        {{70, 100, 130, 130}, 7, -4}, // tall
        {{80, 90, 120, 150}, -12, 9}, {{70, 100, 130, 130}, 16, -16}, {{80, 90, 120, 150}, 0, 0},
    };
    for (const Case& c : cases) {
        PixelWorld reference(kWorld, separable);
        PixelWorld searched(kWorld, [&](int h, int v) { return separable(h - c.dh, v - c.dv); });
        Rect frame = c.frame;
        doFindObj(searched.w, reference.w, &frame, &c.frame, 16, 8, false);
        EXPECT_EQ(frame, shifted(c.frame, c.dh, c.dv)) << c.dh << "," << c.dv;
    }
}

TEST(StripSearch, EqualScoresKeepTheSmallerOffset) {
    // Columns repeating every 6 pixels, the board moved by 3: offsets -3 and +3 fit equally well
    // and cost the same 30; the first of them in increasing order wins. Down the columns nothing
    // changes, so the vertical pass stays at 0, the cheapest place.
    auto stripes = [](int shift) {
        return [shift](int h, int) { return UInt16(((h - shift + 60) % 6) < 3 ? 0x7FFF : 0x0000); };
    };
    PixelWorld reference(kWorld, stripes(0)), searched(kWorld, stripes(3));
    const Rect ref{80, 90, 120, 150};
    for (auto* search : {&doFindObjV, &doFindObjH}) {
        Rect frame = ref;
        search(searched.w, reference.w, &frame, &ref, 16, 8);
        EXPECT_EQ(frame, shifted(ref, -3, 0));
    }
    // A perfect fit 3 pixels away loses against a difference of less than 30 at 0.
    PixelWorld flat(kWorld, [](int, int) { return UInt16(0); });
    PixelWorld nearlyFlat(kWorld, [](int h, int v) { return UInt16(h == 120 && v == 100 ? 1 : 0); });
    Rect frame = ref;
    doFindObjH(nearlyFlat.w, flat.w, &frame, &ref, 16, 8);
    EXPECT_EQ(frame, ref);
}

TEST(StripSearch, KeepsTheFrameInsideTheSearchedWorld) {
    // The board moved further left and up than the world reaches: the frame stops at the border
    // instead of being compared outside the pixels.
    struct Case {
        Rect frame;
        int dh, dv;
    };
    const Case cases[] = {{{4, 3, 44, 63}, -10, -10}, {{150, 170, 196, 238}, 12, 12}};
    for (const Case& c : cases) {
        ShiftedPair pair(c.dh, c.dv);
        Rect frame = c.frame;
        doFindObj(pair.searched.w, pair.reference.w, &frame, &c.frame, 16, 8, false);
        EXPECT_GE(frame.left, kWorld.left);
        EXPECT_GE(frame.top, kWorld.top);
        EXPECT_LE(frame.right, kWorld.right);
        EXPECT_LE(frame.bottom, kWorld.bottom);
    }
}

TEST(StripSearch, FrameShapeChoosesWhichAxisIsSearchedFirst) {
    // With thin strips on a board that moved along both axes, the first pass looks along a strip
    // that is still off its part, so the two orders end in different places; doFindObj must end
    // where the order for its frame shape ends.
    ShiftedPair pair(9, 11, 7);
    const Rect tall{60, 100, 100, 120};   // 20 x 40: horizontal first
    const Rect square{60, 100, 100, 140}; // 40 x 40: vertical first
    for (const Rect& ref : {tall, square}) {
        Rect v = ref, h = ref, chosen = ref;
        doFindObjV(pair.searched.w, pair.reference.w, &v, &ref, 16, 1);
        doFindObjH(pair.searched.w, pair.reference.w, &h, &ref, 16, 1);
        ASSERT_FALSE(EqualRect(&v, &h)) << "the pattern does not tell the two orders apart";
        doFindObj(pair.searched.w, pair.reference.w, &chosen, &ref, 16, 1, false);
        EXPECT_EQ(chosen, (ref.right - ref.left < ref.bottom - ref.top) ? v : h);
    }
}

TEST(FindObjsOffset, ReductionLevelFollowsTheSmallerSide) {
    struct Case {
        long w, h;
        short level;
    };
    const Case cases[] = {{20, 60, 1},  {40, 40, 3},  {60, 50, 4}, {25, 25, 2},
                          {24, 100, 1}, {48, 100, 3}, {49, 49, 4}, {33, 32, 2}};
    for (const Case& c : cases) EXPECT_EQ(findReductionLevel(c.w, c.h), c.level) << c.w << " x " << c.h;
}

PicHandle pictureWithHeader(UInt8 last, UInt8 byte39, long size = 64) {
    static constexpr UInt8 kHeader[7] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF};
    Handle h = NewHandleClear(size);
    if (size >= 18) {
        std::memcpy(*h + 10, kHeader, 7);
        (*h)[17] = char(last);
    }
    if (size >= 40) (*h)[39] = char(byte39);
    return reinterpret_cast<PicHandle>(h);
}

TEST(FindObjsOffset, MarkedPicturesNeedTheHeaderAndTheMark) {
    struct Case {
        UInt8 last, byte39;
        long size;
        bool marked;
    };
    const Case cases[] = {{0xFE, 0x01, 64, true},
                          {0xFF, 0x03, 64, true},
                          {0xFD, 0x01, 64, false},
                          {0xFE, 0x02, 64, false},
                          {0xFE, 0x01, 39, false}};
    for (const Case& c : cases) {
        PicHandle p = pictureWithHeader(c.last, c.byte39, c.size);
        EXPECT_EQ(isMarkedPicture(p), c.marked) << int(c.last) << " " << int(c.byte39) << " " << c.size;
        DisposeHandle(Handle(p));
    }
}

class RefindTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        liveWorldOfItsOwn(true);
    }
    // An object over frame with the picture of that area of the reference world.
    OBJ** objectWithPicture(const PixelWorld& reference, Rect frame, UInt32 flags = kObjFlagSelected) {
        OBJ** o = newObj();
        (**o).kind = 0;
        (**o).rect = frame;
        (**o).flags = flags;
        addPicture(o, GWorld2PicHandle(reference.w, &frame));
        return o;
    }
    static void addPicture(OBJ** o, PicHandle p) {
        const int n = (**o).picNum;
        SetHandleSize(Handle(o), objSizeForPictures(n + 1));
        obj::setPicSlot(o, n, p);
        (**o).picNum = SInt16(n + 1);
    }
    hooks::Hooks<RefindHooks>::Scoped savedRefind;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped savedAdjust;
    hooks::Hooks<machine::MachineEventHooks>::Scoped savedEvents;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped savedGrab;
    hooks::Hooks<machine::ShellHooks>::Scoped savedShell;
};

TEST_F(RefindTest, FindsTheObjectsPictureAndPassesOverMarkedOnes) {
    ShiftedPair pair(7, -4);
    const Rect frame{80, 90, 130, 150};
    OBJ** o = newObj();
    (**o).rect = frame;
    // A marked picture of another place comes first and must not be the reference.
    const Rect elsewhere = shifted(frame, -60, 50);
    PicHandle marked = GWorld2PicHandle(pair.reference.w, &elsewhere);
    ASSERT_NE(marked, nullptr);
    (*Handle(marked))[39] = char((*Handle(marked))[39] | 1);
    ASSERT_TRUE(isMarkedPicture(marked)) << "the recorded picture lacks the extended header";
    addPicture(o, marked);
    addPicture(o, GWorld2PicHandle(pair.reference.w, &frame));

    Point p{16, 16};
    ASSERT_TRUE(FindObjsOffset(pair.searched.w, o, &p));
    EXPECT_EQ(p.h, 7);
    EXPECT_EQ(p.v, -4);

    // Only marked pictures: the last one is the reference.
    (*Handle(obj::picSlot(o, 1)))[39] = char((*Handle(obj::picSlot(o, 1)))[39] | 1);
    p = Point{16, 16};
    ASSERT_TRUE(FindObjsOffset(pair.searched.w, o, &p));
    EXPECT_EQ(p.h, 7);
    EXPECT_EQ(p.v, -4);
}

TEST_F(RefindTest, AnObjectThatMayTurnIsAlsoSearchedTurnedBy180Degrees) {
    // The part lies turned half round, 9 right and 5 up of its frame, on an unrelated board.
    const Rect frame{80, 90, 130, 150};
    constexpr int dh = 9, dv = -5;
    PixelWorld reference(kWorld, [](int h, int v) { return smoothPattern(h, v, 1); });
    PixelWorld searched(kWorld, [&](int h, int v) {
        const int ph = h - dh, pv = v - dv;
        if (ph >= frame.left && ph < frame.right && pv >= frame.top && pv < frame.bottom)
            return smoothPattern(frame.right - 1 - (ph - frame.left), frame.bottom - 1 - (pv - frame.top), 1);
        return smoothPattern(h, v, 20);
    });
    for (UInt32 flags : {UInt32(0), UInt32(0x20000)}) {
        OBJ** o = objectWithPicture(reference, frame, flags);
        Point p{16, 16};
        ASSERT_TRUE(FindObjsOffset(searched.w, o, &p));
        if (flags) {
            EXPECT_EQ(p.h, dh);
            EXPECT_EQ(p.v, dv);
        } else {
            EXPECT_FALSE(p.h == dh && p.v == dv) << "found without turning";
        }
    }
}

TEST_F(RefindTest, NoSearchWithoutAPictureOrAWorld) {
    ShiftedPair pair(0, 0);
    OBJ** bare = newObj();
    (**bare).rect = Rect{80, 90, 130, 150};
    Point p{16, 16};
    EXPECT_FALSE(FindObjsOffset(pair.searched.w, bare, &p));
    OBJ** o = objectWithPicture(pair.reference, Rect{80, 90, 130, 150});
    EXPECT_FALSE(FindObjsOffset(nullptr, o, &p));
    // A grouped object searches with its group's combined object: the instance's picture, found
    // where it lies.
    (**o).groupNo = 3;
    p = Point{16, 16};
    EXPECT_TRUE(FindObjsOffset(pair.searched.w, o, &p));
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
}

TEST_F(RefindTest, RepositionMovesTheSelectedObjectsOntoTheirParts) {
    ShiftedPair pair(7, -4);
    PaintedCameraMachine machine;
    const int grabsBefore = machine.camera->grabs;
    std::vector<long> gains;
    machine::autoAdjustHooks().GetTargetWorld = [&](short, long) { return pair.searched.w; };
    hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber = [] { return 5L; };
    hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [&](long n) { gains.push_back(n); };
    test::SideLampReset fitted;
    ScopedValue<long> lamp{q7n::machine::gSideLampOnOff, 2};

    const Rect a{40, 40, 80, 100}, b{110, 120, 160, 170}, c{60, 150, 100, 200};
    OBJ** selected = objectWithPicture(pair.reference, a);
    OBJ** other = objectWithPicture(pair.reference, b);
    OBJ** unselected = objectWithPicture(pair.reference, c, 0);
    OBJ** passedOver = objectWithPicture(pair.reference, c, kObjFlagSelected | 0x4000);
    OBJ** marker = objectWithPicture(pair.reference, c, kObjFlagSelected);
    (**marker).kind = -1;
    const short before = upeddata;

    EXPECT_TRUE(RepositionSelectObjs());
    EXPECT_EQ((**selected).rect, shifted(a, 7, -4));
    EXPECT_EQ((**other).rect, shifted(b, 7, -4));
    EXPECT_EQ((**unselected).rect, c);
    EXPECT_EQ((**passedOver).rect, c);
    EXPECT_EQ((**marker).rect, c);
    EXPECT_EQ(upeddata, short(before + 2));
    EXPECT_EQ(machine.camera->grabs - grabsBefore, 1) << "one frame at the zoom centre";
    EXPECT_EQ(gains, std::vector<long>{5});
    EXPECT_EQ(machine::getSideLampOnOff(), 2) << "the lamp lit again as it was";
}

TEST_F(RefindTest, ATurnedObjectIsSearchedUprightAndMovedAlongTheBoard) {
    // The object stands a quarter turn round; its picture is the upright view of its part. The
    // board moved 6 right and 3 up: the offset found in the upright copy must be turned back.
    constexpr int dh = 6, dv = -3;
    PixelWorld board(kWorld, [](int h, int v) { return smoothPattern(h, v, 2); });
    PixelWorld moved(kWorld, [](int h, int v) { return smoothPattern(h - dh, v - dv, 2); });
    machine::autoAdjustHooks().GetTargetWorld = [&](short, long) { return moved.w; };
    for (SInt16 angle : {SInt16(90), SInt16(-90), SInt16(180)}) {
        const Rect frame{80, 90, 140, 150};
        OBJ** o = newObj();
        (**o).rect = frame;
        (**o).flags = kObjFlagSelected;
        (**o).rollAngle = angle;
        GWorldPtr upright = ForAngleWorld(o, board.w, 32, 32);
        ASSERT_NE(upright, nullptr);
        addPicture(o, GWorld2PicHandle(upright, &frame));
        DisposeGWorld(upright);

        EXPECT_TRUE(RepositionSelectObjs());
        EXPECT_EQ((**o).rect, shifted(frame, dh, dv)) << angle;
        (**o).flags = 0;
    }
}

TEST_F(RefindTest, StopButtonEndsThePassAndStillRestoresTheLamp) {
    ShiftedPair pair(7, -4);
    machine::autoAdjustHooks().GetTargetWorld = [&](short, long) { return pair.searched.w; };
    test::SideLampReset fitted;
    ScopedValue<long> lamp{q7n::machine::gSideLampOnOff, 1};
    hooks::Hooks<machine::ShellHooks>::get().stopButtonPressed = [] { return true; };
    const Rect a{40, 40, 80, 100}, b{110, 120, 160, 170};
    OBJ** first = objectWithPicture(pair.reference, a);
    OBJ** second = objectWithPicture(pair.reference, b);

    EXPECT_FALSE(RepositionSelectObjs());
    EXPECT_EQ((**first).rect, shifted(a, 7, -4));
    EXPECT_EQ((**second).rect, b);
    EXPECT_EQ(machine::getSideLampOnOff(), 1) << "the lamp lit again as it was";

    // An object that cannot be searched ends the pass as well, the objects before it moved.
    hooks::Hooks<machine::ShellHooks>::get().stopButtonPressed = [] { return false; };
    OBJ** third = newObj();
    (**third).rect = Rect{10, 10, 30, 30};
    (**third).flags = kObjFlagSelected;
    (**first).flags &= ~UInt32(kObjFlagSelected);
    EXPECT_FALSE(RepositionSelectObjs());
    EXPECT_EQ((**second).rect, shifted(b, 7, -4));
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

class IncludeAndSelectTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        camera(0);
        liveWorldOfItsOwn(false);
        realPos = LongPoint{1500, 2000};
    }
    void TearDown() override {
        realPos = LongPoint{0, 0};
        gNowScreenTrue = 0;
        BoardViewTest::TearDown();
    }
    OBJ** object(Rect frame, Rect view, UInt32 flags, LongPoint move = {1000, 2000}, SInt16 kind = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = frame;
        (**o).viewRect = view;
        (**o).flags = flags;
        (**o).moveX = move.h;
        (**o).moveY = move.v;
        return o;
    }
};

TEST_F(IncludeAndSelectTest, NeighbourObjectsInsideTheBandTakeTheStagePosition) {
    constexpr UInt32 kNeighbour = 0x40;
    const Rect band{100, 100, 300, 400};
    const Rect inside{150, 150, 200, 220}, across{250, 350, 320, 420};
    for (bool liveWorld : {false, true}) {
        model::resetProgramState();
        liveWorldOfItsOwn(!liveWorld);
        OBJ** taken = object(Rect{10, 10, 60, 80}, inside, kNeighbour | kObjFlagNG);
        (**taken).inspected = 1;
        OBJ** outside = object(Rect{10, 10, 60, 80}, across, kNeighbour);
        OBJ** ownField = object(Rect{10, 10, 60, 80}, inside, 0);
        OBJ** extraPart = object(Rect{10, 10, 60, 80}, inside, kNeighbour, {1000, 2000}, kKindEP);
        OBJ** zoomed = object(Rect{10, 10, 60, 80}, inside, kNeighbour | kObjFlagZoomed);
        const short before = upeddata;

        EXPECT_TRUE(IncludeOutSideObj(band)) << liveWorld;
        EXPECT_EQ(SInt32((**taken).moveX), 1500);
        EXPECT_EQ(SInt32((**taken).moveY), 2000);
        const short dh = short(realToPixelZoom(500L, 0));
        EXPECT_EQ((**taken).rect, (Rect{10, short(10 + dh), 60, short(80 + dh)}));
        // Only the board image world's field forgets the old result.
        EXPECT_EQ((**taken).inspected, liveWorld ? 1 : 0);
        EXPECT_EQ(((**taken).flags & kObjFlagNG) != 0, liveWorld);
        EXPECT_EQ(upeddata, short(before + 1));
        for (OBJ** o : {outside, ownField, extraPart}) EXPECT_EQ(SInt32((**o).moveX), 1000) << liveWorld;
        // The live frame takes only objects of the digital zoom now in use.
        EXPECT_EQ(SInt32((**zoomed).moveX), liveWorld ? 1000 : 1500);
    }
    model::resetProgramState();
    object(Rect{10, 10, 60, 80}, Rect{0, 0, 10, 10}, kNeighbour);
    EXPECT_FALSE(IncludeOutSideObj(band));
}

TEST_F(IncludeAndSelectTest, SelectAllTakesTheFieldOnScreen) {
    constexpr UInt32 kAtStage = 0x200000;
    gNowScreenTrue = 1;
    liveWorldOfItsOwn(false); // the live frame at zoom off: unzoomed objects only
    OBJ** a = object(Rect{10, 10, 40, 40}, Rect{30, 30, 60, 60}, kAtStage);
    OBJ** offScreen = object(Rect{10, 10, 40, 40}, Rect{470, 630, 500, 660}, kAtStage);
    OBJ** b = object(Rect{10, 10, 40, 40}, Rect{100, 100, 140, 140}, kAtStage | kObjFlagSelected);
    OBJ** zoomed = object(Rect{10, 10, 40, 40}, Rect{100, 100, 140, 140}, kAtStage | kObjFlagZoomed);
    OBJ** hidden = object(Rect{10, 10, 40, 40}, Rect{100, 100, 140, 140}, kAtStage | kObjFlagHidden);
    OBJ** elsewhere = object(Rect{10, 10, 40, 40}, Rect{100, 100, 140, 140}, kObjFlagSelected);

    EXPECT_EQ(SelectAll(), 4);
    for (OBJ** o : {a, b}) EXPECT_TRUE((**o).flags & kObjFlagSelected);
    for (OBJ** o : {offScreen, zoomed, hidden, elsewhere}) EXPECT_FALSE((**o).flags & kObjFlagSelected);
    EXPECT_EQ(GetSelectObj(), b);

    // On the board image world every zoom state fits.
    liveWorldOfItsOwn(true);
    EXPECT_EQ(SelectAll(), 4);
    EXPECT_TRUE((**zoomed).flags & kObjFlagSelected);
    EXPECT_EQ(GetSelectObj(), zoomed);

    gNowScreenTrue = 0;
    EXPECT_EQ(SelectAll(), 0);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

class CellMapFramesTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        WindowRef window = gMainWin;
        qd::gMainWindowPort = qd::MainWindowPort{window, screen.w};
        refindHooks().cellMapArea = [] { return Rect{100, 100, 200, 300}; };
    }
    OBJ** onMap(Rect r, UInt32 flags) {
        OBJ** o = newObj();
        (**o).kindRect = r;
        (**o).flags = flags;
        return o;
    }
    static constexpr UInt16 kBackground = 0x1234;
    PixelWorld screen{Rect{0, 0, 240, 320}, [](int, int) { return kBackground; }};
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindow;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowPort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    hooks::Hooks<RefindHooks>::Scoped savedRefind;
};

TEST_F(CellMapFramesTest, GoodObjectsAreFramedInsideTheMapOnly) {
    onMap(Rect{110, 110, 120, 130}, 0);
    onMap(Rect{130, 110, 140, 130}, kObjFlagNG);
    onMap(Rect{150, 110, 160, 130}, kObjFlagHidden);
    onMap(Rect{170, 280, 180, 310}, 0); // reaches out of the map
    SetGWorld(screen.w, nullptr);
    const RGBColor pen{0x1111, 0x2222, 0x3333};
    RGBForeColor(&pen);

    drawOKInckudeCell();
    EXPECT_NE(screen.get(110, 110), kBackground) << "the good object is framed";
    EXPECT_EQ(screen.get(115, 115), kBackground) << "framed, not filled";
    EXPECT_EQ(screen.get(110, 130), kBackground) << "no NG object";
    EXPECT_EQ(screen.get(110, 150), kBackground) << "no hidden object";
    EXPECT_NE(screen.get(280, 170), kBackground);
    EXPECT_EQ(screen.get(305, 170), kBackground) << "clipped to the map";
    RGBColor after{};
    GetForeColor(&after);
    EXPECT_EQ(after.red, pen.red);
    EXPECT_EQ(after.blue, pen.blue);

    refindHooks().cellMapArea = [] { return Rect{0, 0, 0, 0}; };
    PixelWorld clean(Rect{0, 0, 240, 320}, [](int, int) { return kBackground; });
    SetGWorld(clean.w, nullptr);
    qd::gMainWindowPort = qd::MainWindowPort{gMainWin, clean.w};
    drawOKInckudeCell();
    EXPECT_EQ(clean.all(), PixelWorld(Rect{0, 0, 240, 320}, [](int, int) { return kBackground; }).all())
        << "no cell map shown: nothing drawn";
}

} // namespace
} // namespace q7n::test
