// The loader panel's state and operations that the machine events and the loader channel use:
// whether the conveyor's width may move, the clinch state, the loader's stop and the automatic
// board eject.
#pragma once

#include "platform/base/mac_types.h"

// The loader width may be moved (the panel allows it).
extern Boolean gCanMoveWidth;

// The clinch state: 1 the board is clamped, 0 released.
void SetClinchStat(short on);
// Stops the loader ("LC") and switches the panel's loader button off.
void StopLoader();
// The loader asked to eject the board ("EJ").
void doPCBEjectAuto();
