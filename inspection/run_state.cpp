// The run state shared by the step machine and the steps of the run around it.
#include "inspection/run_state.h"

SInt16 runContFlag = 0;
// clearFinsh sets this from the last two digits of the run setting and gLoopCapture from the
// hundreds: 302 gives 2 retries and 3 captures, unless retries are off or high-speed mode 2 is on.
SInt16 gTryCount = 0;
SInt16 gNowReTry = 0;
SInt32 gLoopCapture = 0;
SInt32 gTryCountForAreaCheck = 0;
SInt32 gTryTempCount = 0;
SInt32 turboSw = 0;
bool gGlobalViewShown = false;
LongPoint gNextNearRecoveryPoint{};
SInt32 gFwGainIndex = 0;
SInt32 gBrevanderblockRunCount = 0;
UInt8 gRechekStart10 = 0;
UInt8 gRechekStart20 = 0;
UInt8 hasFirstMovePoint = 0;
Rect lastViewCellRect{};
UInt8 lastCellIsBrevanderBlock = 0;
UInt32 gWorkingTick = 0;
UInt32 gWorkingTick2 = 0;
UInt8 gMoreMoreSlowCapture = 0;
SInt32 gzFocusCount = 0;
SInt32 gzAutoFocusCount = 0;
SInt32 gTTLInspectTime = 0;
UInt8 gRechekStart = 0;
UInt8 gSendSolderRate = 0;
float gSolderAreaOrigin = 0;
float gSolderAreaResult = 0;
SInt32 gRunMode = 0;
int analyzeFromVuzo = 0;
SInt16 gIsEuroOnlyStampMode = 0;

SInt16 getContRun() {
    return runContFlag;
}

void resetContRun() {
    runContFlag = 0;
}

UInt32 getWorkingTick() {
    return gWorkingTick;
}

UInt32 getWorkingTick2() {
    return gWorkingTick2;
}

UInt32 getWorkingTick2s() {
    return 0;
}

// clearFinsh adds 1 per call and does not reset it first, so two clears from 0 leave 2.
SInt32 clearFinshed = 0;
