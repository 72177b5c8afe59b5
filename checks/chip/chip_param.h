// The measurement of a chip in its object's image: the two electrodes found on intensity profiles,
// the body between them and the fillets beside them, filled into a chip record.
//
// The search tries a list of steps, each on the image of a lighting world of the object's camera
// field (1, 2 and 3, in the chip frame of GetTargetVimage): steps 0 to 4 scan a column profile for
// the two bright electrode bands, step 5 looks for the stored electrodes again with the special
// stamps' integral-image search. Dual lighting (gHasDOAL2 and gMMCBIs198_RGB) uses its own list.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// The last electrode search's column profile, for the editor's graph.
struct ChipSampling {
    SInt32 count; // 0: nothing to show; never more than the 2,048 values kept
    SInt32 height;
    float values[2048];
    float mean;
    float meanPlusSigma;
    OBJ** object;
};
extern ChipSampling sampleCopy;

namespace q7n::chip {
// The step lists, each ended by -1: with dual lighting, without it, and the fallback run.
inline constexpr short proc[] = {0, 1, 2, 3, -1};
inline constexpr short proc_FHD[] = {1, 0, 4, 2, 3, 5, -1};
inline constexpr short proc_5[] = {5, -1};
// Paint mode bits of the chip editor that steer the measurement's debug output.
enum : long {
    kChipPaintBody = 0x01,
    kChipPaintFillet = 0x02,
    kChipPaintElectrodes = 0x04,
    kChipPaintCentres = 0x08,
    kChipPaintSampling = 0x10,
};
} // namespace q7n::chip

// Measures the chip in the object's image (chip frame) into the record; 1 when a chip was found
// (0: regions 1 and 3 are zero). On return the image holds the search's working image.
short makeChipParam(OBJ** obj, vImage_Buffer* image, Chip* chip);

// Sets one region from a rectangle: rect, gravity (integer halves), size (height x width) and,
// when the rectangle has rows and columns, the integer mean red, green and blue over it (byte 0 of
// the colour kept).
void resampling_pole_param(ChipPart* region, const vImage_Buffer* image, Rect rect);
