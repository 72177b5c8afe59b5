// Teaching a chip object as the chip editor teaches it, without its window: the limits a new
// object starts from, the opening's picture search and learn on the sample image, the write-back
// of the values the editor shows (param2Obj) and what OK applies to the object itself. The chip
// editor runs these steps for its object; the demo boards and the tests teach with the same ones,
// so an object taught either way holds the same bytes.
//
// The sample image is the lighting world kChipSampleWorld of the object's field: the caller (or
// chipSampleLighting) has it captured before the learn.
#pragma once

#include <functional>

#include "checks/chip/chip_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// The limits a chip object gets with its first record.
inline constexpr SInt16 kNewChipAngleLimit = 6;  // degrees
inline constexpr SInt16 kNewChipShiftLimit = 33; // percent
// The lighting world the editor learns on and shows.
inline constexpr short kChipSampleWorld = 1;
// The score the opening's picture search must pass for its move to count.
inline constexpr long kChipEditorScore = 30;

// A stored least size ratio shown as the allowed deviation, and back (1 - x both ways).
inline float chipReverseSizeLimit(float x) {
    return 1.0f - x;
}

// The values the editor shows for one region and writes back: the enables, the colour limit as
// stored and the size limit as the allowed deviation.
struct ChipRegionValues {
    int colorEnable = 0;
    int sizeEnable = 0;
    float colorLimit = 0;
    float sizeLimit = 0;
};

// What the editor shows and an operator edits before OK: the five regions in region order, the
// angle limit (degrees), the shift limit (percent) and the 3D-inspection flag. regionCount is how
// many rows the editor has; windowValues is false while it has no window dictionary, and then the
// object's limits and flag are left alone.
struct ChipEditorValues {
    ChipRegionValues regions[5];
    int regionCount = 5;
    bool windowValues = true;
    int chipAngleLimit = 0;
    int chipDiffLimit = 0;
    int do3DInspection = 0;
};

// The sample world switched on with a fresh capture, then `steps` live-view steps: the picture the
// learn reads shows the object now.
void chipSampleLighting(int steps);

// The opening's working record: a copy of the object's record, or the defaults of a new record
// with the new object's angle and shift limits written into the object. True when the object had
// a record.
bool setUpChipParam(OBJ** obj, Chip* working);
// The values shown for the object and its working record.
ChipEditorValues chipEditorValuesOf(OBJ** obj, const Chip& working);

// The opening's picture search on the sample world: a move found with a score above
// kChipEditorScore is stored as the object's found offset, as the chip check stores it.
void findChipPictureAtOpening(OBJ** obj);

// How the opening's learn ended.
enum class ChipLearn {
    kNewRecord, // learned; the object had no record and now holds the learned one
    kRelearned, // learned; the object's own record is kept (the editor shows the regions found)
    kNoChip,    // nothing found: the object is NG 115 and gets no record
};
// The opening's learn on the sample image (changed by the measurement into its working image):
// the working record is measured from zero.
ChipLearn learnChipAtOpening(OBJ** obj, vImage_Buffer* image, Chip* working);
// After a learn: a chip whose height cannot be measured has its 3D-inspection flag cleared. True
// when 3D stays available.
bool chip3DAvailableAfterLearn(OBJ** obj, const Chip& working);

// The shown values into the object (param2Obj): an object with a record takes the region limits
// and enables where they differ, one without takes the working record as its new record; then the
// angle and shift limits and the 3D flag where they differ. True when anything changed.
bool chipParam2Obj(OBJ** obj, const ChipEditorValues& values, const Chip& working);

// OK on the edited object itself: kind CHIP, the values written back, its modification day.
void applyChipOK(OBJ** obj, const ChipEditorValues& values, const Chip& working);

// A chip object taught as opening the editor on it and pressing OK does: the sample lighting, the
// working record, the picture search, the learn, the shown values with the operator's edits (none
// when edits is empty) and OK. False when no chip was found: the object is then a chip, NG 115,
// closed without a record (one it had before is kept and takes the shown values).
bool teachChipObj(OBJ** obj, const std::function<void(ChipEditorValues&)>& edits = {});

} // namespace q7n::chip
