// The board-presence sensor and its small state machine: an inspection arms it, the next
// put-position move reads it, and the controller's event letters and the start key move it on.
//
// States (gPCBCheckSensorOn): 0 idle; 1 armed, read at the next put-position move; 2 a board is
// still on the sensor and must be removed; 3 a board was set; 4 waiting for the start key; 5 the
// board was taken away without inspection; 6 the start key was pressed.
//
// Every operation does nothing, and answers 0 (or true where the answer allows work to go on),
// while the board has no such sensor or the customer's invalid-sensor mode applies: its flag is
// set, the customer code is 6 and the operator is at user level 0.
#pragma once

#include "machine/controller_flags.h" // gMMCBHasPCBCheckSensor: the board has the sensor
#include "platform/base/mac_types.h"

extern SInt32 gPCBCheckSensorOn;
extern Boolean gInvalid_BRELL_Mode;

// The end of an inspection (and machine event 32): the sensor is armed.
void InspectionFinish();
// After each put-position move: when armed, input 12 non-zero gives idle, zero gives state 2.
void SetPCBSensor();
// An event letter of the controller line ('A', 'B', 'G'): state 0 and 'A' give state 3 (result 3);
// in state 4 'G' gives 6 and 'B' gives 5 (result 1), other letters result 0; state 2 and 'B' give
// idle (result 1). Everything else: result 0, nothing changes.
short DetectPCB(short letter);
// State 3: state 4 and the caution to push the start key; state 5: idle and the error that the
// board was not inspected.
void PCBSensor_ShowPCBInspectionStartMessage();
// State 6: idle and true; else false.
bool PCBSensor_PushedStartButton();
// State 2 or higher: false, with the error asking to remove the board when show is set.
bool PCBCheckAvailable(bool show);
bool PCBSensor_IsWaitingInspection();
void PCBSensor_ChangeToRemovePCBState();
// The board has the sensor and the customer code is 6.
bool PCBSensor_IsCustom_Brell();
bool PCBSensor_IsInvalidBrellMode();
bool PCBSensor_GetInvalidBrellMode();
void PCBSensor_SetInvalidBrellMode(bool on);

// The operator texts (UTF-8), localised by their keys.
inline constexpr const char* kPCBSetText = "PCB has been set. Please push START button.";
inline constexpr const char* kPCBNotInspectedText = "PCB has not been inspected.";
inline constexpr const char* kRemovePCBText = "Please remove PCB";
