// JPEG compression of an image world into memory and decompression of JPEG data held in memory
// into a new world, through the platform's JPEG codec.
//
// Worlds are 16-bit (big-endian 1-5-5-5 words) or 32-bit (A, R, G, B bytes). The JPEG data is
// three-component RGB at the library's 0..100 quality with baseline tables. Pixel rules:
//   16-bit p -> R = (p >> 7) & 0xF8, G = (p >> 2) & 0xF8, B = (p << 3) & 0xF8
//   32-bit   -> the red, green and blue bytes; alpha is dropped
//   R, G, B  -> 16-bit ((R << 7) & 0x7C00) | ((G & 0xF8) << 2) | (B >> 3); 32-bit alpha 255
//
// Data that cannot be compressed or read is reported in the log and an error alert; the call then
// fails (no data, or an error result) and the program goes on.
#pragma once

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

// Compresses the rectangle of the world (clipped to its bounds) into a new block that the caller
// frees with DisposePtr; length receives its size. Null and length 0 when there is no world, the
// clipped rectangle is empty or the library fails.
Ptr IJG_GWorld2jpeg(GWorldPtr world, Rect rect, short quality, UInt32* length);

// Decodes JPEG data into a new world of depth 16 or 32 with bounds (0, 0, height, width), which
// the caller disposes with DisposeGWorld. 0 on success, -50 for another depth, missing data or
// data the library cannot read, -108 when no world could be made. Data cut short decodes as if
// the image ended there.
OSErr Jpeg2Gworld(const void* data, long length, GWorldPtr* world, short depth);
