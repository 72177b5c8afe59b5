#include "inspection/marking/recheck_drawing.h"

#include "platform/base/not_yet.h"

SInt16 gPicNo = 0;
Rect gPicFrame = {0, 0, 0, 0};

float DrawResultForObjRecheking(badNGList*, Rect* scaleRect) {
    if (scaleRect) *scaleRect = Rect{0, 0, 0, 0};
    Q7N_NOT_YET("DrawResultForObjRecheking");
    return 1.0f;
}

Boolean DrawOnscreenButton(const char*) {
    Q7N_NOT_YET("DrawOnscreenButton");
    return false;
}

void eraseViewLayer3() {}
