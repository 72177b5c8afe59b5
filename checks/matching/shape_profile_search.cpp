#include "checks/matching/shape_profile_search.h"

#include "platform/base/not_yet.h"

Boolean WhatShape(PixMapHandle, Rect, long, short, char* name) {
    Q7N_NOT_YET("WhatShape");
    if (name) name[0] = 0;
    return false;
}

OSErr GetAdjustPosSamplingX(GWorldPtr, Rect, void*) {
    Q7N_NOT_YET("GetAdjustPosSamplingX");
    return unimpErr;
}

OSErr GetAdjustPosSamplingY(GWorldPtr, Rect, void*) {
    Q7N_NOT_YET("GetAdjustPosSamplingY");
    return unimpErr;
}
