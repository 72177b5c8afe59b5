#include "checks/measure/area_rendering.h"

GWorldPtr gAreaMeasureWorld0 = nullptr;
GWorldPtr gAreaMeasureWorld1 = nullptr;
GWorldPtr gAreaMeasureWorld2 = nullptr;
GWorldPtr gAreaMeasureWorld9 = nullptr;
SInt16 gLocalRenderingInSet = -16;

void OpenAreaMeasureWorlds() {}
void DisposeAreaMeasureWorlds() {}

PaintParamHandle areaRenderingEach(OBJ**, GrafPtr, Rect*, SInt32, SInt16, UInt8) {
    return nullptr;
}
PaintParamHandle areaRenderingEachObj(OBJ**, GrafPtr, PaintParamHandle list, SInt16, Rect*, SInt32, SInt16,
                                      UInt8) {
    return list;
}
SInt32 areaRenderingRetry(OBJ**, GrafPtr, Rect*, SInt32, SInt16, SInt16, SInt16, SolPasteParam work,
                          RgnHandle, SInt32* dots, Point* centre) {
    *dots = 0;
    *centre = Point{};
    return work.levelShift;
}
PaintParamHandle GetPaintParamHandle1(OBJ**, GrafPtr) {
    return nullptr;
}
void areaAutoAdjust(OBJ**, GrafPtr, Rect*, SInt32, SInt16, SolPasteParam, RgnHandle, SInt32*, Point*) {}
double areaShapeMatch(GWorldPtr, RgnHandle, RgnHandle, SInt32, RgnHandle, Rect*) {
    return 0;
}
SInt32 RegionDotCount(RgnHandle) {
    return 0;
}
SInt32 GetAreaLimitDot(OBJ**, SInt32) {
    return 0;
}
void GetGravity(RgnHandle, Point*) {}
