#include "checks/chip/lead_gap.h"

#include "platform/base/not_yet.h"

short ICLeadGap1::checkLegShort(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("ICLeadGap1::checkLegShort");
    return -1;
}

short ICLeadGap1::shadeLead(GWorldPtr, const Rect&, short) {
    return -1;
}

short ICLeadGap1::findWhiteLeadBlock(PixMapHandle, Rect*, UInt16) {
    return 0;
}

void ICLeadGap1::anaume(PixMapHandle, const Rect&, UInt16) {}

void ICLeadGap1::wwdIsBlue(PixMapHandle, PixMapHandle, const Rect&) {}
