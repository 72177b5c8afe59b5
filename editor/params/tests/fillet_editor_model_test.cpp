// The fillet editor's rules: the level text and its switch, the matrices' record fields, the
// sheet's clamps and steps and the red-rejection check box.
#include <gtest/gtest.h>

#include "editor/params/fillet_editor_model.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"

namespace q7n::params {
namespace {

TEST(FilletEditorModel, LevelTextIsClampedAndItsSwitchKeepsTheSign) {
    struct Typed {
        SInt32 typed;
        SInt16 level;
    } const typed[] = {{-5, 0}, {0, 0}, {1, 1}, {57, 57}, {100, 100}, {101, 100}, {4000, 100}};
    for (const Typed& t : typed) EXPECT_EQ(filletLevelFromText(t.typed), t.level) << t.typed;

    struct Switch {
        SInt16 word;
        bool on;
        // The sign of the word is the switch and its size is the level. Switching off a word that
        // is already off leaves -40 as it is, so repeating the call does no harm.
        SInt16 configDefault, after;
    } const switches[] = {
        {40, false, 9, -40},                      // off: the level is kept negated
        {-40, false, 9, -40}, {-40, true, 9, 40}, // on again: the level comes back
        {40, true, 9, 40},    {0, true, 9, 9},    // no level yet: the configuration's default
        {0, false, 9, 0},
    };
    for (const Switch& s : switches)
        EXPECT_EQ(filletLevelOnSwitch(s.word, s.on, s.configDefault), s.after) << s.word << " " << s.on;
}

TEST(FilletEditorModel, RedStepsStopAtTheirEnds) {
    struct Step {
        SInt32 from;
        int direction;
        // Each row holds the outcome of both steppers from one start: the level runs from -2 to 6
        // and the range from 0 to 12.
        SInt32 level, range;
    } const steps[] = {
        {5, +1, 6, 6},  {6, +1, 6, 7},   {-1, -1, -2, 0}, {-2, -1, -2, 0},
        {0, -1, -1, 0}, {11, +1, 6, 12}, {12, +1, 6, 12}, {1, -1, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        // Starts such as 11 lie outside the level's range and -1 outside the red range, so each
        // stepper is checked only for starts it can hold.
        if (s.from <= 6 && s.from >= -2) {
            EXPECT_EQ(stepRejectLevel(s.from, s.direction), s.level);
        }
        if (s.from >= 0) {
            EXPECT_EQ(stepRedRange(s.from, s.direction), s.range);
        }
    }
    // Stepping from the middle never leaves the ranges.
    SInt32 level = 0, range = 6;
    // Twenty steps are more than either range needs, so both values run into their end and must
    // stay there.
    for (int i = 0; i < 20; ++i) level = stepRejectLevel(level, +1), range = stepRedRange(range, +1);
    EXPECT_EQ(level, 6);
    EXPECT_EQ(range, 12);
    for (int i = 0; i < 20; ++i) level = stepRejectLevel(level, -1), range = stepRedRange(range, -1);
    EXPECT_EQ(level, -2);
    EXPECT_EQ(range, 0);

    // -1 passes through as a value of its own, but anything lower becomes 0, not -1; above 100 the
    // weight stops at 100.
    for (SInt32 v : {-50, -2, -1, 0, 30, 100, 101})
        EXPECT_EQ(clampFilletWeight(v), v < -1 ? 0 : v > 100 ? 100 : v);
}

class FilletEditorObject : public test::StoreTest {};

TEST_F(FilletEditorObject, MatricesKeepTheirRowsInTheRecord) {
    OBJ** o = newObj();
    (**o).flags = kFilletEditableFlags;
    EXPECT_TRUE(filletEditable(o));
    for (int row = 0; row < 3; ++row) {
        setGridRow(o, row);
        EXPECT_EQ(gridRowOf(o), row);
        setPeakChoiceRow(o, row);
        // The weight gets the opposite row, so mixed-up bytes show in rows 0 and 2. Both matrices
        // count backwards, choice = 3 - row, which makes the weight choice 3 - (2 - row) = 1 +
        // row.
        setWeightChoiceRow(o, 2 - row);
        EXPECT_EQ(peakChoiceOf(o), 3 - row);
        EXPECT_EQ(weightChoiceOf(o), 1 + row);
    }
    // After the last round, row 2, the peak choice is 1 and the weight choice 3, held in the high
    // byte.
    EXPECT_EQ(UInt16((**o).filterFlags), 0x0301); // peak choice in the low byte
    setBlurLevel(o, 5);
    // The level is stored times 16: 5 becomes 80.
    EXPECT_EQ((**o).filterParam68, 80);
    EXPECT_EQ(blurLevelOf(o), 5);

    (**o).flags = kObjFlagFilletFilter;
    // The fillet filter bit alone does not make an object editable.
    EXPECT_FALSE(filletEditable(o));
}

TEST_F(FilletEditorObject, RejectRedOffShowsOnlyWithTheFilletBitAndTheFireWireCamera) {
    OBJ** o = newObj();
    struct Case {
        UInt32 flags;
        bool fireWire;
        SInt32 switches;
        bool shown, enabled;
    } const cases[] = {
        {kFilletEditableFlags, true, 1, true, true},
        {kFilletEditableFlags, true, 0, true, false},
        {kFilletEditableFlags, false, 1, false, false},
        {kObjFlagWaveAnalyzer, true, 1, false, false},
    };
    for (const Case& c : cases) {
        (**o).flags = c.flags;
        (**o).flags204 = kObjFlags204RejectRedOff;
        // The fillet flags and the camera decide whether the box is shown; the switches word
        // decides only whether a shown box is enabled.
        const RejectRedOffBox box = rejectRedOffBox(o, c.switches, c.fireWire);
        EXPECT_EQ(box.shown, c.shown);
        EXPECT_EQ(box.enabled, c.enabled);
        if (box.shown) {
            EXPECT_EQ(box.state, 1);
        }
    }
    // Without an object the box must come back disabled, even though switch and camera would allow
    // it.
    EXPECT_FALSE(rejectRedOffBox(nullptr, 1, true).enabled);
}

} // namespace
} // namespace q7n::params
