// The rules of the chip editor's false-call modify menu: which corrections a judged chip offers,
// in the menu's order, with their bit-flag tags, and the arithmetic of the corrections that change
// numbers (the reference-colour blend and the angle limit). No toolkit: the editor builds its
// pop-up from these and applies them.
#pragma once

#include <vector>

#include "checks/chip/chip_record.h"
#include "platform/base/mac_types.h"

namespace q7n::chip {

// Tags of the modify items; several may be combined (the all-update item stands for every one).
enum : SInt32 {
    kChipModifyAuto = 0,
    kChipModifyAddBodyColor = 1,
    kChipModifyAreaLimit = 2,
    kChipModifyAngleLimit = 4,
    kChipModifyShiftLimit = 8,
    kChipModifyRefColorLeftFillet = 16,
    kChipModifyRefColorLeftPole = 32,
    kChipModifyRefColorRightPole = 64,
    kChipModifyRefColorRightFillet = 128,
    kChipModifyHeightLimit = SInt32(1) << 27,
    kChipModifyReferenceHeight = SInt32(1) << 28,
    kChipModifyCoplanarity = SInt32(1) << 29,
    kChipModifySizeChange = SInt32(1) << 30,
    kChipModifyAllUpdate = SInt32(UInt32(1) << 31),
};

// The regions whose reference colour the aid item blends, and the tag bit of each.
struct ChipRefColorAid {
    int region;
    SInt32 tag;
};
inline constexpr ChipRefColorAid kChipRefColorAids[4] = {
    {kChipLeftFillet, kChipModifyRefColorLeftFillet},
    {kChipLeftElectrode, kChipModifyRefColorLeftPole},
    {kChipRightElectrode, kChipModifyRefColorRightPole},
    {kChipRightFillet, kChipModifyRefColorRightFillet},
};

// One offered correction: the key of its localised title and its tag.
struct ChipModifyChoice {
    const char* key;
    SInt32 tag;
};

// The corrections the object's last judgement offers, in menu order (the auto and all-update items
// are the menu's own). angleResult and shiftResult are the object's failing angle and shift (0 when
// they passed); sizeChange is the object's request for a size change.
std::vector<ChipModifyChoice> chipModifyChoices(const Chip& judged, SInt16 angleResult, SInt16 shiftResult,
                                                bool sizeChange);

// A stored reference-colour component moved a fifth of the way to the measured one:
// rint(0.8 stored + 0.2 measured), as a byte.
UInt8 blendRefColor(UInt8 stored, UInt8 measured);

// The angle limit that lets a measured chip angle (degrees) pass: its absolute value taken to the
// smallest whole number of degrees not below it.
SInt16 chipAngleLimitFor(double theta);

} // namespace q7n::chip
