#include "checks/chip/lead_gap.h"

#include "platform/base/not_yet.h"

Rect* gleadRectList = nullptr;
long gleadCount = 0;

short ICLeadGap::countLegs(PixMapHandle, const Rect&, Rect*, SInt16* values) {
    values[0] = 0;
    return 0;
}

void ICLeadGap::smash1WhiteDot(PixMapHandle, const Rect&, UInt16, Boolean) {}

SInt32 ICLeadGap::findTraceEnter(Ptr, const Rect&, UInt16, Boolean, long) {
    return 0x7FFFFFFF;
}

SInt32 ICLeadGap::findTraceEnter32(Ptr, const Rect&, UInt16, Boolean, long) {
    return 0x7FFFFFFF;
}

SInt32 ICLeadGap::findLeadBlock(GWorldPtr, OBJ**, Rect*) {
    return 0;
}

SInt32 ICLeadGap::findLeadBlockAngle(GWorldPtr, OBJ**, Rect*) {
    return 0;
}

short checkLegShort(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("checkLegShort");
    return -1;
}

Handle addShortPoint(OBJ**, const LegShortInfo&) {
    return nullptr;
}

Boolean upDateNewGapLeadStamp(OBJ**) {
    return false;
}

Boolean upDateSolShortType(OBJ**) {
    return false;
}

void drawShortLegType(OBJ**, Rect, int, int, int) {}

void drawShortLegStampFrame(OBJ**, Rect, int, int, int) {}

Boolean setICLeadGapFilter(WindowRef, OBJ**) {
    return false;
}
