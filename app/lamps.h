// The machine's lamps as the application switches them: the level and output operations, the
// lights at start (working levels) and the lights at quit (sleep levels).
//
// Every command goes to the controller through the machine services bag; a level equal to the copy
// last sent is not sent again. The lighting state itself lives in machine/lighting_state.h.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::app {

// Puts the lights to sleep over the controller link; the last step of QuitProgram.
void lightsAtQuit();

// Switches the lights to their working levels; a step of the main window's set-up.
void lightsAtStart();

} // namespace q7n::app
