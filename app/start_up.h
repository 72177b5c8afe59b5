// The application's entry and its first start-up steps: the platform checks, the single-instance
// rule, the settings and the resources that must be at hand, then the hand-over to the main
// window.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::app {

// The whole start: runs initAppl, the camera set-up and the main window, then the event loop
// until termination. Returns 0.
int vuzo_main(int argc, char** argv);
// First start-up step; the quit code (0 = go on). Ends the process (myBeginExit) on a refusal.
SInt16 initAppl();
// Shows the text as a stop alert when it is not empty, then ends the process.
[[noreturn]] void myBeginExit(ConstStr255Param text);
// Loads the pictures, sounds and string lists that must be at hand later.
void preLoadResource();
// Second start-up step (supervisor mode, MES operation number); returns 1.
short initAppl2();

} // namespace q7n::app
