// The in-line loader's sequencer: its Z axis and back-up plate.
#pragma once

// Asks the sequencer for its version (the up-down camera of type 3 only); the reply reaches the
// loader channel's log.
void getSequensorVersion();
// Moves the back-up plate to a height; true when it got there.
bool moveBackUpPlate(long height);
// The sequencer's Z axis to its origin (with the wait for it to get there); the back-up plate to
// its origin. True when done or nothing was to move.
bool moveZAxisOrigin();
bool moveZAxisOriginWait();
bool moveBackUpPlateOrigin();
