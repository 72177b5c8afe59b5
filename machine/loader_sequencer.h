// The in-line loader's sequencer: its Z axis and back-up plate.
#pragma once

// Asks the sequencer for its version (the up-down camera of type 3 only); the reply reaches the
// loader channel's log.
void getSequensorVersion();
