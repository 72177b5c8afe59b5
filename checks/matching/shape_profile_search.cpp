/*
 * Both profile samplers log that they are not built yet and return unimpErr, ignoring their
 * arguments.
 */
#include "checks/matching/shape_profile_search.h"

#include "platform/base/not_yet.h"

OSErr GetAdjustPosSamplingX(GWorldPtr, Rect, void*) {
    Q7N_NOT_YET("GetAdjustPosSamplingX");
    return unimpErr;
}

OSErr GetAdjustPosSamplingY(GWorldPtr, Rect, void*) {
    Q7N_NOT_YET("GetAdjustPosSamplingY");
    return unimpErr;
}
