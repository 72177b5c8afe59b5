// Pictures turned into image worlds and back, a world drawn into a window, the mean lightness of a
// world, and small world utilities (clearing, erasing a rectangle, saving a text).
//
// Pictures made from worlds always hold 16-bit pixels: a 32-bit world is copied into a 16-bit
// world first. Worlds made from pictures have the drawing depth the start-up chose (getDepth,
// 32 while none was chosen) unless a depth is given.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::pixels {

// What these utilities need of the program files above: the save dialog and the file-error alert.
// Until the files layer registers, no file is chosen and an error is only logged.
struct PictureWorldHooks {
    static constexpr const char* kHookBag = "imaging.pictureWorlds";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Shows the save dialog with spec's name as the default and the prompt of the string number;
    // true with spec filled when the user confirms.
    Slot<Boolean(FSSpec* spec, long prompt, OSType fileType)> getSaveFileName{"getSaveFileName",
                                                                              defaultGetSaveFileName};
    // Shows a file-system error in a stop alert; returns the code.
    Slot<short(short err)> diskError{"diskError", defaultDiskError};
    static Boolean defaultGetSaveFileName(FSSpec* spec, long prompt, OSType fileType);
    static short defaultDiskError(short err);
};

} // namespace q7n::pixels

extern template class q7n::hooks::Hooks<q7n::pixels::PictureWorldHooks>;

// A new world of the depth with bounds r (no colour table, device or flags) with the picture drawn
// into r; null for no picture or when the world cannot be made. The current port stays.
GWorldPtr GetPictureWorld(PicHandle pic, Rect r, short depth);
// r = the picture's frame.
GWorldPtr GetPictureWorld(PicHandle pic, short depth);
// At the drawing depth (getDepth: 32 while none was chosen).
GWorldPtr GetPictureWorld(PicHandle pic);
GWorldPtr GetPictureWorld(PicHandle pic, Rect r);

// A new picture recorded again from pixels: the picture drawn into an erased 16-bit world of its
// frame, then recorded as a copy of that world; the picture header's reserved word (offset 36 of
// the data) carries over. Null for no picture or when the world cannot be made; the old picture
// stays.
PicHandle reNewPicture(PicHandle pic);
// Prints "*** NO support getWindowPicture ***" and makes nothing.
PicHandle getWindowPicture(WindowRef window, Rect r, Boolean flag);

// Copies src of the world into the window, src fitted into dst (keeping its proportions) and
// centred on it. Nothing without world or window or for an empty rectangle. The current port
// stays.
void DrawWorld(GWorldPtr world, WindowRef window, Rect src, Rect dst);
// The mean of (R + G + B) / (3 x 255) over r (clipped to the world): the bytes at 32 bits, the
// 5-bit channels times 8 at 16 bits (white: 248/255). 0 for no world, another depth or nothing
// left of r.
float GetLightness(GWorldPtr world, Rect r);

// Erases the world's bounds to black; its background colour and the current world stay.
void ClearGWorld(GWorldPtr world);
// Sets every byte of the pixels of r (world coordinates) to 0: 12 bytes a pixel at depth 48 (a float
// pixel), 4 at 32, 2 at 16, 1 otherwise. Rows and bytes outside the world are left alone. 0.
OSErr ImageUti_EraseRect(GWorldPtr world, Rect r);

// Moves w2 next to w1 without changing its size and brings it to the front: side 1 puts w2's frame
// right of w1's frame with the same content top, side 0 puts it below w1's frame with the same
// content left; other sides do nothing.
void MoveWinWin(WindowRef w1, WindowRef w2, short side);

// Draws icon `frame` (0 to 2) of the picture resource pictID into the world at r's top-left. The
// picture stacks four images of a quarter of its height each: three icons, then their mask. Each
// pixel is blended with the world's pixel by the mask's red channel on the world's channel scale
// (31 at 16 bits, 255 at 32 bits: the world's pixel stays; 0: the icon's). Nothing for a missing
// picture or world, another frame, or another depth.
void DrawMask8ICon(GWorldPtr world, Rect r, short pictID, short frame);

// Debugging captions drawn in 12-point bold Times, white, with their baseline on the world's bottom
// edge: "offset X:%d Y:%d" (p.h, p.v) at x = 20, "(t:%d, l:%d, b:%d, r:%d)" at x = 100. The
// current world stays.
void drawOffset(GWorldPtr world, Point p);
void printRect(GWorldPtr world, const Rect* r);

// Asks for a file with the save dialog (default "TEXT.txt", type 'TEXT') and writes the text to it
// (creator 'ttxt'), replacing an existing file. A file error other than "not found" on replacing
// is shown and nothing is written.
void SaveText(const char* text, long length);
