#include "machine/lighting_state.h"

SInt32 gWLED_PWM = 200;
SInt32 gWLED_PWM0 = -1;
SInt32 gDOAL_PWM = 255;
SInt32 gDOAL_PWM0 = -1;
SInt32 gDOAL_Stat = 0;
SInt32 gWLED_Stat = 0;
SInt32 gDOAL_FF_Stat = 0;
SInt32 gHasDOAL = 0;
SInt32 gHasDOAL2 = 0;
SInt32 gHasSideLamp = 0;
SInt32 gHasRedWhiteSideLED = 0;
Boolean gSideLampFF_Mode = false;
