// The controller board's variant flags. The controller identification sets them from the board's
// answers; every part that sends commands reads them, since command forms differ by board.
#pragma once

#include "files/program_file.h" // gIsDoubleSideModel: both board sides are inspected
#include "platform/base/mac_types.h"

// Controller type last identified: -1 no controller (moves are simulated), 0 not identified,
// 1 SDX board, 2 MMCB board, 3 SDX board of the in-line machine; above 3 nothing may be sent.
extern long gContType;

extern SInt32 gMMCBIs198;     // MMCB-198 board
extern SInt32 gMMCBIs198_RGB; // RGB side lighting outputs
extern SInt32 gMMCBIsCLdeLED; // CL board with LED control
extern SInt32 gMMCBIsMQ7NF;   // MQ7NF desktop board
extern SInt32 gMMCBIsP2;      // P2 board
extern SInt32 gHasMMCB_WPWM;  // the board takes the "WPWM" level command instead of "PWM"
extern SInt32 gIsLowCostModel;
extern SInt32 gMachineFlags;         // 0x10 eject, 0x40 door
extern SInt32 gMMCBIsTHT;            // THT machine board
extern SInt32 gMMCBIsXYAxisReversal; // the board's X and Y are the system's Y and X
// The board drives the axes in micro-steps; its error reports then carry the axis number.
extern SInt32 gIsMicroStepMMCB;

// A desktop eject move runs on the desktop board (the eject sets it for the move's duration); the
// stop key is then not a stop.
extern Boolean gFDesktopEject;
