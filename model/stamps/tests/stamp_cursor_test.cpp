// The stamp cursor: angle codes, quarter turns, the group image, the shake gesture and the
// one-stamp display filter.
#include "model/stamps/stamp_cursor.h"

#include <gtest/gtest.h>

#include "model/objects/group_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

bool sameCursorRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

constexpr UInt32 kCursorShown = 0;
// A filter sets both bits, while an object hidden beforehand has kObjFlagHidden alone. That
// difference lets the reset show what a filter marked and leave the rest hidden.
constexpr UInt32 kCursorHiddenByFilter = kObjFlagHidden | kObjFlagHiddenForMoment;
UInt32 filterMarks(OBJ** o) {
    return (**o).flags & kCursorHiddenByFilter;
}

class StampCursorTest : public StampTest {
protected:
    // The cursor image, its box, the angle and the shared shake gesture are globals that outlive a
    // test, so they are reset here before the base fixture's own TearDown. aLastStampObj is
    // cleared for the same reason: it could otherwise point at a record that is gone.
    void TearDown() override {
        updateStampWd(nullptr);
        aLastStampObj = nullptr;
        gCusBox = Rect{0, 0, 0, 0};
        stampAngle = 0;
        q7n::stampcursor::shakeGesture().reset();
        StampTest::TearDown();
    }
    // A group record of members naming the stamp numbers, each at the rectangle given.
    static void setGroupMembers(OBJ** o, const std::vector<std::pair<SInt32, Rect>>& members) {
        using namespace q7n::uni;
        const long n = long(members.size());
        Handle h = NewHandleClear(q7n::group::bareSize(n));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = kGroupTypeUniversal;
        put32(u, q7n::group::kCount, UInt32(n));
        for (long i = 0; i < n; ++i) {
            setGroupEntryStamp(u, i, members[std::size_t(i)].first);
            setGroupEntryRect(u, i, members[std::size_t(i)].second);
        }
        GetEachRectOffset(u); // the union into the record's rectangle, as a formed group has it
        addUniversalHandleTypes(o, u);
    }
};

TEST_F(StampCursorTest, AngleCodesReadAsDegrees) {
    struct Case {
        short code, angle, angle2;
    };
    // Codes 0 to 3 are quarter turns, and the other values here count as degrees.
    // getNowSpampCusAngle2 gives 90 times the code, or the value itself; getNowSpampCusAngle runs
    // the other way and is not brought into 0 to 359, so 1 reads as -90, 45 as 360 - 45 = 315 and
    // -10 as 370.
    for (const Case& c : {Case{0, 0, 0}, Case{1, -90, 90}, Case{2, 180, 180}, Case{3, 90, 270},
                          Case{45, 315, 45}, Case{-10, 370, -10}}) {
        setNowSpampCusAngle2(c.code);
        EXPECT_EQ(getNowSpampCusAngle(), c.angle) << c.code;
        EXPECT_EQ(getNowSpampCusAngle2(), c.angle2) << c.code;
    }
}

TEST_F(StampCursorTest, QuarterTurnsStepTheCodeAndTurnTheBox) {
    struct Case {
        short from, direction, to;
    };
    for (const Case& c : {Case{0, -1, 1}, Case{3, 1, 2}, Case{0, 1, 3}, Case{3, -1, 0}}) {
        setNowSpampCusAngle2(c.from);
        gCusBox = Rect{0, 0, 10, 40};
        // The code moves against the sign of the direction and wraps at 4: -1 takes 3 to 0, and 1
        // takes 0 to 3. The result is the new code plus 300.
        EXPECT_EQ(TurnStampCus(c.direction), 300 + c.to) << c.from << " " << c.direction;
        EXPECT_EQ(getStampAngle(), c.to);
        // Without an image the box itself turns: a quarter turn swaps its sides.
        EXPECT_EQ(gCusBox.right - gCusBox.left, 10);
        EXPECT_EQ(gCusBox.bottom - gCusBox.top, 40);
    }
}

TEST_F(StampCursorTest, TurnToObjectAddsBothRotationFlags) {
    OBJ** s = stamp(1, "A");
    (**s).rollFlag = 3;
    OBJ** o = placed(kSideA, 1);
    (**o).rollFlag = 2;
    TurnStampCus(o); // nothing without current stamp
    EXPECT_EQ(getStampAngle(), 0);
    gNowStampObj = s;
    TurnStampCus(o); // (2 + 3) & 3 = one turn back
    EXPECT_EQ(getStampAngle(), 1);
}

TEST_F(StampCursorTest, GroupStampWithoutLockedMembersHasNoImageButItsGroupBox) {
    stamp(2, "m1");
    OBJ** locked = stamp(3, "m2");
    (**locked).flags |= kObjFlagStampPicLocked; // locked but without pictures
    OBJ** g = stamp(1, "G");
    (**g).groupNo = 5;
    // The members lie side by side around the origin, and the union of their rectangles is {-10,
    // -20, 10, 20}. With no member that is both locked and has pictures, there is nothing to paint
    // and the box comes from this union.
    setGroupMembers(g, {{2, Rect{-10, -20, 10, 0}}, {3, Rect{-10, 0, 10, 20}}});
    gNowStampObj = g;
    EXPECT_EQ(getShapeObj(1), g);
    EXPECT_EQ(stampWd, nullptr);
    EXPECT_TRUE(sameCursorRect(gCusBox, Rect{-10, -20, 10, 20}));
    Rect r{};
    EXPECT_EQ(getShapeRect(&r), g);
    EXPECT_TRUE(sameCursorRect(r, gCusBox));
}

TEST_F(StampCursorTest, ClearingTheCurrentStampDropsTheCursorState) {
    OBJ** s = stamp(1, "A");
    (**s).rect = Rect{0, 0, 30, 50};
    gNowStampObj = s;
    ASSERT_EQ(getShapeObj(1), s);
    EXPECT_TRUE(sameCursorRect(gCusBox, Rect{0, 0, 30, 50}));
    clearNowStampObj();
    EXPECT_EQ(gNowStampObj, nullptr);
    EXPECT_EQ(aLastStampObj, nullptr);
}

// Points relative to P = (100, 100), 10 ticks apart.
TEST_F(StampCursorTest, ShakeGestureTurnsOnceAfterTheReturn) {
    q7n::stampcursor::ShakeGesture g;
    const Point p{100, 100};
    EXPECT_EQ(g.step(p, 1000), 0);
    EXPECT_EQ(g.step(Point{120, 120}, 1010), 0); // 20 right, 20 below
    EXPECT_EQ(g.state(), 2);
    EXPECT_EQ(g.step(Point{80, 80}, 1020), 0); // 20 left, 20 above
    EXPECT_EQ(g.state(), 3);
    EXPECT_EQ(g.step(Point{105, 95}, 1030), 0); // back within 15
    EXPECT_EQ(g.state(), 4);
    // Coming back only arms the gesture; the next step reports the turn, even from an unmoved
    // point, and puts the state back to 0 so that one shake turns once.
    EXPECT_EQ(g.step(Point{105, 95}, 1031), 1);
    EXPECT_EQ(g.state(), 0);
}

TEST_F(StampCursorTest, ShakeGestureWaitsOnAShortStrokeAndResetsWhenStale) {
    q7n::stampcursor::ShakeGesture g;
    g.step(Point{100, 100}, 1000);
    g.step(Point{120, 120}, 1010);
    EXPECT_EQ(g.step(Point{80, 90}, 1020), 0); // only 10 left
    EXPECT_EQ(g.state(), 2);
    // The wait runs from 1010, when state 2 was reached, and not from the short try at 1020: 1070
    // is 60 ticks on and still good, 1071 is 61 and starts over.
    EXPECT_EQ(g.step(Point{80, 90}, 1070), 0); // 60 ticks: still waiting
    EXPECT_EQ(g.state(), 2);
    EXPECT_EQ(g.step(Point{80, 90}, 1071), 0); // 61 ticks: starts again
    EXPECT_EQ(g.state(), 0);
    // A stroke that comes too fast does not count either.
    g.step(Point{100, 100}, 2000);
    // The point is far enough away but comes 5 ticks after the start, so the state stays 1; the 10
    // ticks used in the strokes above are enough.
    g.step(Point{120, 120}, 2005);
    EXPECT_EQ(g.state(), 1);
}

TEST_F(StampCursorTest, CursorGestureOnlyWithTheStampTool) {
    q7n::test::ScopedValue tool(gNowTool, SInt32(0));
    EXPECT_EQ(getStampsCus(Point{0, 0}), 0);
    tool.set(3);
    setNowSpampCusAngle2(2);
    // The result is 300 plus the angle code, as from TurnStampCus, which keeps code 0 apart from
    // the plain 0 given for another tool.
    EXPECT_EQ(getStampsCus(Point{0, 0}), 302);
}

TEST_F(StampCursorTest, FilterHidesOtherStampsAndKeepsEarlierHiddenOnReset) {
    OBJ** s7 = stamp(7, "seven");
    stamp(3, "three");
    OBJ** own = placed(kSideA, 7);
    OBJ** other = placed(kSideA, 3);
    OBJ** hiddenBefore = placed(kSideB, 3);
    (**hiddenBefore).flags |= kObjFlagHidden;
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::Scoped scoped;
    bool closed = false;
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::get().closeVLList2 = [&] { closed = true; };

    EXPECT_EQ(doSetShowShape(own), 2); // own, and hiddenBefore which the filter left alone
    EXPECT_TRUE(closed);
    EXPECT_EQ(filterMarks(own), kCursorShown);
    EXPECT_EQ(filterMarks(other), kCursorHiddenByFilter);
    EXPECT_EQ(filterMarks(hiddenBefore), kObjFlagHidden);

    // The reset goes by the momentary mark, so other comes back while hiddenBefore, which has
    // kObjFlagHidden without it, stays hidden.
    doResetShowShape();
    EXPECT_EQ(filterMarks(own), kCursorShown);
    EXPECT_EQ(filterMarks(other), kCursorShown);
    EXPECT_EQ(filterMarks(hiddenBefore), kObjFlagHidden);
    (void)s7;
}

TEST_F(StampCursorTest, FilterDoesNothingWhenNoVisibleObjectUsesTheStamp) {
    OBJ** s7 = stamp(7, "seven");
    OBJ** other = placed(kSideA, 3);
    // With no object passed, the current stamp 7 is the one to filter by. No placed object uses
    // it, and hiding the rest would leave nothing to see, so the call returns 0 and marks nothing.
    gNowStampObj = s7;
    EXPECT_EQ(doSetShowShape(nullptr), 0);
    EXPECT_EQ(UInt32((**other).flags), 0u);
}

TEST_F(StampCursorTest, PackFilterMarksEveryHiddenRecordSoTheResetShowsThemAll) {
    stamp(7, "seven");
    OBJ** wanted = placed(kSideA, 0, kKindPACK);
    setPackChildren(wanted, {"lib/R100", "lib/C200"});
    OBJ** unwanted = placed(kSideA, 0, kKindPACK);
    setPackChildren(unwanted, {"lib/C300"});
    OBJ** plain = placed(kSideA, 7);
    // With undo on, a hidden record of the current side is an undo leftover that the filter's
    // undo clearing removes; with undo off it is one the operator hid and it stays.
    const UInt8 savedUndo = undoswitch;
    undoswitch = 0;
    OBJ** hiddenBefore = placed(kSideA, 3);
    (**hiddenBefore).flags |= kObjFlagHidden;
    OBJ** sideB = placed(kSideB, 3);
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::Scoped scoped;
    std::string asked;
    // "R10" is a part of the child name "lib/R100" and of neither "lib/C200" nor "lib/C300", so
    // one pack matches without its full name being typed.
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::get().inputString = [&](const char* prompt) {
        asked = prompt;
        return std::string("R10");
    };
    input::inputState().keyPressed(56); // Shift
    const long hidden = doSetShowShape(plain);
    input::inputState().reset();
    undoswitch = savedUndo;

    EXPECT_EQ(asked, "Please input a pack in stamp name.");
    // The count differs by filter: here it is the three objects hidden, unwanted, plain and
    // hiddenBefore, while the filter by stamp returns how many it left as they were.
    EXPECT_EQ(hidden, 3);
    EXPECT_EQ(filterMarks(wanted), kCursorShown);
    EXPECT_EQ(filterMarks(unwanted), kCursorHiddenByFilter);
    EXPECT_EQ(filterMarks(plain), kCursorHiddenByFilter);
    // Unlike the filter by stamp, this one puts the momentary mark on a record that was hidden
    // already, so the reset below shows it as well.
    EXPECT_EQ(filterMarks(hiddenBefore), kCursorHiddenByFilter);
    EXPECT_EQ(filterMarks(sideB), kCursorShown); // only side A is filtered

    doResetShowShape();
    for (OBJ** o : {wanted, unwanted, plain, hiddenBefore}) EXPECT_EQ(filterMarks(o), kCursorShown);
}

TEST_F(StampCursorTest, FilterByTypedNameRefusesEmptyAndUnknownNames) {
    stamp(7, "seven");
    OBJ** three = stamp(3, "three");
    OBJ** o = placed(kSideA, 7);
    OBJ** other = placed(kSideA, 3);
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::Scoped scoped;
    std::string answer;
    // The hook reads answer by reference, so setting the variable changes the next typed name
    // without a new hook.
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::get().inputString = [&](const char*) { return answer; };
    input::inputState().keyPressed(58); // Option
    // Both refusals come back as 0 with other still visible; an empty or unknown name does not
    // fall back to the stamp of o.
    EXPECT_EQ(doSetShowShape(o), 0);
    answer = "nine";
    EXPECT_EQ(doSetShowShape(o), 0);
    EXPECT_EQ(filterMarks(other), kCursorShown);
    answer = "three"; // the typed stamp wins over the object's
    EXPECT_EQ(doSetShowShape(o), 1);
    input::inputState().reset();
    EXPECT_EQ(gNowStampObj, three);
    EXPECT_EQ(filterMarks(other), kCursorShown);
    EXPECT_EQ(filterMarks(o), kCursorHiddenByFilter);
}

TEST_F(StampCursorTest, RefreshKeepsTheNewCurrentStampWithoutPalette) {
    OBJ** before = stamp(1, "A");
    OBJ** chosen = stamp(2, "B");
    (**chosen).rect = Rect{0, 0, 8, 16};
    gNowStampObj = before;
    getShapeObj(1);
    gNowStampObj = chosen;
    upDateStampCus(chosen);
    EXPECT_EQ(gNowStampObj, chosen);
    EXPECT_TRUE(sameCursorRect(gCusBox, Rect{0, 0, 8, 16}));

    // A palette that exists but did not load its stamps leaves the prepared stamp current.
    q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::Scoped scoped;
    q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::get().exists = [] { return true; };
    // aLastStampObj is the stamp the cursor was last prepared for. It is set apart from the
    // argument here, so before turning up as current shows which of the two the call goes by.
    aLastStampObj = before;
    upDateStampCus(chosen);
    EXPECT_EQ(gNowStampObj, before);
}

TEST_F(StampCursorTest, CustomKeyIsTheLowWordOfTheMessage) {
    struct Case {
        UInt32 message;
        short result;
    };
    // The message is cut to its low 16 bits: 0xABCD7810 matches as 0x7810 does, while 0x1078, the
    // same bytes exchanged, does not.
    for (const Case& c : {Case{0x7810, 2}, Case{0xABCD7810, 2}, Case{0x7811, 0}, Case{0x1078, 0}}) {
        EventRecord e{};
        e.message = c.message;
        EXPECT_EQ(checkCustomKeyDownCheck(&e), c.result) << std::hex << c.message;
    }
    EXPECT_EQ(checkCustomKeyDownCheck(nullptr), 0);
}

TEST_F(StampCursorTest, PaletteEntryPointsWithAndWithoutPalette) {
    using q7n::model::StampPaletteHooks;
    q7n::hooks::Hooks<StampPaletteHooks>::Scoped scoped;
    auto& palette = q7n::hooks::Hooks<StampPaletteHooks>::get();
    EXPECT_EQ(StampNewButtonPush(nullptr), 0);
    EXPECT_NE(sendStampPaletteObj(nullptr), 0);
    EXPECT_EQ(sendStampPalette(0), 0);
    EXPECT_FALSE(StampPalletVisible());

    bool made = false, shown = false, visible = false;
    long answer = 0;
    int draws = 0;
    // These hooks act as a small palette whose state is the locals above, captured by reference,
    // so a test step can change answer or read made and draws between calls.
    palette.exists = [&] { return made; };
    palette.make = [&] { made = true; };
    palette.show = [&] { shown = visible = true; };
    palette.hide = [&] { visible = false; };
    palette.visible = [&] { return visible; };
    palette.loadStamp = [] { return short(0); };
    palette.drawAll = [&] { ++draws; };
    palette.updateStamp = [&] { return answer; };

    // The palette is made on its first showing only when the preference allows it.
    q7n::prefs::write<SInt32>(kPrefStartupSet902, 0);
    EXPECT_EQ(sendStampPalette(1), 0);
    EXPECT_FALSE(made);
    q7n::prefs::write<SInt32>(kPrefStartupSet902, 1);
    EXPECT_EQ(sendStampPalette(1), 0);
    EXPECT_TRUE(made && shown);
    // Hiding returns 1 when the palette was visible and 0 otherwise, so a caller can tell whether
    // there is something to show again.
    EXPECT_EQ(sendStampPalette(0), 1);
    EXPECT_EQ(sendStampPalette(0), 0); // already hidden

    struct Case {
        long answer;
        short result;
    };
    // The palette's answer is turned into a result: -1 gives 2, 0 gives 1 and 5 gives 0, the same
    // as without a palette.
    for (const Case& c : {Case{-1, 2}, Case{0, 1}, Case{5, 0}}) {
        answer = c.answer;
        EXPECT_EQ(StampNewButtonPush(nullptr), c.result) << c.answer;
    }

    StampPalletUpDate(0);
    updateShapeMenu();
    EXPECT_EQ(draws, 0);
    StampPalletUpDate(1);
    updateShapeMenu();
    // StampPalletUpDate(1) draws once when it switches updates on, and updateShapeMenu draws a
    // second time; with updates off neither drew.
    EXPECT_EQ(draws, 2);
}

// The cursor in a 40 x 40 white port with a black 10 x 10 image; the middle pixel of the cursor
// rectangle tells whether the image was drawn.
TEST_F(StampCursorTest, BlendLevelDecidesWhetherTheImageIsDrawn) {
    const Rect portBounds{0, 0, 40, 40}, imageBounds{0, 0, 10, 10};
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 32, &portBounds, nullptr, nullptr, 0), 0);
    // stampWd is the global cursor image, so this world is left for TearDown to drop and the test
    // disposes of port alone.
    ASSERT_EQ(NewGWorld(&stampWd, 32, &imageBounds, nullptr, nullptr, 0), 0);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(stampWd, nullptr);
    PaintRect(&imageBounds);
    auto middle = [&] {
        PixMapHandle pm = GetGWorldPixMap(port);
        // Row 15 and column 15 are the middle of the rectangle from 10 to 20. A pixel takes 4
        // bytes with the red one second; white gives 0xFF, and black blended in gives less.
        const auto* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + 15 * GetPixRowBytes(pm);
        return row[15 * 4 + 1]; // the red byte
    };
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::Scoped scoped;
    short level = 0;
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::get().getBlendLevel = [&](RGBColor* c) {
        *c = RGBColor{0x8000, 0x8000, 0x8000};
        return level;
    };
    for (short l : {0, 8}) {
        SetGWorld(port, nullptr);
        EraseRect(&portBounds);
        level = l;
        Rect r{10, 10, 20, 20};
        drawStampRectCus(port, &r, true);
        if (l == 0)
            EXPECT_EQ(middle(), 0xFF) << "level 0 draws no image";
        else
            EXPECT_LT(middle(), 0xFF) << "level 8 draws the image";
    }
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(port);
}

TEST_F(StampCursorTest, PushPopKeepsAngleAndScreenStateAroundATemporaryPlacement) {
    q7n::hooks::Hooks<q7n::model::StampCursorHooks>::Scoped scoped;
    auto& h = q7n::hooks::Hooks<q7n::model::StampCursorHooks>::get();
    UInt8 screen = 1, preview = 1;
    h.nowScreenTrue = [&] { return screen; };
    h.setNowScreenTrue = [&](UInt8 v) { screen = v; };
    h.setShowStampPastePreview = [&](UInt8 v) { preview = v; };
    setNowSpampCusAngle2(3);
    EXPECT_EQ(PushPopStampStatic(1, 1), 1);
    EXPECT_EQ(getStampAngle(), 1);
    EXPECT_EQ(screen, 0);
    EXPECT_EQ(preview, 0);
    // The second 0 is not taken as an angle: with 0 first, the call brings back the saved code 3.
    // The screen flag returns to the 1 it had before the push.
    EXPECT_EQ(PushPopStampStatic(0, 0), 3);
    EXPECT_EQ(getStampAngle(), 3);
    EXPECT_EQ(screen, 1);
    EXPECT_EQ(preview, 1);
}

TEST_F(StampCursorTest, GroupAndPackBatchWorkSwitchesThePaletteUpdates) {
    using q7n::model::StampPaletteHooks;
    q7n::hooks::Hooks<StampPaletteHooks>::Scoped scoped;
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped groups;
    q7n::hooks::Hooks<q7n::model::PackHooks>::Scoped packs;
    int draws = 0;
    auto& palette = q7n::hooks::Hooks<StampPaletteHooks>::get();
    palette.exists = [] { return true; };
    palette.loadStamp = [] { return short(0); };
    palette.drawAll = [&] { ++draws; };
    // The group calls reach the palette after this registration, which fills the scoped tables; it
    // must follow the scopes so that their old contents come back at the end.
    q7n::model::registerStampPaletteCalls();
    q7n::model::groupHooks().stampPalletUpDate(0);
    EXPECT_EQ(gEnableStampPalletUpDate, 0);
    EXPECT_EQ(draws, 0);
    q7n::model::groupHooks().stampPalletUpDate(1);
    EXPECT_EQ(gEnableStampPalletUpDate, 1);
    EXPECT_EQ(draws, 1) << "resuming redraws the palette";
    StampPalletUpDate(0);
    q7n::model::groupHooks().stampPalletUpDate(1);
    EXPECT_EQ(gEnableStampPalletUpDate, 1);
    EXPECT_EQ(draws, 2);
}

// The cursor outlines drawn into a white 100 x 100 port; a point is on an outline when a pixel
// next to it is dark (the gray pattern leaves every other pixel white).
class CursorOutlineTest : public StampCursorTest {
protected:
    void SetUp() override {
        StampCursorTest::SetUp();
        ASSERT_EQ(NewGWorld(&port_, 32, &bounds_, nullptr, nullptr, 0), 0);
        GetGWorld(&savedPort_, &savedDevice_);
    }
    void TearDown() override {
        // The old port is made current before the world is disposed, since drawing must not be
        // left aimed at a world that is gone.
        SetGWorld(savedPort_, savedDevice_);
        DisposeGWorld(port_);
        StampCursorTest::TearDown();
    }
    void clearPort() {
        SetGWorld(port_, nullptr);
        EraseRect(&bounds_);
        SetGWorld(savedPort_, savedDevice_);
    }
    bool darkNear(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(port_);
        const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        // The bounds test stops the 3 x 3 search from reading outside the pixel buffer when the
        // point lies at the rim of the port.
        for (int y = v - 1; y <= v + 1; ++y)
            for (int x = h - 1; x <= h + 1; ++x)
                if (x >= 0 && y >= 0 && x < 100 && y < 100 && base[y * GetPixRowBytes(pm) + x * 4 + 1] < 0x80)
                    return true;
        return false;
    }
    void setPoly(OBJ** o, std::initializer_list<Point> points) {
        SetGWorld(port_, nullptr);
        // OpenPoly records the pen's lines instead of drawing them until ClosePoly, so it needs a
        // current port. The line back to the first point closes the shape, and the record stores
        // the polygon's id.
        PolyHandle p = OpenPoly();
        bool first = true;
        for (Point pt : points) {
            if (first)
                MoveTo(pt.h, pt.v);
            else
                LineTo(pt.h, pt.v);
            first = false;
        }
        LineTo(points.begin()->h, points.begin()->v);
        ClosePoly();
        SetGWorld(savedPort_, savedDevice_);
        (**o).poly = q7n::obj::toId(p);
    }
    // Point holds v before h, so braces would take the values in reverse; this takes h first, like
    // the coordinates in the tests below.
    static Point at(short h, short v) {
        Point p{};
        p.h = h;
        p.v = v;
        return p;
    }

    GWorldPtr port_ = nullptr;
    const Rect bounds_{0, 0, 100, 100};
    CGrafPtr savedPort_ = nullptr;
    GDHandle savedDevice_ = nullptr;
};

// A right-angled triangle with its right angle at the top left of a 40 x 40 stamp, drawn at
// (30, 30) - (70, 70): each quarter turn of the cursor moves the right angle one corner clockwise.
TEST_F(CursorOutlineTest, PolygonCursorTurnsWithTheAngleCode) {
    OBJ** s = stamp(1, "P", kKindPOLY);
    (**s).rect = Rect{0, 0, 40, 40};
    setPoly(s, {at(0, 0), at(40, 0), at(0, 40)});
    struct Case {
        short code;
        Point rightAngle, away;
    };
    // Right and bottom edges are exclusive, so the far pixels of 30 to 70 are at 69. The corner
    // opposite the right angle lies beyond the long side and stays white; it would be dark if the
    // shape were turned wrongly.
    for (const Case& c : {Case{0, at(30, 30), at(69, 69)}, Case{1, at(69, 30), at(30, 69)},
                          Case{2, at(69, 69), at(30, 30)}, Case{3, at(30, 69), at(69, 30)}}) {
        SCOPED_TRACE(c.code);
        clearPort();
        setNowSpampCusAngle2(c.code);
        Rect r{30, 30, 70, 70};
        drawStampPolyCus(port_, &r, s);
        EXPECT_TRUE(darkNear(c.rightAngle.h, c.rightAngle.v));
        EXPECT_FALSE(darkNear(c.away.h, c.away.v));
    }
}

TEST_F(CursorOutlineTest, GroupAndPackMembersAreFramedAtTheCursorAndTurnWithIt) {
    OBJ** locked = stamp(2, "m/rect");
    (**locked).rect = Rect{0, 0, 20, 20};
    (**locked).flags |= kObjFlagStampPicLocked;
    OBJ** oval = stamp(3, "m/oval", kKindOVAL);
    (**oval).rect = Rect{0, 0, 20, 20};
    OBJ** g = stamp(1, "G");
    (**g).groupNo = 4;
    // The rectangle member left of the centre (x -20 ... 0), the oval right of it (x 0 ... 20).
    setGroupMembers(g, {{2, Rect{-10, -20, 10, 0}}, {3, Rect{-10, 0, 10, 20}}});
    clearPort();
    drawStampGroupCus(port_, g, at(50, 50));
    // The cursor point is added to the member rectangles: the left one starts at 50 - 20 = 30 and
    // the oval ends at 50 + 20 = 70, with 69 its last pixel.
    EXPECT_TRUE(darkNear(30, 50)) << "the rectangle's left edge";
    EXPECT_TRUE(darkNear(69, 50)) << "the oval's right end";
    EXPECT_FALSE(darkNear(50, 32)) << "nothing above the members";

    // A quarter turn clockwise about the centre puts the rectangle above it (y -20 ... 0).
    setNowSpampCusAngle2(1);
    clearPort();
    drawStampGroupCus(port_, g, at(50, 50));
    // The turn maps x -20 to 0 onto y -20 to 0, so the rectangle now spans 30 to 50 down, and its
    // former left edge at (30, 50) is empty.
    EXPECT_TRUE(darkNear(50, 30)) << "the turned rectangle's top edge";
    EXPECT_FALSE(darkNear(30, 50));
    setNowSpampCusAngle2(0);

    // A pack's child: its stamp's rectangle at the child's offset, halved without the zoom bit.
    OBJ** child = stamp(5, "c/one");
    (**child).rect = Rect{100, 100, 120, 140}; // 40 wide, 20 high
    OBJ** pack = stamp(6, "K", kKindPACK);
    setPackChildren(pack, {"c/one"});
    clearPort();
    drawStampGroupCus(port_, pack, at(50, 50));
    EXPECT_TRUE(darkNear(69, 55)) << "the child's right edge at 50 + 40 / 2";
    EXPECT_FALSE(darkNear(85, 55));
}

} // namespace
} // namespace q7n::test
