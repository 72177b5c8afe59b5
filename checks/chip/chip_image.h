// The image operations under the chip measurement: an object's image cut out of a lighting world
// in the chip frame (the chip lying along the horizontal axis), brightness equalisation, the
// bright-band search, the fillet fill and the learning of a further body colour.
//
// Buffers are 32-bit ARGB (bytes alpha, red, green, blue) owned by the caller unless said
// otherwise. Dual lighting means both machine flags gHasDOAL2 and gMMCBIs198_RGB are set.
#pragma once

#include <cstddef>

#include "checks/chip/chip_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// A new copy of the object's rectangle in the lighting world of the kind, turned a quarter turn
// when taller than wide; false (data null) when the world does not exist. The caller frees data.
Boolean GetTargetVimage(OBJ** obj, short worldKind, vImage_Buffer* buffer);

// Moves the mean brightness to 128 (each channel shifted, at least 0, at most limit), stretches
// the contrast and, when power is not 0, applies that gamma.
void vImage_Equalization(vImage_Buffer* buffer, int limit, double power);

// Sets the rectangle's top and bottom to the bright band around the image's middle row within
// the rectangle's columns (mode non-zero: with dual lighting, blue counts as bright too). The top
// is the first row at or under the half level above the middle (0 when none), the bottom one past
// the first such row below it (the image height when none).
void PoleTopBottom(const vImage_Buffer* buffer, Rect* rect, int mode);

// Finds the solder fillets beside the two electrodes on the object's world 9 image and fills
// regions 0 (left) and 4 (right) of the record; a side without fillet gives an all-zero region.
// The buffer is only painted (magenta fillet pixels) in paint mode 0x02.
void fillet_fill(OBJ** obj, const Rect* pole1, const Rect* pole3, vImage_Buffer* buffer, Chip* chip);

// The fillet detection level the fillet tables were last built for (-9999 before the first
// build), how many times they were built, and table 1 or 2 (256 entries).
int lastFilletDetectLevel();
long filletTableBuilds();
const UInt8* filletGammaTable(int which);

// For a chip object and a non-null picture: measures the chip on world 1 and appends its body
// colour to the further body colours. True when the colour was added or world 1 does not exist.
Boolean makeBodyRGB(OBJ** obj, const void* picture);

// The illumination normalisation of the editor's debug image, on the red channel: gamma 0.2,
// difference of Gaussians (sigma 1 and 2), two contrast equalisations and a tanh squash, written
// back as grey. False, the image unchanged, when memory is refused.
Boolean PreprocessingSequence(vImage_Buffer* buffer);
// A new array (width x height, row after row) of the red bytes; null when refused. Free with free.
double* vImageDataToDouble(const vImage_Buffer* buffer);
// Divides every value by (mean of min(|v|, tau)^0.1)^10.
void PS_Equalisation(double* values, std::size_t count, double tau);

// One labelled blob of the fillet search.
struct ChipLabelRecord {
    long count;      // pixels
    Rect rect;       // bounding rectangle
    UInt16 label;    // label number, from 1
    short medianRow; // first row (from the top) at which half the pixels are reached
    short medianCol; // first column (from the left) at which half the pixels are reached
    short flag;      // side: 0 left, 1 right of the image's middle
    UInt8 color[4];  // 0, mean red, green, blue
};
// Largest pixel count first.
void LabelingSort_count(ChipLabelRecord* records, int count);
// Smallest flag first.
void LabelingSort_flag(ChipLabelRecord* records, int count);
