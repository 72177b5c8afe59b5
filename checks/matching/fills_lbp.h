// Seed fills and local binary patterns on 32-bit ARGB buffers.
//
// Fills: the 8-connected region of matching, unlabelled pixels around a seed gets the label in the
// caller's label array (one UInt16 a pixel, width values a row, 0 = free), is optionally painted
// (R, G, B of the colour; alpha kept) and counted; the result is its bounding rectangle, which for
// a fill that takes nothing stays {32000, 32000, -31999, -31999}. A fill keeps at most 16,383
// pending seeds: beyond that it writes "ColorFill StackOver\n" to standard output, finishes the
// current span and stops with the part filled so far.
//
// LBP: neighbours in the order upper-left, above, upper-right, right, lower-right, below,
// lower-left, left, the first in the highest bit. Frame pixels of the results are 0 in all bytes.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"

// Any of R, G, B equals v. colour is 0x00RRGGBB.
Rect vImageFill(const vImage_Buffer* buffer, UInt16* labels, UInt16 label, int x, int y, UInt8 v,
                UInt32 colour, Boolean paint, long* counter);
// All of R, G, B equal v. colour is 0x00RRGGBB.
Rect vImageFill_3RGB(const vImage_Buffer* buffer, UInt16* labels, UInt16 label, int x, int y, UInt8 v,
                     UInt32 colour, Boolean paint, long* counter);
// The whole pixel word as read from memory equals key; colour is such a word (R bits 8-15, G 16-23,
// B 24-31).
Rect vImageFill32(const vImage_Buffer* buffer, UInt16* labels, UInt16 label, int x, int y, UInt32 key,
                  UInt32 colour, Boolean paint, long* counter);

void vImage_LBP(vImage_Buffer* buffer);
void vImage_LBP_RGB(vImage_Buffer* buffer, Boolean smoothCentre);
void vImage_Magnitude_LBP(vImage_Buffer* buffer, int divisor);
void vImage_Improved_LBP(vImage_Buffer* buffer);
// 256 weighted counters of the improved codes; the caller frees the array. Null when refused.
UInt32* vImage_LBP_Histgram(const vImage_Buffer* buffer);
