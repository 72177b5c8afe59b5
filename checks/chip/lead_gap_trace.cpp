#include "checks/chip/lead_gap.h"

Boolean ICLeadGap1::traceInSide(PixMapHandle, Rect*, UInt16, Boolean, Point) {
    return false;
}

short ICLeadGap1::findBypath(PixMapHandle, const Rect&, Boolean, OBJ**) {
    return -1;
}

Boolean ICLeadGap2::traceInSide2(PixMapHandle, Rect*, UInt16, Boolean, Point, short, Boolean) {
    return false;
}

short ICLeadGap2::findBypath2(PixMapHandle, const Rect&, Boolean, OBJ**, Boolean) {
    return -1;
}

void ICLeadGap2::fillInside(PixMapHandle, Rect*, UInt16, Boolean) {}
