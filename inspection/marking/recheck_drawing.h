// The drawing of the NG place under review in the main window's camera view: a fresh picture under
// the object's own lighting, centred and magnified, the blinking frame, the kept NG picture, the
// result texts; the on-screen button of the camera view; the frames of the NG objects of a field.
//
// Everything here runs on the main thread (the review loop and the view's layer drawing); the
// module state below is written only from there.
#pragma once

#include <cstddef>

#include "inspection/marking/ng_points.h"
#include "model/settings/marking_settings.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

// The index of the object's stored picture shown beside the frame, and where it is shown (the
// review editor's clicks on it step the picture).
extern SInt16 gPicNo;
extern Rect gPicFrame;
// Start tick of the frame's blink phase (0: started by the next drawing).
extern UInt32 blinkTick;
// The Control key was down at the last drawing (its toggle acts once per press).
extern UInt8 controlKeyDown;
// The last drawing showed the fillet overlay.
extern UInt8 gfilletDisp;

namespace q7n::marking {

// Ticks of the blink period and the phase up to which the frame's brackets are shown.
inline constexpr UInt32 kBlinkMask = 112;
inline constexpr UInt32 kBlinkShownUpTo = 111;

// Whether the corner brackets show at tick now for a phase started at start.
inline bool blinkBracketsShown(UInt32 now, UInt32 start) {
    return ((now - start) & kBlinkMask) <= kBlinkShownUpTo;
}

// The review's result text size clamped to 9..48; the clamped value is stored back.
short reviewResultTextSize();

// Where the fillet overlay of the object is drawn: rect moved by the object's measure offset
// (horizontal in the high byte, vertical in the low byte, signed pixels).
Rect filletDisplayRect(OBJ** obj, Rect rect);

// The on-screen button's rectangle for a text size: grown by 12 left and right and 1 top and
// bottom, its bottom-right corner 16 pixels in from the camera rectangle's.
Rect onScreenButtonRect(Rect cameraRect, short textWidth, short textHeight);

// The on-screen button's rectangle in window coordinates as last drawn.
Rect onScreenButtonFrame();

// The pack reference text's box was drawn by the last drawing (the reference text is drawn only
// for a pack with NG children).
bool lastDrawingShowedReferenceBox();

} // namespace q7n::marking

// Draws the list's current object into the main window's camera view with the list's worlds, key
// colour and picture flags; the display scale. scaleRect receives the rectangle of the scale
// pop-up (empty when none).
float DrawResultForObjRecheking(badNGList* list, Rect* scaleRect);

// The full form: obj into the camera rectangle of the target (destination when given, else the
// board image, shown in the main window at the end), with the work and overlay worlds, the
// overlay's key colour and the flags word (bit 0: restart the blink). Returns the display scale;
// 0 for a null object.
float DrawResultForObjRecheking(OBJ** obj, Rect cameraRect, GWorldPtr workWorld, GWorldPtr overlayWorld,
                                RGBColor keyColor, UInt32* flags, Rect* scaleRect, GWorldPtr destination,
                                Point at);

// Grabs the camera picture for the review view; with fillet the red screen too.
void CaptureForReportEditor(Boolean fillet);

// Frames the NG objects of one camera field (cell position: the field's move point) into port.
void DrawNGObjectFrame(CGrafPtr port, LongPoint cellPosition);

// The on-screen button of the camera view with the text (empty: none); whether the mouse is over
// it.
Boolean DrawOnscreenButton(const char* text);
// Takes the on-screen button away.
void eraseViewLayer3();
// Draws the on-screen button into the context of the camera view's overlay layer 3 (nothing
// without a title). The layer's context is the camera view's size, its origin the view's corner.
void drawOnScreen_Button(CGContextRef c);
