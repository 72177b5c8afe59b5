// The main window's set-up at start: its framework object, the checks of the screen and the
// system, the machine-related start state, the lights at their working levels and the customer
// line interfaces. It runs once, after the window has been placed and before the operator logs in.
#pragma once

#include "platform/base/mac_types.h"

// The height of the main window's port bounds, and that height + 25.
extern SInt16 gWinHight;
extern SInt16 gWinHight2;

namespace q7n::app {

// The colour depth the main window's port must have: 16 up to 10.4 when the camera path draws in
// 16 bits, 32 otherwise.
short requiredMainWindowDepth();

// Makes gMainWindowClass and applies the start-up settings. A failed check sets gQuit to 1 and
// skips the rest; the caller then asks the application to terminate.
void CMainVuzoWindow();

} // namespace q7n::app
