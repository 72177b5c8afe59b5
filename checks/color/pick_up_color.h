// The red-scale colour pick: keeps only the colour that clearly dominates a pixel (the side-lamp
// colour of the fillets, or a chosen channel) and blackens the rest, in place on a 16- or 32-bit
// world. Thresholds come from one row of the red-scale table, selected by the gain step.
//
// The table is built once, on the first pick (or the first row asked for), and never freed; the
// pick runs on the main thread only, so the row pointer needs no lock.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Rows of gain steps -16 .. +16; entry j of step k is the low byte of trunc(j × (1 + 0.1k) + 0.5).
inline constexpr int kRedScaleSteps = 33;
inline constexpr int kRedScaleLevels = 32;
extern SInt8 gRedScaleTable[kRedScaleSteps][kRedScaleLevels];
// The row last selected by the pick; null until the table is built.
extern SInt8* gRedScaleTablePtr;
// The white cut W in 5-bit units (16); calibration raises it to 31 for one pick.
extern SInt16 gWhiteCutLevelBase;

// Builds the table; does nothing once the row pointer is set.
void initRedScaleTable();
// Row of gain step k (-16 .. 16), building the table if needed; the row pointer is left as it is.
// Null for a step outside the table.
SInt8* GetgRedScaleTablePtr(short k);

// Colour pick of rect in place. Mode: 0 red, 1 blue, 2 green, 3 any dominant channel. k is the gain
// step (-15 .. 16). toGray non-zero writes the picked level as gray. A negative mode or a step
// outside -15 .. 16 leaves the world as it is; otherwise the row of k becomes the selected row.
void PickUpColorEffect(GWorldPtr world, Rect rect, SInt16 mode, SInt16 k, SInt16 toGray);
// The pixel loop of the pick with the thresholds of row (the fourth argument is not used). Modes
// other than 0 .. 3 and depths other than 16 and 32 leave the pixels alone; the rectangle is
// clipped to the world.
void PickUpColorEffectCPU(GWorldPtr world, Rect rect, SInt16 mode, SInt16 unused, SInt16 toGray,
                          const SInt8* row);
