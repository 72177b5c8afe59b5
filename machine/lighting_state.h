// The lights' state, mirrored from the controller outputs and the levels sent. The controller
// identification sets the capability flags; every part that switches a light updates the flag
// together with the command that switches it, and a level is sent only when it differs from the
// copy last sent.
#pragma once

#include "platform/base/mac_types.h"

// Levels wanted, and the copies last sent to the controller (-1: nothing sent yet, so the first
// level always goes out).
extern SInt32 gWLED_PWM;
extern SInt32 gWLED_PWM0;
extern SInt32 gDOAL_PWM;
extern SInt32 gDOAL_PWM0;

// Outputs that are on: 19 DOAL steady, 20 white LED, 21 (and 23) DOAL flip-flop.
extern SInt32 gDOAL_Stat;
extern SInt32 gWLED_Stat;
extern SInt32 gDOAL_FF_Stat;

// Capability flags.
extern SInt32 gHasDOAL;
extern SInt32 gHasDOAL2;
extern SInt32 gHasSideLamp;
extern SInt32 gHasRedWhiteSideLED;

// The side lamp runs in flip-flop with the DOAL.
extern Boolean gSideLampFF_Mode;
