// The fillet editor's rules without its window: which objects it takes, where each of its controls
// keeps its value in the object record and in the preference record, and the clamps and steps of
// its texts and buttons.
//
// The peak and weighting choices are the two bytes of the filter-flag word at +74 (the peak choice
// at the word's own offset, the weighting choice above it); each of their three-row matrices shows
// row 3 - byte.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::params {

// Flag bits (+50) of an object the fillet editor takes: the wave analyser and its fillet filter.
constexpr UInt32 kFilletEditableFlags = kObjFlagWaveAnalyzer | kObjFlagFilletFilter;
// +204: red rejection switched off for this object.
constexpr UInt16 kObjFlags204RejectRedOff = 0x200;
// +66: the grid row's second bit.
constexpr UInt16 kObjDefaultParamGridBit = 0x8000;

constexpr SInt32 kRejectLevelHighest = 6, kRejectLevelLowest = -2;
constexpr SInt32 kRedRangeHighest = 12, kRedRangeLowest = 0;

bool filletEditable(OBJ** obj);

// The level (word +44): text 3 clamped to 0..100; turning its switch on restores the stored level
// (the configuration's default when it is 0), turning it off keeps the level negated.
SInt16 filletLevelFromText(SInt32 typed);
SInt16 filletLevelOnSwitch(SInt16 word, bool on, SInt16 configDefault);

// Matrix 7: row 0 plain, 1 grid type, 2 grid type with the second bit of +66.
int gridRowOf(OBJ** obj);
void setGridRow(OBJ** obj, int row);
// Matrices 17 (peak choice) and 21 (weighting choice).
UInt8 peakChoiceOf(OBJ** obj);
UInt8 weightChoiceOf(OBJ** obj);
void setPeakChoiceRow(OBJ** obj, int row);
void setWeightChoiceRow(OBJ** obj, int row);
// The blur slider's level, kept times 16 in +68.
int blurLevelOf(OBJ** obj);
void setBlurLevel(OBJ** obj, int level);

// The sheet: a weighting percentage typed (below -1 gives 0, above 100 gives 100); the red level
// stepped up while it is 5 or less and down while it is -1 or more; the red range down while above
// 0 and up while 11 or less; one bit of a switch word.
SInt32 clampFilletWeight(SInt32 typed);
SInt32 stepRejectLevel(SInt32 level, int direction);
SInt32 stepRedRange(SInt32 range, int direction);
SInt32 withBit(SInt32 word, int bit, bool on);

// Check box 27 (red rejection off for the object).
struct RejectRedOffBox {
    bool shown = false, enabled = false;
    int state = 0;
};
RejectRedOffBox rejectRedOffBox(OBJ** obj, SInt32 rejectSwitches, bool fireWireCamera);

// OK with an object: the level taken when its switch is on, the fillet check kept or dropped
// (check box 25), the object marked as filtered.
void applyFilletOK(OBJ** obj, bool levelOn, SInt32 levelText, bool dropFillet);

} // namespace q7n::params
