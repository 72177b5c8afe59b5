// The JPEG library's error manager and pixel rows shared by the memory and file paths.
//
// Every message of the library is shown to the operator (written to the log and an error alert).
// Of the warnings of one compression or decompression only the first is shown; the others are
// counted. A fatal error shows its message and jumps back to the call that set `jump`, which frees
// everything the call holds and returns an error: the program never ends on bad data.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/toolbox/quickdraw.h"

namespace q7n::jpeg {

struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    long warnings = 0; // every warning of the call, the shown one included
};

// Sets up the manager and makes it the object's error manager.
void installErrorManager(j_common_ptr cinfo, ErrorManager* err);

// Compresses rect of the world (inside its bounds, pixels locked; 16- or 32-bit) into the object's
// destination: three components, library defaults, the quality with baseline tables. Runs under the
// caller's setjmp.
// fullColour: every component at full resolution and 5-bit channels widened to the middle of
// their 8-bit range, for pictures that come back as 16-bit pixels.
void compressWorldRect(j_compress_ptr cinfo, GWorldPtr world, const Rect& rect, int quality,
                       bool fullColour = false);

// The source's data ended before the image did: warns once through the error manager and hands the
// library a fake end-of-image marker (kept in `marker`, which must outlive the decode), so that what
// was decoded stays and the rest reads as ended.
boolean feedEndOfImage(j_decompress_ptr cinfo, JOCTET (&marker)[2]);

// One row of a 16-bit world (big-endian 1-5-5-5 words) as R, G, B bytes and back.
void row16ToRgb(const UInt8* src, long width, UInt8* rgb);
void rgbToRow16(const UInt8* rgb, long width, UInt8* dst);
// 5-bit channels widened as (255 c + 15) / 31, and 8-bit channels taken to their nearest 5-bit
// level: together a 16-bit picture survives a lossless trip unchanged and a lossy one loses least.
void row16ToRgbCentred(const UInt8* src, long width, UInt8* rgb);
void rgbToRow16Nearest(const UInt8* rgb, long width, UInt8* dst);

} // namespace q7n::jpeg
