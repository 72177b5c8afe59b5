// The machine's doors, its digital inputs, the signal tower's buzzer, the ready and error outputs
// and the controller's status queries (emergency stop, safety stop, safety area sensor, ready).
//
// Inputs are read with "I%d\r\n"; the reply line holds '=' and the value. Input 6 is the door
// (non-zero: open), 12 the board-presence sensor (0: a board lies on it), 20 a board at the put
// position. An input that does not answer, or answers with no number, reads as 1.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

inline constexpr short kInputDoor = 6;
inline constexpr short kInputBoardSensor = 12;
inline constexpr short kInputBoardAtPut = 20;

// The door may be closed by CloseDoor (initially 1); the put-position move clears it for the time
// of the move.
extern UInt8 gCloseDoorFlag;

// Machines with a door (machine flag 0x40): "mc11\r\n" with 480 ticks; others true.
bool OpenDoor();
// Machines with a door: "mc11\r\n" without waiting; with mode 1 and p not the current position,
// the move there (AptpNoAid) and its result. Otherwise true.
bool OpenDoor(int mode, LongPoint p, void (*idle)());
// Allows or forbids CloseDoor.
void CloseDoor(unsigned char allow);
// Closes the door when the machine has one and closing is allowed: on the MMCB-198 board that is
// not a P2 board always, on other boards only when input 6 reports it open. On the P2 board it
// then waits (input 6 every 6 ticks, at most 240 ticks) until the door reports closed, another
// 30 ticks, and clears the receive buffer. The close command's result; true when nothing closed.
bool CloseDoor();
// When the door would close: waits 60 ticks, then CloseDoor(); else true. The message is not
// shown.
bool CloseDoor(const unsigned char* message);
// Machines with a door: "mc10\r\n" with 480 ticks; others true.
bool CloseDoor_noCheckSensor();

// Reads a digital input: "I%d\r\n", 480 ticks for the reply line, 480 more for the prompt.
short sensor_I(short input);

// The signal tower's buzzer: loader frames "BZON" and "BZOF" (machines without in-line loader).
void PatrolLightBuzzerON();
void PatrolLightBuzzerOFF();
// The signal tower through machine events 19 (on) and 20 (off).
bool signTower(bool on);
// The ready output, only at the put position: "O4\r\n" or "O-4\r\n"; elsewhere false.
bool MMCBReadySignal(bool on);
// The error output, only on the THT board with its outputs wired: "O5\r\n" or "O-5\r\n"; elsewhere
// false.
bool MMCBErrorSignal(bool on);

// The board's status: true when its answer holds "(1".
bool isEmergencyStopFromSerial();
bool isSafetyStopFromSerial();
bool isSafetyAreaSensorOn();
bool isReadySignalOn();
