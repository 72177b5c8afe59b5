// The in-line loader's sequencer: the up-down camera's Z axis (when the machine's up-down camera
// is the continuous type 3 and the extra-axis unit has no Z axis of its own) and the board
// back-up plate, each one loader frame; the sequencer version query; the "Pass" banner of pass
// mode; the defaults of the in-line preference fields.
//
// The Z origin return, the Z position query and the version query also work on a machine without
// in-line loader: they set the in-line type to 1 for the one command and put the real type back
// (each change discards pending controller input). Every wait here reports success after one
// idle pass, so an operation succeeds once its frame is written.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Z axis: 1 done (also when the machine has no type-3 Z axis).
unsigned char moveZAxis(long position, bool absolute);
unsigned char WaitMoveZAxisCommand();
// The Z axis to its origin without and with the wait; moveZAxisOriginWait answers 0 when the
// machine has no type-3 Z axis.
bool moveZAxisOrigin();
bool moveZAxisOriginWait();
short setZAxisZeroPosition(unsigned long zero);
// Position relative to the zero position; 0 without type-3 Z axis, without reply or when negative.
long getZAxisRelativePosition();

// Asks the sequencer for its version (up-down camera of type 3 only); the reply reaches the
// loader channel's log.
void getSequensorVersion();

// Back-up plate, positions in 0.01 mm; the pin height (preference 1322) is added to each position
// sent, and a sum below 1 goes out as 1.
bool moveBackUpPlate(long position);
short moveBackUpPlateNoWait(long position);
unsigned char WaitMoveBackUpPlateCommand();
unsigned char moveBackUpPlate2(long height);
// 0 when the loader has no back-up plate.
bool moveBackUpPlateOrigin();

// Draws the Pascal string (the caller passes "Pass") in green over the port's lower part.
void drawInlinePassMode(GrafPtr port, const unsigned char* text);
// The defaults of the in-line preference fields (1262 to 1322) and the distance speed (706 = 1).
void InitVelkoraInlineParam();
// The in-line options window (the board counter and the loader's line options); its result.
// Opening a program with the counter shown calls it with 1, the loader panel's options button
// with 0.
short editInlineExtra(bool flag);
