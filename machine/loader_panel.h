// The loader panel's state that the machine events read and write: whether the conveyor's width
// may move, and whether the board is clinched.
#pragma once

#include "platform/base/mac_types.h"

// The loader width may be moved (the panel allows it).
extern Boolean gCanMoveWidth;

// The clinch state: 1 the board is clamped, 0 released.
void SetClinchStat(short on);
