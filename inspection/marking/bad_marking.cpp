#include "inspection/marking/bad_marking.h"

#include "platform/base/not_yet.h"

template class q7n::hooks::Hooks<q7n::marking::MarkingHooks>;

SInt16 gHasMarkingUnit = 0;
UInt8 gMarkingPosFlag = 0;
SInt16 gOverMarking = 0;
UInt8 myJob = 0;
SInt32 gDeltaX = 0;
SInt32 gDeltaY = 0;
OBJ** g3DObj = nullptr;
SInt32 gRealCheck3DView = 0;
OBJ** actualObj = nullptr;
SInt16 last_fwGainIndex = 0;
UInt16 screenButton = 0;
UInt8 gReviewStopFFlamp = 0;
UInt8 nowDoBadMarking = 0;
UInt8 showDetailButton = 0;
UInt8 isScreenButtonIsStop = 0;

Boolean doBadMarking2(WindowRef, short) {
    Q7N_NOT_YET("doBadMarking2");
    return false;
}
Boolean doBadMarking(WindowRef, short) {
    Q7N_NOT_YET("doBadMarking");
    return false;
}
Boolean doMarkingCap(Boolean) {
    Q7N_NOT_YET("doMarkingCap");
    return false;
}
SInt16 hasMarkingUnit() {
    return gHasMarkingUnit;
}
void setHasMarkingUnit(SInt16 value) {
    gHasMarkingUnit = value;
}
UInt8 getMarkingEdit() {
    return gMarkingPosFlag;
}
void setMarkingEdit(UInt8 value) {
    gMarkingPosFlag = value;
}
long getWaitBadMarkingTime() {
    Q7N_NOT_YET("getWaitBadMarkingTime");
    return 0;
}
double getWaitBadMarkingAbsoluteTime() {
    Q7N_NOT_YET("getWaitBadMarkingAbsoluteTime");
    return 0;
}
void updateBadMarkingOffset(OBJ**, const Rect*) {
    Q7N_NOT_YET("updateBadMarkingOffset");
}
Boolean offsetMarkingLine(LongPoint) {
    Q7N_NOT_YET("offsetMarkingLine");
    return false;
}
void getMainWindowWheel(SInt32* dx, SInt32* dy) {
    if (dx) *dx = gDeltaX;
    if (dy) *dy = gDeltaY;
    gDeltaX = gDeltaY = 0;
}
bool myWheelWindowEventHandler(int, SInt32) {
    Q7N_NOT_YET("myWheelWindowEventHandler");
    return true;
}
