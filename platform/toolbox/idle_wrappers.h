// Idle and sleep: the system's idle sleep, and idle time for a window's controls.
//
// This machine does not put itself to sleep while the program runs, so disabling and enabling
// the idle sleep only keeps a count (enables past the disables do not make it negative).
// Controls get their idle time from the window toolkit (window_toolkit.h); without one there is
// nothing to do.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

void DisableIdle();
void EnableIdle();
void IdleControls(WindowRef inWindow);

void xDisableIdle();
void xEnableIdle();
void xIdleControls(WindowRef inWindow);

namespace q7n {
// How many disables are not yet matched by an enable.
int idleSleepDisableCount();
} // namespace q7n
