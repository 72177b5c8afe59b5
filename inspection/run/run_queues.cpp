// The deferred queues are not built yet: nothing is pending, so a board goes on to its end.
#include "inspection/run/run_queues.h"

#include "platform/base/not_yet.h"

void popZfocusObj(long*) {
    Q7N_NOT_YET("popZfocusObj");
}

void popZAutofocusObj(long*) {
    Q7N_NOT_YET("popZAutofocusObj");
}

long popRetryObj() {
    Q7N_NOT_YET("popRetryObj");
    return 0;
}

void CheckFwGainIndexPendeing(long*, int) {
    Q7N_NOT_YET("CheckFwGainIndexPendeing");
}

void popBrevanderBlock(long*, int) {
    Q7N_NOT_YET("popBrevanderBlock");
}

Boolean doChangePictureEdit(GWorldPtr, OBJ**, long) {
    Q7N_NOT_YET("doChangePictureEdit");
    return false;
}

void TragetFrames_NG_Job(OBJ**) {
    Q7N_NOT_YET("TragetFrames_NG_Job");
}

bool targetFrameOf(OBJ**, SInt16*, UInt8*) {
    Q7N_NOT_YET("targetFrameOf");
    return false;
}
