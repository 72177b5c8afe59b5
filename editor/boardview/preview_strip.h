// The preview area beside the board view: the reference pictures of one object, the current one
// large under a header line or all of them in a grid, each fitted into its cell, clipped to the
// object's shape and marked when it is an NG or a locked picture; the grid's cells and the cell
// under a point. The same drawing serves printing and the review images, which pass their own
// rectangle and port. Main thread only.
#pragma once

#include "inspection/obj_selection.h"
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
// The current picture of the object shown is gSelPicNum (inspection/obj_selection.h).
// The area of the last all-pictures grid, for hit-testing.
extern Rect gLastPreViewRect;
// Cleared at the start of every preview drawing.
extern UInt8 gGoldStampDrawed;

namespace q7n::boardview {

// The most cells a layout gives: a cell array passed to the layouts holds this many.
inline constexpr int kPreviewMaxCells = 30;

// Draws the preview of obj into rect of port (null: the current port): the current picture (index
// clamped to the pictures; shown in gSelPicNum afterwards) under a header band, or, in the
// all-pictures layout of the preview area, the grid of every picture. outRect gets the single
// picture's rectangle, empty when none was drawn. scale multiplies the pictures' size and the
// header; -1 draws at scale 1 on the port's own background without the colour list. Clears
// gGoldStampDrawed and the temporary single view first; a null object draws nothing.
void preViewPic2(OBJ** obj, SInt16 index, Rect rect, Rect* outRect, UInt8 drawText, SInt32 scale,
                 CGrafPtr port);
// Every picture in its grid cell of rect, each cell framed, the selected one highlighted (none
// with -1 or when the preview flags say so). The number of cells; 0 without pictures.
SInt16 preViewPicDrawAll(OBJ** obj, Rect rect, SInt16 selected);
// One picture (index clamped to the pictures) fitted into the cell *rect, clipped to the object's
// shape and marked NG or locked when withMask is set; *rect becomes the picture's rectangle. The
// index drawn; 0 when there is nothing to draw (*rect unchanged then).
SInt16 preViewPicDraw(OBJ** obj, Rect* rect, SInt16 index, SInt32 scale, UInt8 withMask);
// The picture into dest, clipped to obj's shape mapped from objFrame onto dest when mode is 1 and
// the shape clips (oval, region, polygon, doughnut); whole otherwise.
void drawPictureWithMask(OBJ** obj, Handle picture, Rect dest, Rect objFrame, SInt32 mode);
// The cells of obj's pictures in rect, filled row by row into cells (room for kPreviewMaxCells):
// the whole rect for one picture, two halves for two, then grids from 2 x 2 up to 5 x 6. The
// number of cells filled: the picture count, at most 30; 0 without pictures.
SInt16 getPreviewPicRectList_HV(OBJ** obj, Rect rect, Rect* cells);
SInt16 getPreviewPicRectList(OBJ** obj, Rect rect, Rect* cells);
// The same in one row or one column of at most 6 equal cells.
SInt16 getPreviewPicRectList_horizontal(OBJ** obj, Rect rect, Rect* cells);
SInt16 getPreviewPicRectList_vertical(OBJ** obj, Rect rect, Rect* cells);
// The first cell of the last grid (gLastPreViewRect) that holds where, with its whole rectangle
// in outRect; -1 (outRect unchanged) when none does.
SInt16 findPvudodiZrawRect(OBJ** obj, Point where, Rect* outRect);

// The lock mark of a picture (bit 1 of byte 39 of a picture that starts with the extended version-2
// header; a locked picture may not be deleted). Pictures without that header (JPEG data among
// them) carry no marks: they read as unlocked and cannot be locked.
bool previewPictureLocked(Handle pic);
// Flips the lock mark; true when it was flipped, false (and nothing changed) for a null handle or
// a picture without the extended header.
bool togglePreviewPictureLock(Handle pic);

} // namespace q7n::boardview
