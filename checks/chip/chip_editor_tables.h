// The arithmetic of the chip editor's limit table and configuration panel, kept free of any
// toolkit: how a measured region is shown against the stored one (colour and size differences and
// whether they fail), the chip angle and shift shown under the table, the left/right partner of a
// row, the rounding of a typed fillet detection level, and the fillet preview (the strips beside
// the electrodes tone-mapped as a detection level treats them).
//
// Records are in the chip frame of GetTargetVimage; buffers are 32-bit ARGB (alpha, red, green,
// blue) owned by the caller.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// The row whose limits follow a region's when left and right change together: 4 - region for the
// fillets and electrodes, -1 for the body (and anything outside 0..4).
int chipMirrorPartner(int region);

// How one measured region compares with the stored one, as the limit table shows it.
struct ChipRegionShown {
    float colorDiff = 0;
    bool colorNG = false;
    float sizeDiff = 0; // 1 - the size ratio
    bool sizeNG = false;
    short bodyEntry = -1; // the further body colour that decided the body's colour, -1 none
};

// Region of working (the measured record) against stored (a copy of the object's record, whose
// body result the body comparison overwrites), with the row's colour limit and its shown size
// deviation. A region the measurement did not find (empty rectangle) fails both.
ChipRegionShown chipRegionAgainstStored(const Chip& working, Chip& stored, OBJ** obj, int region,
                                        float colorLimit, float shownSizeLimit);

// The chip angle of a measured record in degrees: the electrodes' centre line, folded into
// (-90, 90) by the remainder of 90.
float chipEditorAngle(const Chip& working);
// A limit of 0 never fails; otherwise the angle fails beyond the limit in degrees.
bool chipEditorAngleFails(float angle, int limit);
// A limit of 0 never fails; otherwise the shift (a fraction) fails when its whole percent exceeds
// the limit.
bool chipEditorShiftFails(float shift, int limit);

// A typed fillet detection level taken to the nearest whole level, halves away from zero.
int chipFilletLevelOf(double typed);

// The preview's two tone tables for a level: table 1 raises by the exponent 1 / (1 + level/100),
// table 2 by 1 / (1 - level/100); both are the identity at level 0.
struct ChipFilletToneTables {
    UInt8 t1[256];
    UInt8 t2[256];
};
ChipFilletToneTables chipFilletToneTables(int level);

// The columns the preview treats as fillet strips: pixels left of leftEnd and from rightStart on.
// Both electrodes found: leftEnd = the left electrode's left + 1 (at most width), rightStart = the
// right electrode's right - 1 (at least 0); otherwise the whole image is the left strip.
struct ChipFilletStrips {
    int leftEnd = 0;
    int rightStart = 0;
    bool joined = false; // the columns between come from the ordinary image
};
ChipFilletStrips chipFilletStrips(const Chip& working, int width);

// The fillet preview in place on the fillet image: the columns between the strips replaced by the
// ordinary image's pixels (where it has them), the strips tone-mapped for the level (red by table 1,
// green and blue by table 2; with dual lighting red and green by table 2, blue by table 1).
void chipFilletPreview(vImage_Buffer* fillet, const vImage_Buffer* ordinary, const Chip& working, int level,
                       bool dualLighting);

} // namespace q7n::chip
