// Where the up-down camera stands, kept below the camera layer because the stage's moves read it:
// a raised camera goes to its zero point before the stage carries it out of the area where it may
// stand raised, or when it stands at its calibration position. One writer: the up-down camera's
// moves (camera/up_down_cam.cpp); every other layer only reads these values.
#pragma once

#include "platform/base/mac_types.h"

// The current height in 0.01 mm above the side's standard height; 0 without an up-down camera.
extern SInt32 gMovePointZ_Block;
// Non-zero while the camera stands at its calibration position.
extern UInt8 gIsUpDownCamCalibrationPosition;
