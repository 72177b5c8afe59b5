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
extern SInt32 gMachineFlags; // 0x10 eject, 0x40 door

// Further variants read from the MMCB board's configuration words at identification; all are
// cleared before the words are applied.
extern SInt32 gMMCBIsTHT;             // THT machine
extern SInt32 gMMCBIsXYAxisReversal;  // the stage's X and Y axes are swapped
extern SInt32 gMMCBIsXAxisReversal;   // the X axis runs reversed
extern SInt32 gMMCBIsLinearMotor;     // linear-motor stage
extern SInt32 gMMCBHasPCBCheckSensor; // a sensor reports a board on the stage
extern SInt32 gHasUSB3Repeater;
extern SInt32 gIsOstrimDesktop;       // the customer's desktop variant (no in-line loader)
extern SInt32 gNoWaitForFastInline;   // no waiting for the fast in-line loader
extern SInt32 gTurnOffWLED;           // the white LED is off during an origin return
extern SInt32 gDontOriginSlow;        // no slow origin pass
extern SInt32 gIsCameraReversing;     // the camera image is reversed
extern SInt32 gBarcodeReceivedSignal; // the loader is told when a barcode was read
extern SInt32 gHasBarcodeReader;      // a barcode reader sits on the in-line loader
extern SInt32 gHasNewMarkingUint;     // the new marking unit is fitted
extern SInt32 gIsHeadFixedType;       // head-fixed machine (parameter 12 of the X axis is 0)
// Origin of the in-line machine's SDX board: 1 at the far end, 2 at the near end (0 not told).
extern SInt32 gInlineOrigin;
// The board's travel limits in stage units (minima negative), swapped with the X/Y reversal.
extern long mmcb_max_X;
extern long mmcb_max_Y;
extern long mmcb_min_X;
extern long mmcb_min_Y;
// On the THT board with the continuous Z axis the Z-movable area is in force; origin returns
// move the Z axis to zero.
extern SInt32 gZdeMovableLimit;
extern SInt32 gGotoOriginDeZAxisZeroPos;

// A desktop eject move runs on the desktop board (the eject sets it for the move's duration); the
// stop key is then not a stop.
extern Boolean gFDesktopEject;
