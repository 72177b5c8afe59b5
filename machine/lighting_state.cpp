/*
 * Defines the storage and start values of the light state that is shared through the header;
 * nothing here sends a command, so changing a value alone leaves the lamps as they are, and the
 * light-bridge query is a constant.
 */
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
SInt32 gWLED_Sleep_PWM = 5;
SInt32 gNowLEDSleep = 0;
SInt32 gHML_GREEN_PWM = -1;
SInt32 gHML_BLUE_PWM = -1;
SInt32 gHML_GREEN_STAT = 0;
SInt32 gHML_BLUE_STAT = 0;
SInt32 gHML_RED_PWM2 = 0;
SInt32 gHML_GREEN_PWM2 = 0;
SInt32 gHML_BLUE_PWM2 = 0;
SInt32 kSLEEP_R = 5;
SInt32 kSLEEP_G = 5;
SInt32 kSLEEP_B = 5;
SInt32 gRestrainWhitePercent = 100;
SInt32 gIsHITACHI = 0;
SInt32 gMatu198CameMissError = 0;

int isLightBridge() {
    return 0;
}
