// The measurement of a chip in its object's image: the two electrodes found on intensity profiles,
// the body between them and the fillets beside them, filled into a chip record.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/toolbox/vimage_buffer.h"

// The last electrode search's column profile, for the editor's graph.
struct ChipSampling {
    SInt32 count; // 0: nothing to show
    SInt32 height;
    float values[2048];
    float mean;
    float meanPlusSigma;
    OBJ** object;
};
extern ChipSampling sampleCopy;

// Measures the chip in the object's image (chip frame) into the record; 1 when a chip was found.
short makeChipParam(OBJ** obj, vImage_Buffer* image, Chip* chip);
