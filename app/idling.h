// The wait-loop idle: one turn that long operations run while they wait for the controller, the
// loader, a barcode reader, a Z-axis move or a dialog.
//
// A turn reads one complete controller line through the machine layer's one event-line reader
// and answers its code: 0 when no event byte came, the event letter otherwise, the negative error
// number for an error report ("!"), -16 for an emergency stop and -17 for a safety stop. Mode 1
// also runs the live-view step; mode 2 handles one event of the shell's own loop, with
// gPassMainIdle set so that the central idle step stays out meanwhile. Every mode then lets the
// roll printer work and writes the error signal. Main thread only.
#pragma once

#include "platform/base/mac_types.h"

// Set while the wait-loop idle runs the shell's event loop itself; the central idle step then
// skips its main part.
extern SInt32 gPassMainIdle;
// Text of the last controller error report 20 (at most 255 bytes).
extern char gSerialIdling_ErrorMessage[256];
// Character of the last key the shell's inner event loop saw.
extern UInt8 gCharCode;

namespace q7n::app {

// Codes of a turn besides the event letters.
inline constexpr short kIdlingEmergencyStop = -16;
inline constexpr short kIdlingSafetyStop = -17;
inline constexpr short kIdlingEscape = 27;
inline constexpr short kIdlingClick = 3;

// One turn; copy (257 bytes, or null) receives the controller line; detect 1 hands an event's
// code to the board detection.
short Idling3(short mode, char* copy, short detect);
short Idling(short mode);
short Idling2(short mode, char* copy);

} // namespace q7n::app
