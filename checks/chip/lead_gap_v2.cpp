#include "checks/chip/lead_gap.h"

#include "platform/base/not_yet.h"

short ICLeadGap2::checkLegShort(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("ICLeadGap2::checkLegShort");
    return -1;
}

short ICLeadGap2::checkLegShortSub(GWorldPtr, OBJ**, Rect*, short, short, short) {
    return -1;
}

void ICLeadGap2::arrangeLegs(const Rect&, short*, Rect*, SInt16*) {}

SInt32 ICLeadGap2::Filtering(GWorldPtr, OBJ**, Rect*) {
    return 0;
}

void ICLeadGap2::FilteringGrade(PixMapHandle, const Rect&) {}

void ICLeadGap2::makeRevisionGap(GWorldPtr) {}

void ICLeadGap2::debugRevisionGap(GWorldPtr) {}

void ICLeadGap2::wwdIsBlue2(GWorldPtr, GWorldPtr, const Rect&, Boolean) {}
