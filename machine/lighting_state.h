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

// Whether a light bridge drives the lamps: other machine builds may have one, this system never
// does, so the answer is always 0 and the lamps stay on the controller outputs above.
int isLightBridge();

// The side lamp runs in flip-flop with the DOAL.
extern Boolean gSideLampFF_Mode;

// The white-LED level while the lamps sleep, and whether they sleep now.
extern SInt32 gWLED_Sleep_PWM;
extern SInt32 gNowLEDSleep;

// The green and blue LEDs of the RGB board: the levels last sent (-1: nothing sent yet) and
// whether outputs 22 and 24 are on.
extern SInt32 gHML_GREEN_PWM;
extern SInt32 gHML_BLUE_PWM;
extern SInt32 gHML_GREEN_STAT;
extern SInt32 gHML_BLUE_STAT;
// The working levels kept while the red (side lamp), green and blue LEDs sleep.
extern SInt32 gHML_RED_PWM2;
extern SInt32 gHML_GREEN_PWM2;
extern SInt32 gHML_BLUE_PWM2;
// The sleep levels of the red, green and blue LEDs.
extern SInt32 kSLEEP_R;
extern SInt32 kSLEEP_G;
extern SInt32 kSLEEP_B;

// The DOAL restraint level in use.
extern SInt32 gRestrainWhitePercent;

// Camera facts the lamp start reads: the Hitachi camera is fitted; the camera was missed at start
// on the 198 board.
extern SInt32 gIsHITACHI;
extern SInt32 gMatu198CameMissError;
