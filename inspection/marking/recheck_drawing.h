// The drawing of the NG place under review in the main window's camera view: a fresh picture under
// the object's own lighting, centred and magnified, the blinking frame, the kept NG picture, the
// result texts; the on-screen button of the camera view; the frames of the NG objects of a field.
#pragma once

#include "inspection/marking/ng_points.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The index of the object's stored picture shown beside the frame, and where it is shown (the
// review editor's clicks on it step the picture).
extern SInt16 gPicNo;
extern Rect gPicFrame;

// Draws the list's current object into the main window's camera view with the list's worlds, key
// colour and picture flags; the display scale. scaleRect receives the rectangle of the scale
// pop-up (empty when none).
float DrawResultForObjRecheking(badNGList* list, Rect* scaleRect);

// The on-screen button of the camera view with the text (empty: none); whether the mouse is over
// it.
Boolean DrawOnscreenButton(const char* text);
// Takes the on-screen button away.
void eraseViewLayer3();
