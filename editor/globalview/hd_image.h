// The full-size board image of a global view made by high density: one working file per side in
// the application-support folder ("A_SIDE_GV_IMAGE", "B_SIDE_GV_IMAGE"), written and read one row
// strip at a time, and the tile archive beside the program file ("<program>_hdgv_A" / "_hdgv_B")
// that carries the image from one session to the next as JPEG tiles.
//
// Working file, little-endian numbers: 0 at offset 0, then height H, width W and row bytes
// R = W * 2 (4 bytes each), the image from offset 16 (top row first, the 16-bit worlds' pixels as
// they lie in memory), and after it the 256-byte name record "%C:%s" (side letter, program title).
// Offsets are 64-bit: an image may be far larger than memory.
//
// Tile archive: a non-keyed archive of a one-element array holding one dictionary: "width",
// "height", "count" and, under "0" ... "count - 1", each 1280 x 960 tile (clipped to the image,
// row by row from the top) as JPEG at quality 75 followed by an 8-byte trailer of four signed
// 16-bit little-endian values: top, left, bottom, right. Written atomically.
//
// Side index: 0 for side A and side numbers above 2, 1 for side B and side 2 (the stamp side).
#pragma once

#include <cstdint>

#include "files/hd_image_layout.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// Open data-fork reference of each side's working file, -1 when closed.
extern short gRefNum[2];
// (0, 0, width, height) of each side's full-size image, empty when none.
extern LongRect gBigRect[2];
// 1 when the side's image was made by a scan since the program was loaded or the working file
// last closed (set by the global view's scan, cleared when the working file closes).
extern UInt8 gIsNewHDImage[2];
// 1 once unpacking the side's archive was tried for the current program window.
extern UInt8 gOpenTry[2];
// The main window's title (length-prefixed) when a working file was last opened.
extern Str255 gWindowName;

namespace q7n::globalview {

// Tile size of the archive.
inline constexpr int kHDTileWidth = 1280;
inline constexpr int kHDTileHeight = 960;
// JPEG quality of the tiles.
inline constexpr short kHDTileQuality = 75;
using files::hdSideIndex;
using files::kHDHeaderSize;
using files::kHDNameSize;

} // namespace q7n::globalview

// --- Working file (side index from the current side gSide) ---

// Closes the side's working file, creates a new one for an image of b's height, width and row
// bytes (header and zero rows written in full) and remembers the main window's title. The file
// reference, or -1 when it cannot be made.
short OpenHDImage(vImage_Buffer* b);
// Writes the src rectangle of w into the image with its top-left corner at (dst.left, dst.top),
// clipped to the image. The file reference, or -1 when the side's file is not open.
short WriteHDImage(GWorldPtr w, Rect src, LongRect dst);
// Copies the src rectangle of the image, scaled, into dst of w: each destination row reads the one
// image row it needs (nearest row and column), so no picture of src's size is ever made. Pixels
// whose source lies outside the image keep their values. The file reference, or -1.
short ReadHDImage(GWorldPtr w, Rect dst, LongRect src);
// Writes the 256-byte name record after the image when the side's working file is open.
void Append_BigGVName();
// Closes side i's working file and forgets its image.
void ClearBigGVWD(short i);
// Both sides, and the remembered title (program load, application exit).
void ClearBigGVWD();
// Whether the current side's full-size image is available (r: its rectangle); a new main window
// title closes both working files and allows one more unpacking per side.
Boolean HasBigGVWD(LongRect* r);
// Unpacks the current program's archive of the current side, once per side and program window.
// True when at least one tile was read; r then is the image's rectangle.
Boolean ReadNewGVWD(LongRect* r);

// --- Tile archive beside the program file (side 0 -> "_hdgv_A", any other -> "_hdgv_B") ---

// Tiles written, 0 when nothing was due or the archive could not be written.
int Write_BigGVFiler(FSSpec* program, int side);
// Tiles read into the side's working file; 0 for a missing or damaged archive or a reading
// stopped by the operator (the side then has no full-size image).
int Read_BigGVFiler(FSSpec* program, int side);
// Deletes the side's archive; 1, or 0 when the path cannot be built.
int Delete_BigGVFiler(FSSpec* program, int side);
// Copies the archives of the sides not scanned again from the program `from` to the program `to`
// (save under a new name; a `from` without a name stands for the program in memory, gFs); the
// number copied.
int Copy_BigGVFiler(FSSpec* from, FSSpec* to);
// Writes side i's archive when its image is new; the tiles written, 0 when nothing was due.
int WriteNewGVWD(FSSpec* program, int i);
// Both sides; the tiles written.
int WriteNewGVWD(FSSpec* program);

// The archive's reader and writer, one shared instance.
class BigGVFiler {
public:
    // The shared instance (made on first use).
    static BigGVFiler* getSharedController();
    // Registers this instance as the shared one.
    BigGVFiler* init();
    // Tiles read from the archive at path into side index i's working file (0: none, damaged or
    // stopped).
    int readBigGVFiler(const char* path, int i);
    // Tiles written from side index i's working file to the archive at path (0: nothing due or
    // the write failed).
    int writeBigGVFiler(const char* path, int i);
};
