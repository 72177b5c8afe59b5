// The preview area beside the board view: the reference pictures of one object, the current one
// large under a header line or all of them in a grid, each fitted into its cell, clipped to the
// object's shape and marked when it is an NG or a locked picture; the grid's cells and the cell
// under a point. The same drawing serves printing and the review images, which pass their own
// rectangle and port. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The preview area of the main window; the main window's layout sets it when the window is built
// or resized.
extern Rect gPreviewRect;
// The area that takes picture drops: the preview area.
struct PreviewDrops {
    Rect area{};
};
extern PreviewDrops drops;
// The current picture (0-based) of the object shown.
extern SInt16 gSelPicNum;
// The area of the last all-pictures grid, for hit-testing.
extern Rect gLastPreViewRect;
// Cleared at the start of every preview drawing.
extern UInt8 gGoldStampDrawed;

namespace q7n::boardview {

void preViewPic2(OBJ** obj, SInt16 index, Rect rect, Rect* outRect, UInt8 drawText, SInt32 scale,
                 CGrafPtr port);
SInt16 preViewPicDrawAll(OBJ** obj, Rect rect, SInt16 selected);
SInt16 preViewPicDraw(OBJ** obj, Rect* rect, SInt16 index, SInt32 scale, UInt8 withMask);
void drawPictureWithMask(OBJ** obj, Handle picture, Rect dest, Rect objFrame, SInt32 mode);
SInt16 getPreviewPicRectList_HV(OBJ** obj, Rect rect, Rect* cells);
SInt16 getPreviewPicRectList(OBJ** obj, Rect rect, Rect* cells);
SInt16 getPreviewPicRectList_horizontal(OBJ** obj, Rect rect, Rect* cells);
SInt16 getPreviewPicRectList_vertical(OBJ** obj, Rect rect, Rect* cells);
SInt16 findPvudodiZrawRect(OBJ** obj, Point where, Rect* outRect);

// The lock mark of a picture (bit 1 of byte 39 of a picture that starts with the extended version-2
// header; a locked picture may not be deleted). Pictures without that header (JPEG data among
// them) carry no marks: they read as unlocked and cannot be locked.
bool previewPictureLocked(Handle pic);
// Flips the lock mark; true when it was flipped, false (and nothing changed) for a null handle or
// a picture without the extended header.
bool togglePreviewPictureLock(Handle pic);

} // namespace q7n::boardview
