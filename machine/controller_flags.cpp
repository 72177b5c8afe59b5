/*
 * Gives storage to board flags, all zero or false until identification, so the controller starts
 * as not identified.
 */
#include "machine/controller_flags.h"

long gContType = 0;
SInt32 gMMCBIs198 = 0;
SInt32 gMMCBIs198_RGB = 0;
SInt32 gMMCBIsCLdeLED = 0;
SInt32 gMMCBIsMQ7NF = 0;
SInt32 gMMCBIsP2 = 0;
SInt32 gHasMMCB_WPWM = 0;
SInt32 gIsLowCostModel = 0;
SInt32 gMachineFlags = 0;
SInt32 gMMCBIsTHT = 0;
SInt32 gMMCBIsXYAxisReversal = 0;
SInt32 gIsMicroStepMMCB = 0;
Boolean gFDesktopEject = false;
