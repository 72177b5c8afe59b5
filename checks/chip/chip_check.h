// The judgement of a chip object in the field just captured: found near its taught place, measured,
// and judged region by region (colour, size), then by its angle and its sideways shift.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/toolbox/quickdraw_types.h"

// True when the chip passes.
Boolean CheckChipParts(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);
// The chip angle of a record's results, degrees.
double thetaOfChipResult(const Chip* chip);
