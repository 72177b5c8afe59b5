// The marking pen's lift-up stroke panel without its window: the stroke written to the marking
// unit (simulated) only when it changed, the block menu built from the current side's objects,
// and the marking object's block kept until OK.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/extra_axis_unit.h"
#include "machine/pen_lift_up_stroke.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "sim/extra_axis_sim.h"

namespace q7n::test {
namespace {

using namespace q7n::machine;

// A side of objects: (kind, block number) in list order; the marking object last.
struct LiftUpBoard {
    OBJ** head = nullptr;
    OBJ** marking = nullptr;
    // Builds the list in the given order and makes it the current side, from which the panel takes
    // its block menu.
    LiftUpBoard(std::initializer_list<std::pair<SInt16, SInt16>> objects, SInt16 markingBlock) {
        for (const auto& [kind, block] : objects) {
            OBJ** o = newObj(&head);
            (**o).kind = kind;
            (**o).blockNo = block;
        }
        // Block number 7 occurs nowhere else in these tests, so a check can tell whether opening
        // the panel kept it or cleared it. The block chosen for marking is a separate field,
        // kObjNgMarkLink.
        marking = newObj(&head);
        (**marking).kind = kKindMKNG;
        (**marking).blockNo = 7;
        obj::set<SInt16>(marking, kObjNgMarkLink, markingBlock);
        setHeadObj(head);
    }
    ~LiftUpBoard() {
        // The global head is reset before the list is cleared, so it does not go on referring to
        // these objects.
        setHeadObj(nullptr);
        clearObj(head);
    }
};

// The panel object outlives Open_SetMarkPenLiftUpStroke, which lets a test inspect it after the
// call. It is a global and so has to be disposed of after each test.
class PenLiftUpTest : public ::testing::Test {
protected:
    void TearDown() override { disposeSetMarkPenLiftUpStroke(); }
    // Stands in for the operator: the panel's run ends at once with the given code.
    void answer(int code) {
        hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [code] { return code; };
    }
    hooks::Hooks<PenLiftUpHooks>::Scoped scoped;
};

TEST_F(PenLiftUpTest, BlockMenuHasOneItemPerRunOfTheSameBlock) {
    // Kinds above 31 and objects without a block do not count.
    LiftUpBoard board({{1, 1}, {3, 1}, {5, 0}, {40, 9}, {2, 2}, {1, 1}}, 2);
    answer(kLiftUpCancel);
    EXPECT_FALSE(Open_SetMarkPenLiftUpStroke(board.marking));
    SetMarkPenLiftUpStroke& panel = *gSetMarkPenLiftUpStroke;
    // Block numbers in list order are 1, 1, none, 9 on kind 40, 2, 1. The skipped objects leave
    // the runs 1, 2, 1 behind "Non", so block 1 appears twice because block 2 lies between.
    EXPECT_EQ(panel.blockMenu, (std::vector<std::string>{"Non", "1", "2", "1"}));
    // Counted from 0 with "Non" first, the stored block 2 is item 2.
    EXPECT_EQ(panel.markedItem, 2);
    EXPECT_TRUE(panel.fullHeight);
    EXPECT_EQ(panel.strokeText, "0.0") << "no marking unit: 0";
    EXPECT_EQ(obj::get<SInt16>(board.marking, kObjNgMarkLink), 2);
    EXPECT_EQ((**board.marking).blockNo, 7) << "a board with blocks keeps the object's block number";

    // OK stores the chosen block; Cancel after a choice keeps the stored one.
    hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] {
        // The choice is made while the panel runs, before its result is returned; only then does
        // OK or Cancel decide whether it is stored.
        gSetMarkPenLiftUpStroke->blockSelectAction("1");
        return int(kLiftUpOK);
    };
    EXPECT_TRUE(Open_SetMarkPenLiftUpStroke(board.marking));
    EXPECT_EQ(obj::get<SInt16>(board.marking, kObjNgMarkLink), 1);
    hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] {
        gSetMarkPenLiftUpStroke->blockSelectAction("Non");
        return int(kLiftUpCancel);
    };
    EXPECT_FALSE(Open_SetMarkPenLiftUpStroke(board.marking));
    // The stored 1 comes from the OK before; choosing "Non" and cancelling did not touch it.
    EXPECT_EQ(obj::get<SInt16>(board.marking, kObjNgMarkLink), 1);
    answer(kLiftUpOK);
    hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] {
        gSetMarkPenLiftUpStroke->blockSelectAction("Non");
        return int(kLiftUpOK);
    };
    EXPECT_TRUE(Open_SetMarkPenLiftUpStroke(board.marking));
    // "Non" is stored as block 0.
    EXPECT_EQ(obj::get<SInt16>(board.marking, kObjNgMarkLink), 0);
}

// With no block on the side there is no menu, and the panel is not shown at full height. The
// object's own block number goes from 7 to 0 on opening, whatever the answer.
TEST_F(PenLiftUpTest, MarkingObjectWithoutBlocksLosesItsBlockNumberAtOpening) {
    LiftUpBoard board({{1, 0}, {2, 0}}, 3);
    answer(kLiftUpCancel);
    EXPECT_FALSE(Open_SetMarkPenLiftUpStroke(board.marking));
    EXPECT_TRUE(gSetMarkPenLiftUpStroke->blockMenu.empty());
    EXPECT_FALSE(gSetMarkPenLiftUpStroke->fullHeight);
    EXPECT_EQ((**board.marking).blockNo, 0) << "even though the panel was cancelled";
    EXPECT_EQ(obj::get<SInt16>(board.marking, kObjNgMarkLink), 3) << "the marking block changes only on OK";
}

TEST_F(PenLiftUpTest, OtherObjectsShowTheStrokeOnlyAndKeepTheirOwnSettings) {
    LiftUpBoard board({{1, 1}, {2, 2}}, 0);
    // The head is the first object of the list, kind 1 in block 1, and so not the marking object.
    OBJ** plain = board.head;
    // A marker value: OK on an ordinary object must leave its settings alone, although the side
    // has blocks to choose from.
    obj::set<SInt16>(plain, kObjFilterFlags, 0x1234);
    answer(kLiftUpOK);
    EXPECT_TRUE(Open_SetMarkPenLiftUpStroke(plain));
    EXPECT_FALSE(gSetMarkPenLiftUpStroke->fullHeight);
    EXPECT_TRUE(gSetMarkPenLiftUpStroke->blockMenu.empty());
    EXPECT_EQ(obj::get<SInt16>(plain, kObjFilterFlags), 0x1234);
    EXPECT_EQ((**plain).blockNo, 1);
    EXPECT_EQ(gSetMarkPenLiftUpStroke->myAction(kLiftUpStroke), 0);
    EXPECT_EQ(gSetMarkPenLiftUpStroke->myAction(kLiftUpBlock), 0);
}

// Adds a simulated marking unit on axis 2 to the simulated board, so that the stroke can be read
// from it and written back.
class PenLiftUpUnitTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // The axis table is state shared between tests. It is reset before the axis is added and
        // again at the end, so no test meets an axis from another.
        machine::resetExtraAxesForTest();
        start("MMCB");
        // Needs the board, so it comes after start.
        unit = std::make_unique<sim::SimExtraAxisUnit>(*board);
        unit->configureAxis(2, kExtraAxisKindMarking);
        // The displayed stroke is the difference of these two in tenths: (300 - 150) / 10 = 15,
        // shown as "1.5".
        unit->setParameter(2, kAxisParamStroke, 300);
        unit->setParameter(2, kAxisParamZeroPoint, 150);
        ePI04M_AddAxis(kExtraAxisKindMarking, 2);
    }
    void TearDown() override {
        disposeSetMarkPenLiftUpStroke();
        machine::resetExtraAxesForTest();
        // The unit was built on the board, so it goes before the base class takes the board down.
        unit.reset();
        SimulatedBoardTest::TearDown();
    }
    // The parameter writes the unit received ("EX a 99 index value").
    std::size_t parameterWrites() const {
        // The pattern must match the whole command, so other traffic with the unit is not counted.
        // It is static to be compiled once.
        static const std::regex write(R"(EX \d+ 99 \d+ -?\d+)");
        std::size_t n = 0;
        for (const std::string& c : unit->commands())
            if (std::regex_match(c, write)) ++n;
        return n;
    }
    std::unique_ptr<sim::SimExtraAxisUnit> unit;
    hooks::Hooks<PenLiftUpHooks>::Scoped scoped;
};

TEST_F(PenLiftUpUnitTest, StrokeIsWrittenOnlyWhenItChanged) {
    LiftUpBoard side({{1, 1}}, 1);
    hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] { return int(kLiftUpOK); };
    // Forgets the commands sent so far, so that the count covers this opening of the panel alone.
    unit->clearCommands();
    EXPECT_TRUE(Open_SetMarkPenLiftUpStroke(side.marking));
    EXPECT_EQ(gSetMarkPenLiftUpStroke->value, 15);
    EXPECT_EQ(gSetMarkPenLiftUpStroke->strokeText, "1.5");
    EXPECT_EQ(parameterWrites(), 0u) << "reopened unchanged: nothing written";

    // A new stroke typed: written once; text that is not a number reads as 0.
    struct Typed {
        const char* text;
        int zeroPoint;
    };
    // The typed stroke is written back as a zero point: 300 - 220 = 80 for "2.2". "abc" reads as 0
    // and gives 300, which differs from the 80 just stored and is therefore written as well.
    for (const Typed& t : {Typed{"2.2", 80}, Typed{"abc", 300}}) {
        // Static, so that the hook below can use it without a capture.
        static std::string typed;
        typed = t.text;
        hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] {
            // Replaces the text while the panel runs, as typing would; it is evaluated after OK.
            gSetMarkPenLiftUpStroke->strokeText = typed;
            return int(kLiftUpOK);
        };
        unit->clearCommands();
        EXPECT_TRUE(Open_SetMarkPenLiftUpStroke(side.marking));
        EXPECT_EQ(parameterWrites(), 1u) << t.text;
        EXPECT_EQ(unit->parameter(2, kAxisParamZeroPoint), t.zeroPoint) << t.text;
    }
    // Cancel writes nothing whatever was typed.
    hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] {
        gSetMarkPenLiftUpStroke->strokeText = "9.9";
        return int(kLiftUpCancel);
    };
    unit->clearCommands();
    // "9.9" differs from the stored stroke, so the absence of a write is due to Cancel and not to
    // an unchanged value.
    EXPECT_FALSE(Open_SetMarkPenLiftUpStroke(side.marking));
    EXPECT_EQ(parameterWrites(), 0u);
}

} // namespace
} // namespace q7n::test
