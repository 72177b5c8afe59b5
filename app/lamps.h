// The machine's lamps as the application switches them: the level and output operations, the
// lights at start (working levels) and the lights at quit (sleep levels).
//
// Every command goes to the controller through the machine services bag, in the "WPWM" form on
// boards that take it (gHasMMCB_WPWM) and in the "PWM"/"2PWM" form elsewhere. A level equal to the
// copy last sent is not sent again, and each output flag changes only together with the command
// that switches it. The lighting state itself lives in machine/lighting_state.h.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::app {

// HML on the RGB board: the board has the red, green and blue outputs and the second DOAL
// (gMMCBIs198_RGB and gHasDOAL2). There the main level is neither sent nor recorded as sent.
bool isHMLOnRGBBoard();

// Main (white-LED) level: gWLED_PWM takes the level; it is sent when it differs from the copy last
// sent, except with HML on the RGB board.
void setMainLevel(long level);
// DOAL level: gDOAL_PWM takes the level; it is sent when it differs from the copy last sent.
void setDOALLevel(long level);
// HML green and blue levels: sent when they differ from the level last sent.
void setHMLGreenLevel(long level);
void setHMLBlueLevel(long level);

// The HML channels to their sleep levels (kSLEEP_R/G/B), keeping the working levels.
void hmlRedToSleep();
void hmlGreenToSleep();
void hmlBlueToSleep();
// HML green and blue to their working levels of the preference record (output switched on for a
// level other than 0, off for 0).
void hmlGreenToWorkingLevel();
void hmlBlueToWorkingLevel();

// The white LED on at the current main level, and the DOAL on at the current DOAL level.
void whiteLEDOn();
void doalOn();

// Puts the lights to sleep over the controller link; the last step of QuitProgram.
void lightsAtQuit();

// Switches the lights to their working levels; a step of the main window's set-up.
void lightsAtStart();

} // namespace q7n::app
