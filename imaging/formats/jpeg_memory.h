// JPEG compression of an image world into memory and decompression of JPEG data held in memory
// into a new world, through the JPEG library with a memory destination and a memory source.
//
// Worlds are 16-bit (big-endian 1-5-5-5 words) or 32-bit (A, R, G, B bytes). The JPEG data is
// three-component RGB at the library's 0..100 quality with baseline tables. Pixel rules:
//   16-bit p -> R = (p >> 7) & 0xF8, G = (p >> 2) & 0xF8, B = (p << 3) & 0xF8
//   32-bit   -> the red, green and blue bytes; alpha is dropped
//   R, G, B  -> 16-bit ((R << 7) & 0x7C00) | ((G & 0xF8) << 2) | (B >> 3); 32-bit alpha 255
//
// The memory destination (jpeg_memory_dest and its companions, platform/toolbox/jpeg_blocks.h) is
// the one every compression into memory writes through, the platform's picture codecs' too.
//
// Every message of the library is written to the log and shown in an error alert, the first
// warning of a call only (the others are counted). Data that cannot be compressed or read makes
// the call fail (no data, or an error result) with everything it held freed; the program goes on.
#pragma once

#include "platform/toolbox/jpeg_blocks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

struct jpeg_compress_struct;
struct jpeg_decompress_struct;

// Compresses the rectangle of the world (clipped to its bounds) into a new block that the caller
// frees with DisposePtr; length receives its size. Null and length 0 when there is no world, the
// clipped rectangle is empty or the library fails.
Ptr IJG_GWorld2jpeg(GWorldPtr world, Rect rect, short quality, UInt32* length);
// The same with every component at full resolution and 5-bit channels widened to the middle of
// their 8-bit range, for pictures that are read back into 16-bit worlds (the whole-board map, the
// global view's tiles): the default halves the colour and shifts the levels, which costs several dB.
Ptr IJG_GWorld2jpegFullColour(GWorldPtr world, Rect rect, short quality, UInt32* length);

// Decodes JPEG data into a new world of depth 16 or 32 with bounds (0, 0, height, width), which
// the caller disposes with DisposeGWorld. 0 on success, -50 for another depth, missing data or
// data the library cannot read, -108 when no world could be made. Data cut short decodes at the
// full size as if the image ended there (one warning shown). One-component (grey) data give grey
// pixels.
OSErr Jpeg2Gworld(const void* data, long length, GWorldPtr* world, short depth);
// The same, a 16-bit world taking each channel to its nearest 5-bit level (the counterpart of
// IJG_GWorld2jpegFullColour); a 32-bit world as Jpeg2Gworld.
OSErr Jpeg2GworldNearest(const void* data, long length, GWorldPtr* world, short depth);

// The memory source (the library's own): the library reads data[0, length), which the caller keeps
// for the decode. When the data run out before the image ends, the library is given an
// end-of-image marker and warned once per time it asks. Missing or empty data are an error of the
// library, raised through the object's error manager.
void jpeg_memory_src(jpeg_decompress_struct* cinfo, const void* data, long length);
