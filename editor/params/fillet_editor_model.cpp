// The fillet editor's record rules.
#include "editor/params/fillet_editor_model.h"

#include <cstdlib>

namespace q7n::params {

namespace {

UInt16 flagWord(OBJ** o) {
    return UInt16((**o).filterFlags);
}

void setFlagByte(OBJ** o, int shift, UInt8 value) {
    // Only the byte at shift is replaced: 0x0102 with shift 8 and value 3 becomes 0x0302.
    const UInt16 w = UInt16((flagWord(o) & ~(0xFF << shift)) | (value << shift));
    (**o).filterFlags = SInt16(w);
}

UInt8 byteOfRow(int row) {
    // Rows 0, 1, 2 become bytes 3, 2, 1, so a byte of 0, as applyFilletOK leaves when it drops the
    // fillet, matches none of the three rows.
    return UInt8(3 - row);
}

} // namespace

bool filletEditable(OBJ** o) {
    return o && *o && ((**o).flags & kFilletEditableFlags) == kFilletEditableFlags;
}

SInt16 filletLevelFromText(SInt32 typed) {
    return SInt16(typed > 100 ? 100 : typed <= 0 ? 0 : typed);
}

// The sign of the word is the switch and its magnitude the level: 40 turned off is kept as -40 and
// comes back as 40. A word already negative stays as it is, so turning off twice does not turn the
// level on again.
SInt16 filletLevelOnSwitch(SInt16 word, bool on, SInt16 configDefault) {
    if (on) {
        const SInt16 level = SInt16(std::abs(word));
        return level != 0 ? level : configDefault;
    }
    return word > 0 ? SInt16(-word) : word;
}

int gridRowOf(OBJ** o) {
    // The flag decides first; a grid bit left in the word counts for nothing while the flag is
    // off.
    if (!((**o).flags & kObjFlagGridType)) return 0;
    return (UInt16((**o).defaultParam) & kObjDefaultParamGridBit) ? 2 : 1;
}

void setGridRow(OBJ** o, int row) {
    if (row == 0)
        (**o).flags &= ~kObjFlagGridType;
    else
        (**o).flags |= kObjFlagGridType;
    UInt16 w = UInt16((**o).defaultParam);
    // The other 15 bits of the word are kept, and rows 0 and 1 both clear the grid bit.
    w = row == 2 ? UInt16(w | kObjDefaultParamGridBit) : UInt16(w & ~kObjDefaultParamGridBit);
    (**o).defaultParam = SInt16(w);
}

UInt8 peakChoiceOf(OBJ** o) {
    return UInt8(flagWord(o) & 0xFF);
}

UInt8 weightChoiceOf(OBJ** o) {
    return UInt8(flagWord(o) >> 8);
}

void setPeakChoiceRow(OBJ** o, int row) {
    setFlagByte(o, 0, byteOfRow(row));
}

void setWeightChoiceRow(OBJ** o, int row) {
    setFlagByte(o, 8, byteOfRow(row));
}

int blurLevelOf(OBJ** o) {
    // The low four bits drop out of the reading, and setBlurLevel writes them as zero.
    return (**o).filterParam68 >> 4;
}

void setBlurLevel(OBJ** o, int level) {
    (**o).filterParam68 = SInt16(level * 16);
}

SInt32 clampFilletWeight(SInt32 typed) {
    // -1 passes through unchanged, while -2 becomes 0.
    return typed < -1 ? 0 : typed > 100 ? 100 : typed;
}

SInt32 stepRejectLevel(SInt32 level, int direction) {
    if (direction > 0 && level <= kRejectLevelHighest - 1) return level + 1;
    if (direction < 0 && level >= kRejectLevelLowest + 1) return level - 1;
    return level;
}

SInt32 stepRedRange(SInt32 range, int direction) {
    if (direction < 0 && range > kRedRangeLowest) return range - 1;
    if (direction > 0 && range <= kRedRangeHighest - 1) return range + 1;
    return range;
}

SInt32 withBit(SInt32 word, int bit, bool on) {
    // The mask is unsigned so that bit 31 can be switched as well; bit must lie in 0 to 31.
    const UInt32 mask = UInt32(1) << bit;
    return SInt32(on ? (UInt32(word) | mask) : (UInt32(word) & ~mask));
}

RejectRedOffBox rejectRedOffBox(OBJ** o, SInt32 rejectSwitches, bool fireWireCamera) {
    RejectRedOffBox box;
    if (!o || !*o) {
        box.shown = true; // shown, but nothing to switch
        return box;
    }
    if (!((**o).flags & kObjFlagFilletFilter) || !fireWireCamera) return box;
    box.shown = true;
    box.state = ((**o).flags204 & kObjFlags204RejectRedOff) ? 1 : 0;
    // The object's own state still shows when the reject switches are all zero; the box just
    // cannot be clicked.
    box.enabled = rejectSwitches != 0;
    return box;
}

void applyFilletOK(OBJ** o, bool levelOn, SInt32 levelText, bool dropFillet) {
    // With the switch off the level word is not touched, so a level stored negated survives OK.
    if (levelOn) (**o).kindWord44 = filletLevelFromText(levelText);
    // Dropping clears the analyser flag, after which filletEditable refuses the object, and zeroes
    // the peak and weighting choices together. The fillet filter flag itself stays.
    if (dropFillet) {
        (**o).flags &= ~kObjFlagWaveAnalyzer;
        (**o).filterFlags = 0;
    } else {
        (**o).flags |= kObjFlagWaveAnalyzer;
    }
    (**o).changeBits = SInt16((**o).changeBits | kObjEditFiltered);
}

} // namespace q7n::params
