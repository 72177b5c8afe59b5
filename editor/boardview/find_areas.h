// Find areas and drawing aids of the board view: the find-area ticks around a frame with the
// second search area and its theta limit lines, an object's outline in the array preview layer,
// the cross lines that follow the mouse (with the outline of the stamp the stamp tool would
// place), the gold-stamp icon of the preview strip, and arrows.
//
// Plain ticks are whole pixels in the current colour; turned ticks and arrows are smoothed lines
// of the drawing layer. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The find-area margins of an object at the current zoom level: h, v from the find-area word
// (or the fillet byte of a SCRA.. object), a, b from the second search area word.
struct FindMargins {
    int h = 0, v = 0, a = 0, b = 0;
    bool present = false;
};
FindMargins findMargins(OBJ** obj);

void drawFindArea(OBJ** obj, Rect* r);
void drawObjFrameForArrayPreview(OBJ** obj, Rect* r);
void drawCrossLine(CGrafPtr port, Rect* area, unsigned char atCentre);
void drawGoldStampIcon(CGrafPtr port, Rect r);
void drawGoldStampIcon();
void drawArrow2(Point at, short angle, short distance, float size);
void ArrowLine(float x1, float y1, float x2, float y2);
void ArrowLineAngle(float x1, float y1, float x2, float y2, float cx, float cy, float angle);

} // namespace q7n::boardview
