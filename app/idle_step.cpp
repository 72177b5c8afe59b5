#include "app/idle_step.h"

SInt32 gNowRun = 0;
SInt32 gPassSerial = 0;
SInt32 gPassRunIdle = 0;
SInt32 gIdleCount = 0;
SInt32 gStartupWait = 90;
SInt32 gExtraBarcodeEraceReserve = 0;
SInt16 gCursorUse = 0;
SInt16 invalTv = 0;
SInt16 gLanCommandKey = 0;
UInt8 gGoldStampDrawed = 0;
UInt32 gReviewWaitStart = 0;
SInt32 clearFinshed = 0;

namespace q7n::app {

void CocoaMainWindowIdle() {}
void resetIdleStepState() {}

} // namespace q7n::app
