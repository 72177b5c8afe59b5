// Origin return: the stage goes back to its origin, and the origin-success output says so.
#pragma once

#include "platform/base/mac_types.h"

// An origin return is required before the next move (after start-up, a step-out or an emergency
// stop); cleared by the next origin return.
extern UInt8 needGotoOrigin;

// Runs the origin return on the main window; 1 success, 0 failure.
short gotoOrigin(bool flag);
// Switches the origin-success output on or off; false when it was not switched.
bool MMCBOriginSuccessSignal(bool on);
