// The frame colours of the board view: the colour table and pen size kept in the preference
// record (+650, 32 bytes) and the zoom colour word (+994, 0x00RRGGBB), the blend level of stamp
// outlines with its menu 160, the red point cross of an NC-pending object, and the invalidations
// of the main window's TV picture, preview strip and whole window.
//
// Colour indices: 0 judged in this run, 1 NG, 2 current field without result, 3 neighbouring
// field, 4 zoom colour (frameColor only), -1 black. Without a preference record the defaults of
// iniFrameColor are used, so drawing never depends on a loaded record.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Sets the current port's foreground colour; other indices change nothing.
void frameColor(short index);
// Entry 0-3 of the table, black for -1 and any other index.
RGBColor getFrameColor(short index);
// The zoom colour as an RGBColor.
RGBColor getZoomColor();
void framePensize();
void moreBigPen();
short getFramePensize();
void setFramePensize(short n);
Boolean getFrameMoveMode();
// The blend level L; when L is not 0 grey becomes L × 8192 − 1 in all three components.
short getBlendLevel(RGBColor* grey);
// The items of the blend-level menu 160 (read from the resources each time).
std::vector<std::string> getBlendMenu();
// Item index + 1 of menu 160 as a Pascal string (empty when there is no such item).
void getBlendStr(short index, unsigned char* text);
void clearBlendPopUpMenu();
void setFrameColor();
void iniFrameColor();
void iniFrameColor2();
// Mode 1 only: a red cross with 40-pixel arms through r's top-left corner, pen 1 × 1 black
// pattern, then the frame pen again.
void drawMinCloss(OBJ** obj, Rect* r, unsigned char mode);
void invalTvRect();
void invalPreviewRect();
void invalgMainRect();
// Paints the preview strip of the window with the foreground colour.
void brankPreViewPic(WindowRef window);

} // namespace q7n::boardview
