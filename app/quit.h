// Quitting in order: whether quitting may go on, closing the companion links and putting the
// lights to sleep, and the last step that disposes, saves and restores everything.
//
// Every quit request stores its code in gQuit (0 running, 1 quit, 2 quit and shut the computer
// down) and then goes through the termination request (app/app_delegate.h), which asks
// preQuitProgram and runs QuitProgram; termination itself runs exitAppl.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::app {

// Whether quitting may go on; may save the program (asking first unless the remote partner
// ordered the shut-down).
Boolean preQuitProgram(SInt16 code);
// Closes the companion links, stores the code in gQuit and puts the lights to sleep.
void QuitProgram(SInt16 code);
// Disposes of every window and record, saves the preference record, restores the screen, stops
// the worker tasks and, for code 2, asks the system to shut down.
void exitAppl();

} // namespace q7n::app
