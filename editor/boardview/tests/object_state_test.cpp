// The active cells kept and given back, the temporary hiding around NG area objects, the false-NG
// counters, the turned object's fit in its picture, the mask editor's kind keeping and the
// message line's debug menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/boardview/cell_capture.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "machine/linear_encoder.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/settings/robot_marker_prefs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// Gathers the message lines the code under test draws and puts back hooks and key state, so that
// one test's fake menu, editor or pressed keys don't reach the next.
class ObjectStateTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The text is copied into a string at once, because a string_view owns nothing and its
        // characters may be gone after the call.
        boardDisplay.onDrawMsg = [this](std::string_view t) { lines.emplace_back(t); };
    }
    void TearDown() override {
        // The debug menu test presses Shift and Command and doesn't release them, so the key state
        // has to be cleared here.
        input::inputState().reset();
        BoardViewTest::TearDown();
    }
    // The flags are assigned whole, not merged into what newObj left, so a test can later compare
    // the entire flag word and notice any stray bit.
    OBJ** object(SInt16 kind, UInt32 flags = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).flags = flags;
        return o;
    }
    std::vector<std::string> lines;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<ui::UiInputHooks>::Scoped savedInput;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// Push remembers which objects carry the active mark, and pop adds the mark back to those without
// taking it from others. The result is the union of the marks before and the marks made in
// between.
TEST_F(ObjectStateTest, ActiveCellsComeBackAndThoseMadeActiveInBetweenStay) {
    EXPECT_EQ(boardview::PopActiveCell(), 0) << "nothing pushed";
    OBJ** active = object(kKindRECT, kObjFlagActiveCell);
    OBJ** later = object(kKindRECT);
    OBJ** never = object(kKindRECT);
    EXPECT_EQ(boardview::PopActiveCell(), 0) << "without a push nothing changes";
    EXPECT_EQ(UInt32((**active).flags), kObjFlagActiveCell);

    // Between push and pop the mark moves from one object to the other. A pop that restored the
    // old state exactly would strip the later object, and one that did nothing would leave the
    // first without its mark.
    EXPECT_EQ(boardview::PushActiveCell(), 1);
    (**active).flags &= ~kObjFlagActiveCell;
    (**later).flags |= kObjFlagActiveCell;
    EXPECT_EQ(boardview::PopActiveCell(), 1);
    EXPECT_EQ(UInt32((**active).flags), kObjFlagActiveCell);
    EXPECT_EQ(UInt32((**later).flags), kObjFlagActiveCell);
    EXPECT_EQ(UInt32((**never).flags), 0u);
    // Pop uses up what push saved, so a second pop in a row reports 0, just as one without any
    // push does.
    EXPECT_EQ(boardview::PopActiveCell(), 0) << "the saved marks are gone";
}

// One solder object flagged NG is enough to start the hiding. The table gives the hidden flag
// expected for each object, first between push and pop and then after the pop.
TEST_F(ObjectStateTest, NGSolderHidesThePlainObjectsForTheMomentAndOnlyThoseComeBack) {
    struct Case {
        const char* name;
        SInt16 kind;
        UInt32 flags;
        bool hiddenWhilePushed;
        bool hiddenAfterPop;
    } cases[] = {
        {"NG solder", kKindSOLD, kObjFlagNG | kObjFlagInspectAgain, false, false},
        {"rectangle", kKindRECT, 0, true, false},
        {"barcode 39 (kind 9)", kKindBC39, 0, true, false},
        {"hidden by the operator", kKindRECT, kObjFlagHidden, true, true},
        {"chip (kind 25)", kKindCHIP, 0, false, false},
        {"marker", kKindMarker1, 0, false, false},
    };
    std::vector<OBJ**> objects;
    // The objects are made in table order, so index i means the same entry in both lists in the
    // loops below.
    for (const Case& c : cases) objects.push_back(object(c.kind, c.flags));
    // The result starts at a value other than 0, otherwise the check after the push would pass
    // even if nothing had been cleared.
    obj::set<UInt8>(objects[0], kObjResultByte, 3);

    EXPECT_EQ(PushTempHideForNGAreaType(), 1);
    EXPECT_EQ(obj::get<UInt8>(objects[0], kObjResultByte), 0) << "the NG solder loses its result";
    EXPECT_EQ((**objects[0]).flags & kObjFlagInspectAgain, 0u);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(((**objects[i]).flags & kObjFlagHidden) != 0, cases[i].hiddenWhilePushed);
    }
    // Three of the six objects are hidden at this point, but the operator had already hidden one
    // of them. Only the rectangle and the barcode were hidden by the push, so pop brings back 2
    // and leaves the third hidden.
    EXPECT_EQ(PopTempHide(), 2);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(((**objects[i]).flags & kObjFlagHidden) != 0, cases[i].hiddenAfterPop);
    }
}

// Push returns 0 and leaves the flags alone when no solder object is NG, and likewise when there
// are no objects at all.
TEST_F(ObjectStateTest, WithoutNGSolderNothingIsHidden) {
    OBJ** okSolder = object(kKindSOLD);
    OBJ** plain = object(kKindRECT);
    EXPECT_EQ(PushTempHideForNGAreaType(), 0) << "every solder object OK";
    EXPECT_EQ(UInt32((**plain).flags), 0u);
    EXPECT_EQ(UInt32((**okSolder).flags), 0u);
    // Both objects go away so that the next push runs over an empty list.
    disposeObj(okSolder);
    disposeObj(plain);
    EXPECT_EQ(PushTempHideForNGAreaType(), 0) << "empty side";
}

TEST_F(ObjectStateTest, FalseNGCountsOfBothSidesAndTheStampsAreCleared) {
    std::vector<OBJ**> objects;
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp), long(kSidePaste)}) {
        // The object is made and filled while its side is the chosen one. The scope ends with each
        // round, so the four objects land on four different sides in the order of the list, which
        // the indexes below rely on.
        SideScope scope(side);
        OBJ** o = newObj();
        obj::set<SInt32>(o, kObjFalseNGCount, 9);
        objects.push_back(o);
    }
    boardview::ClearFalseNGCount();
    EXPECT_EQ(obj::get<SInt32>(objects[0], kObjFalseNGCount), 0);
    EXPECT_EQ(obj::get<SInt32>(objects[1], kObjFalseNGCount), 0);
    EXPECT_EQ(obj::get<SInt32>(objects[2], kObjFalseNGCount), 0);
    EXPECT_EQ(obj::get<SInt32>(objects[3], kObjFalseNGCount), 9) << "the clipboard keeps its copy";
}

// The test moves the right edge by a single pixel around the picture's width of 640 and watches
// both the answer and the outline drawn into a separate small world.
TEST_F(ObjectStateTest, ATurnedObjectFitsItsPictureWorldOnlyWhollyInside) {
    PixelWorld board(Rect{0, 0, 480, 640});
    ScopedValue<GWorldPtr> world(gWorld, board.w);
    PixelWorld drawn(Rect{0, 0, 100, 100});
    // Taken before the port is switched and declared after the drawn world, so it is destroyed
    // first and the port no longer points at that world when the world goes away.
    const q7n::qd::SavedGWorld saved;
    SetGWorld(drawn.w, nullptr);
    // A copy of the untouched pixels. Comparing against it later shows whether a call drew
    // anything.
    const std::vector<UInt16> blank = drawn.all();

    OBJ** o = object(kKindRECT);
    (**o).viewRect = Rect{10, 10, 50, 50};
    (**o).rect = Rect{400, 560, 470, 641};
    // The right edge is 641, one past the picture, yet the answer is true because no angle has
    // been set: the fit matters only for a turned object.
    EXPECT_TRUE(boardview::checkInWorldBounds(o, 1, 0, 0)) << "not turned";
    (**o).rollAngle = 20;
    EXPECT_FALSE(boardview::checkInWorldBounds(o, 0, 0, 0));
    EXPECT_EQ(drawn.all(), blank) << "mark 0 draws nothing";
    EXPECT_FALSE(boardview::checkInWorldBounds(o, 1, 0, 0));
    EXPECT_NE(drawn.all(), blank) << "the outline is drawn";
    (**o).rect.right = 640;
    // Rect edges on the right and bottom are exclusive, so 640 in a picture 640 wide still lies
    // inside, where 641 failed with the same angle.
    EXPECT_TRUE(boardview::checkInWorldBounds(o, 1, 0, 0));
    (**o).rect.right = 641;
    (**o).kind = kKindLBADM;
    // The edge is back at 641 and the angle is still 20, so only the kind can account for the
    // answer.
    EXPECT_TRUE(boardview::checkInWorldBounds(o, 1, 0, 0)) << "a large bad mark is not turned";
}

// The fake editor overwrites the object's kind, as painting may do. Scratch, through hole and
// flexible get their own kind back afterwards, while a plain region keeps whatever the editor made
// of it.
TEST_F(ObjectStateTest, TheMaskEditorKeepsOnlyTheSpecialKindsAfterOK) {
    struct Case {
        const char* name;
        SInt16 kind;
        short answer;
        SInt16 editorMakes;
        SInt16 want;
    } cases[] = {
        {"rectangle, nothing painted", kKindRECT, 1, kKindRECT, kKindRECT},
        {"rectangle, cancelled", kKindRECT, 2, kKindRECT, kKindRECT},
        {"scratch after OK", kKindSCRA, 1, kKindRGN, kKindSCRA},
        {"through hole after OK", kKindThroughHole, 1, kKindRGN, kKindThroughHole},
        {"flexible after OK", kKindFLXD, 1, kKindRGN, kKindFLXD},
        {"region after OK", kKindRGN, 1, kKindRECT, kKindRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = object(c.kind);
        // The fake refers to the current table entry, so it is set anew in each round and must not
        // be called after the loop.
        viewHooks().Open_MaskEdit_Win = [&c](OBJ** edited) {
            (**edited).kind = c.editorMakes;
            return c.answer;
        };
        // The return value is 0 for OK and for cancel alike, so the kind is the only thing that
        // tells the outcomes apart.
        EXPECT_EQ(boardview::EditPic(o, 0), 0);
        EXPECT_EQ((**o).kind, c.want);
        disposeObj(o);
    }
}

TEST_F(ObjectStateTest, TheDebugMenuChoosesTheMessageLineItem) {
    ScopedValue<SInt16> item(gDrawMsgDebugItem, 0);
    ScopedValue<SInt16> sub(gDrawMsgDebugItemSub, 0);
    ScopedValue<UInt8> encoder(isHasEncoder, 1);
    // The fake menu reads this by reference at each call, so assigning it before a call scripts
    // the operator's next pick.
    short choice = 0;
    std::vector<short> checked;
    auto& menus = hooks::Hooks<ui::UiInputHooks>::get();
    menus.popUpTextMenu = [&](const std::vector<std::string>& items, Point, short current, bool) {
        EXPECT_EQ(items,
                  (std::vector<std::string>{"is n't shown", "encoder diff", "EncoderONOFF", "Clear scaler"}));
        checked.push_back(current);
        return choice;
    };

    choice = 2;
    // The key codes are Shift and Command. They stay down for the rest of the test, and the pick
    // of item 2 is expected to set the sub item as well.
    input::inputState().keyPressed(56);
    input::inputState().keyPressed(55);
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(gDrawMsgDebugItem, 2);
    EXPECT_EQ(gDrawMsgDebugItemSub, 2) << "Shift and Command held";

    // Without the encoder option item 3 does nothing.
    choice = 3;
    // With the preference at 0 a pick of item 3 changes neither the encoder state nor the chosen
    // item and draws no message.
    prefs::write<SInt32>(kPrefLinearEncoderBits, 0);
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(isHasEncoder, 1);
    EXPECT_EQ(gDrawMsgDebugItem, 2);
    EXPECT_TRUE(lines.empty());
    prefs::write<SInt32>(kPrefLinearEncoderBits, 1);
    // Item 3 is an action, not a choice: each pick flips the encoder, 1 to 0 and then 0 to 1, and
    // draws a line, while the chosen item remains 2.
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(isHasEncoder, 0);
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(isHasEncoder, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Encoder OFF", "Encoder ON"}));

    choice = 0;
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(gDrawMsgDebugItem, 0);
    // Five menus were opened. The first had no item chosen and checks 1; the other four still saw
    // item 2, since the picks of item 3 did not replace it and the final 0 takes effect only after
    // its menu was shown.
    EXPECT_EQ(checked, (std::vector<short>{1, 2, 2, 2, 2})) << "the check at item 1 while none is chosen";
}

TEST_F(ObjectStateTest, ClearingTheScaleValuesAsksFirst) {
    short choice = 4;
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>&, Point, short,
                                                              bool) { return choice; };
    // Both scales start away from 1.0, so a reset of either one is visible.
    prefs::write<float>(kPrefLinearScaleX, 1.5f);
    prefs::write<float>(kPrefLinearScaleY, 0.5f);
    // Answer 2 declines and must leave the values alone; answer 1 agrees and sets both to 1.0.
    presenter.answer = 2;
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(prefs::read<float>(kPrefLinearScaleX), 1.5f);
    presenter.answer = 1;
    boardview::SelectDrawMsgDebugItem();
    EXPECT_EQ(prefs::read<float>(kPrefLinearScaleX), 1.0f);
    EXPECT_EQ(prefs::read<float>(kPrefLinearScaleY), 1.0f);
    // The question comes up on both calls, whatever the answer was. The count is asserted because
    // the next line indexes the list.
    ASSERT_EQ(presenter.messages.size(), 2u);
    EXPECT_NE(presenter.messages[0].find("May I clear scale value?"), std::string::npos);
}

TEST_F(ObjectStateTest, TheStopwatchShowsMilliseconds) {
    FakeClock clock;
    boardview::start_spendtime_measurement();
    // 12345 microseconds are 12.345 milliseconds, shown with one decimal as 12.3.
    clock.advanceMicros(12'345);
    boardview::stop_spendtime_measurement();
    EXPECT_EQ(lines, (std::vector<std::string>{"spendtime = 12.3"}));
    EXPECT_EQ(boardview::PELVAR_Safety(), 0);
}

} // namespace
} // namespace q7n::test
