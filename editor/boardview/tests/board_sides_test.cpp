// Side swaps and copies of the edit menu, and the A/B alternating sequence as the run and the side
// button drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/boardview/board_sides.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/view_hooks.h"
#include "files/program_records.h"
#include "inspection/run/ab_sequence.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/end_of_board_hooks.h"
#include "machine/barcode_reader.h"
#include "machine/loader_hooks.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/obj_memory.h"
#include "model/objects/tests/object_images.h"
#include "model/settings/settings_hooks.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/command_buttons_stand_in.h"

namespace q7n::test {
namespace sides {

using boardview::GetSideObjSize;
using boardview::registerBoardSides;

// Virtual key numbers given to inputState().keyPressed. SideButtonKeys holds one of them down
// while it calls the side button's handler.
constexpr int kOptionKey = 58;
constexpr int kControlKey = 59;

// The fixture replaces the button row, the barcode sources and the roll printer with lambdas over
// its own members. A test sets up object lists, views and preferences in the globals, calls one
// operation, and reads the result back from the same globals or from sideHilite and printed.
class BoardSidesTest : public BoardViewTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        BoardViewTest::SetUp();
        // Runs before the hooks below are assigned, so the test's lambdas win if both fill the
        // same entry.
        registerBoardSides();
        // Button 11 reads and writes the same sideHilite, so code that highlights it and asks
        // again later sees its own state. Other buttons read 0 and their changes are dropped.
        commandRow.onGetHilite = [this](short button) { return button == 11 ? sideHilite : short(0); };
        commandRow.onHilite = [this](short button, short state) {
            if (button == 11) sideHilite = state;
        };
        // Block 1 is the one block with a barcode; block 2 answers an empty string, which the
        // barcode test needs.
        machine::loaderHooks().getBlockBarCodeNumber = [this](long block) {
            return block == 1 ? std::string("X1") : std::string();
        };
        machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [this](const char* t) {
            printed.push_back(t);
        };
        boardview::viewHooks().GetBarcodeForInspectionResult = [] { return std::string("B7"); };
        gGView[kSideA] = GlobalView{};
        gGView[kSideB] = GlobalView{};
        clearMultiBarcode();
    }
    void TearDown() override {
        // A key still held, the collected barcodes and gDrawCellMsg are global and would reach the
        // next test. The cell copy test, for one, ends with gDrawCellMsg true.
        input::inputState().allReleased();
        clearMultiBarcode();
        gDrawCellMsg = false;
        gGView[kSideA] = GlobalView{};
        gGView[kSideB] = GlobalView{};
        BoardViewTest::TearDown();
    }

    // An object appended to a side, tagged by its stamp number.
    static OBJ** put(long side, SInt16 tag, SInt16 kind = 1) {
        // The handle goes back to the caller so that it can set further fields, such as flags or
        // blockNo, on the new record.
        OBJ** o = newObj(&gObj[side]);
        (**o).stampNo = tag;
        (**o).kind = kind;
        return o;
    }
    // Follows the list from its head, so a comparison checks the order of the objects as well as
    // their presence. An empty side gives an empty vector.
    static std::vector<int> tags(long side) {
        std::vector<int> v;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) v.push_back((**o).stampNo);
        return v;
    }
    // Compares by handle where tags compares by number: equal handles mean the very same records,
    // not copies that carry the same stamp number.
    static std::vector<OBJ**> handles(long side) {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) v.push_back(o);
        return v;
    }
    // Mode 0 is off and 1 is on; the control key takes 1 to 2. The wanted side is 0 for side A and
    // 1 for side B.
    static void sequence(SInt32 mode, SInt32 wanted) {
        prefs::write<SInt32>(kPrefABAlternating, mode);
        prefs::write<SInt32>(kPrefABABWantedSide, wanted);
    }
    static SInt32 wanted() { return prefs::read<SInt32>(kPrefABABWantedSide); }

    short sideHilite = 0;
    std::vector<std::string> printed;
    // Members are constructed before SetUp runs, so these guards exist before the first hook is
    // assigned.
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped savedRobo;
    hooks::Hooks<machine::LoaderHooks>::Scoped savedLoader;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped savedReader;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped savedEnd;
    hooks::Hooks<model::SettingsHooks>::Scoped savedSettings;
};

TEST_F(BoardSidesTest, SwapWithSideBEmptyMovesTheObjectsAndTheViewsAcross) {
    put(kSideA, 1, kKindIcon133);
    put(kSideA, 2);
    gGView[kSideA].startX = 11;
    gGView[kSideA].world = 77;
    gGView[kSideB].startX = 22;
    gSide = kSideB;
    upeddata = 0;

    boardview::SwapABSide();

    EXPECT_TRUE(tags(kSideA).empty());
    EXPECT_EQ(tags(kSideB), (std::vector<int>{1, 2}));
    EXPECT_EQ((**getHeadObjSide(kSideB)).kind, kKindIcon134) << "the side-bound kind follows its side";
    // An object left on the scratch side would show up in neither of the tag lists above.
    EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr);
    // The unary plus makes a plain value of the field, so EXPECT_EQ binds its reference to a
    // temporary and not to the field itself.
    EXPECT_EQ(+gGView[kSideB].startX, 11);
    EXPECT_EQ(+gGView[kSideB].world, 77u) << "the picture goes with its view";
    EXPECT_EQ(+gGView[kSideA].startX, 22);
    // The swap exchanges what the sides hold, not which side is shown.
    EXPECT_EQ(gSide, kSideB);
    EXPECT_EQ(upeddata, 1);
    EXPECT_EQ(alerts("Swap side A and side B?"), 1);
}

// Objects 5 and 6 both start with the side-B kind. After the swap 5, now first on side A, has the
// side-A kind, while 6 keeps the one it had.
TEST_F(BoardSidesTest, SwapBothWaysRebindsBothFirstObjects) {
    put(kSideA, 1, kKindIcon133);
    put(kSideB, 5, kKindIcon134);
    put(kSideB, 6, kKindIcon134);
    boardview::SwapABSide();
    EXPECT_EQ(tags(kSideA), (std::vector<int>{5, 6}));
    EXPECT_EQ(tags(kSideB), (std::vector<int>{1}));
    EXPECT_EQ((**getHeadObjSide(kSideA)).kind, kKindIcon133);
    EXPECT_EQ((**getHeadObjSide(kSideB)).kind, kKindIcon134);
    // Only the first object of a side is bound to it.
    EXPECT_EQ((**obj::next(getHeadObjSide(kSideA))).kind, kKindIcon134);
}

// A copy that runs out of memory in the middle of the swap: on the first copy (the big object on
// side A) or on the second (the big object on side B). Both sides keep their own objects, the
// very same records, and their views.
TEST_F(BoardSidesTest, FailedSwapPutsBothSidesBack) {
    for (long bigSide : {long(kSideA), long(kSideB)}) {
        SCOPED_TRACE(bigSide);
        put(kSideA, 1, kKindIcon133);
        put(kSideA, 2);
        put(kSideB, 5, kKindIcon134);
        // The picture of 200000 does not fit into the 100000 left above the reserve, so the copy
        // fails at this object while the small ones before it still fit.
        obj::setField(put(bigSide, 9), kObjErrPic, patternHandle(200000, 7));
        gGView[kSideA].world = 31;
        gGView[kSideB].world = 32;
        // Taken before memory is cut, so that the comparison after the failure shows the same
        // records in the same order.
        const auto a = handles(kSideA);
        const auto b = handles(kSideB);
        upeddata = 0;
        setFreeMemory(kMemoryReserve + 100000);

        boardview::SwapABSide();

        // Memory has to be back before the next pass creates its objects. The cast matters:
        // shifting a plain int by 40 bits is undefined.
        setFreeMemory(std::int64_t(1) << 40);
        EXPECT_EQ(handles(kSideA), a);
        EXPECT_EQ(handles(kSideB), b);
        EXPECT_EQ((**a.front()).kind, kKindIcon133);
        EXPECT_EQ((**b.front()).kind, kKindIcon134);
        EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr);
        EXPECT_EQ(+gGView[kSideA].world, 31u);
        EXPECT_EQ(+gGView[kSideB].world, 32u);
        EXPECT_EQ(upeddata, 0) << "nothing changed, nothing to save";
        // The comma makes both steps the loop body: free the list, then null its head, so that the
        // next pass starts from empty sides.
        for (long side : {long(kSideA), long(kSideB)}) clearObj(gObj[side]), gObj[side] = nullptr;
    }
}

TEST_F(BoardSidesTest, SwapSideToSideAnswersTheLargerSize) {
    put(kSideStamp, 1);
    put(kSidePaste, 2);
    put(kSidePaste, 3);
    // Measured before the swap, because afterwards these two objects are on the stamp side. The
    // paste side holds two objects against one, so its size is the larger.
    const std::int64_t sizePaste = GetSideObjSize(kSidePaste);
    EXPECT_EQ(boardview::SwapSideToSide(kSideStamp, kSidePaste), sizePaste);
    EXPECT_EQ(tags(kSideStamp), (std::vector<int>{2, 3}));
    EXPECT_EQ(tags(kSidePaste), (std::vector<int>{1}));
}

TEST_F(BoardSidesTest, CopySideToSideReplacesTheTargetOrAnswersZero) {
    put(kSideA, 1);
    put(kSideA, 2);
    put(kSideB, 7);
    const std::int64_t size = GetSideObjSize(kSideA);
    EXPECT_EQ(boardview::CopySideToSide(kSideA, kSideB), size);
    EXPECT_EQ(tags(kSideB), (std::vector<int>{1, 2}));

    // Side B still holds 1 and 2 from the first copy. Finding it empty afterwards shows that a
    // failure removes the old content too, while the source keeps all three objects.
    obj::setField(put(kSideA, 3), kObjErrPic, patternHandle(200000, 7));
    setFreeMemory(kMemoryReserve + 100000);
    EXPECT_EQ(boardview::CopySideToSide(kSideA, kSideB), 0);
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_TRUE(tags(kSideB).empty()) << "a failed copy leaves the target empty";
    EXPECT_EQ(tags(kSideA), (std::vector<int>{1, 2, 3}));
}

// Copying side A onto an empty side B: every object, or with a cell selection on the map only the
// objects of the selected cells. The side-A kind becomes the side-B kind on every copy.
TEST_F(BoardSidesTest, CopyABSideTakesTheSelectedCellsOnly) {
    // Objects 2 and 4 carry the active cell flag in both cases; gDrawCellMsg alone decides whether
    // it counts. False copies 1 to 4, true copies 2 and 4.
    struct Case {
        bool cellSelection;
        std::vector<int> copied;
    } cases[] = {{false, {1, 2, 3, 4}}, {true, {2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cellSelection);
        put(kSideA, 1);
        (**put(kSideA, 2, kKindIcon133)).flags |= kObjFlagActiveCell;
        put(kSideA, 3, kKindIcon133);
        (**put(kSideA, 4)).flags |= kObjFlagActiveCell;
        gGView[kSideA].startX = 5;
        gDrawCellMsg = c.cellSelection;
        gSide = kSideA;

        boardview::CopyABSide();

        EXPECT_EQ(tags(kSideB), c.copied);
        // Without a selection both 2 and 3 arrive converted, unlike the swap, which rebinds just
        // the first object.
        for (OBJ** o : handles(kSideB)) EXPECT_NE((**o).kind, kKindIcon133);
        EXPECT_EQ(tags(kSideA), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(+gGView[kSideB].startX, 5);
        EXPECT_EQ(gSide, kSideA);
        EXPECT_EQ(alerts("Copy this side onto the other side?"), 1);
        // The alert count runs on over the passes; without this the second pass would find 2.
        presenter.messages.clear();
        for (long side : {long(kSideA), long(kSideB)}) clearObj(gObj[side]), gObj[side] = nullptr;
    }
}

// Board B7 read on side A with block barcodes X1 and none: the end of the board keeps "B7,X1,"
// and wants side B; the next arming on side A hands B7 to the roll printer.
TEST_F(BoardSidesTest, SideABarcodesCarryOverToTheSideBRun) {
    put(kSideA, 1);
    (**put(kSideA, 2)).blockNo = 1;
    (**put(kSideA, 3)).blockNo = 2;
    gSide = kSideA;
    sequence(1, 0);

    // The board code gives "B7," and block 1 adds "X1,". Block 2 has no code and adds nothing, not
    // even a comma.
    inspection::endOfBoardHooks().prepareABABBarcode();
    inspection::ab::SwitchNextABAB();
    ASSERT_NE(getMultiBarcodeBuffer(), nullptr);
    EXPECT_STREQ(getMultiBarcodeBuffer(), "B7,X1,");
    EXPECT_EQ(wanted(), 1);

    inspection::ab::setABABPanelBarcode();
    // The printer gets the board code alone, without the block code that follows it in the buffer.
    EXPECT_EQ(printed, (std::vector<std::string>{"B7"}));
}

// With mode 1 the same start, side A shown and side B wanted, would light the button and switch
// sides, as the next test shows. Here all four entry points must leave everything as it was.
TEST_F(BoardSidesTest, ModeOffLeavesWantedSideAndBufferUntouched) {
    (**put(kSideA, 1)).blockNo = 1;
    gSide = kSideA;
    sequence(0, 1);
    setMultiBarcodeToBuffer("OLD,1");
    sideHilite = 0;

    inspection::ab::SwitchABAB();
    inspection::ab::setABABPanelBarcode();
    inspection::endOfBoardHooks().prepareABABBarcode();
    inspection::ab::SwitchNextABAB();

    EXPECT_EQ(wanted(), 1);
    EXPECT_STREQ(getMultiBarcodeBuffer(), "OLD,1");
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(sideHilite, 0);
    EXPECT_EQ(gSide, kSideA);
}

TEST_F(BoardSidesTest, ArmingSwitchesToTheWantedSide) {
    sequence(1, 1);
    sideHilite = 0;
    std::vector<short> switched;
    hooks::Hooks<inspection::BoardCountHooks>::Scoped savedCounts;
    // The hook just records the side and does not touch the highlight, so the 1 expected below was
    // set by SwitchABAB.
    inspection::boardCountHooks().SwitchSide = [&](short side) { switched.push_back(side); };
    gSide = kSideA;
    inspection::ab::SwitchABAB();
    EXPECT_EQ(sideHilite, 1);
    EXPECT_EQ(switched, (std::vector<short>{kSideB}));
    inspection::ab::SwitchABAB();
    EXPECT_EQ(switched.size(), 1u) << "the side shown is already the one wanted";
}

// The side button's press with each key: whether it is taken, and the mode, wanted side and
// highlight it leaves.
TEST_F(BoardSidesTest, SideButtonKeys) {
    // A press that is not taken still stores the side shown as the wanted one: the control row on
    // side B turns 9 into 1, the plain press on side A turns it into 0.
    struct Case {
        const char* name;
        int key; // -1: none
        SInt32 mode;
        long side;
        short hilite;
        bool taken;
        SInt32 modeAfter;
        SInt32 wantedAfter;
        short hiliteAfter;
        int cautions;
    } cases[] = {
        {"option arms", kOptionKey, 0, kSideA, 0, true, 1, 0, 1, 1},
        {"option turns off", kOptionKey, 1, kSideA, 1, true, 0, 1, 0, 0},
        {"control continues from A", kControlKey, 1, kSideA, 0, true, 2, 9, 1, 0},
        {"control on side B", kControlKey, 1, kSideB, 0, false, 1, 1, 0, 0},
        {"plain press", -1, 1, kSideA, 1, false, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 9 is neither side, so a 9 afterwards means the wanted side was not written. That happens
        // when control continues from side A.
        sequence(c.mode, 9);
        gSide = c.side;
        sideHilite = c.hilite;
        presenter.messages.clear();
        if (c.key >= 0) input::inputState().keyPressed(c.key);

        EXPECT_EQ(boardview::ABABsequenceButton(), c.taken);

        input::inputState().allReleased();
        EXPECT_EQ(prefs::read<SInt32>(kPrefABAlternating), c.modeAfter);
        EXPECT_EQ(wanted(), c.wantedAfter);
        EXPECT_EQ(sideHilite, c.hiliteAfter);
        EXPECT_EQ(alerts("Start the A/B alternating sequence?"), c.cautions);
    }
    // With the A/B continuous check on, the button belongs to it.
    prefs::write<UInt32>(kPrefABContinuousFlags, 0x2);
    // Option was taken in mode 0 and in mode 1 above, so the refusal here comes from the
    // continuous check flag.
    input::inputState().keyPressed(kOptionKey);
    EXPECT_FALSE(boardview::ABABsequenceButton());
}

TEST_F(BoardSidesTest, StartUpAndNewPreferenceVersion) {
    std::vector<short> shown;
    boardview::viewHooks().SwitchSideMain = [&](short flag) { shown.push_back(flag); };
    // With the mode off, start-up resets the wanted side from 1 to 0 and shows no other side. With
    // the mode on, it lights the button and calls SwitchSideMain once.
    sequence(0, 1);
    boardview::StartUpABAB();
    EXPECT_EQ(wanted(), 0);
    EXPECT_TRUE(shown.empty());

    sequence(1, 1);
    boardview::StartUpABAB();
    EXPECT_EQ(sideHilite, 1);
    EXPECT_EQ(shown.size(), 1u);

    // All three values start away from their expected results: mode 2 goes to 0, the third value 5
    // to 0, and the wanted side 0 to 1 even though side A is shown.
    sequence(2, 0);
    prefs::write<SInt32>(kPrefABABThirdValue, 5);
    gSide = kSideA;
    hooks::Hooks<model::SettingsHooks>::get().initABABsequence();
    EXPECT_EQ(prefs::read<SInt32>(kPrefABAlternating), 0);
    EXPECT_EQ(wanted(), 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefABABThirdValue), 0);
}

} // namespace sides
} // namespace q7n::test
