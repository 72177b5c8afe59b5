// Pixel kernels of the marker analysis, used by the image layers too. They work in place on a
// rectangle of a 16-bit (1-5-5-5 big-endian, top bit free) or 32-bit (A, R, G, B) pixel map, in
// the map's coordinates, clipped to the map. White is 0x7FFF or all ones, black 0 or 0xFF000000
// (A, R, G, B); a pixel counts as white when it is not 0 at 16 bits and all ones at 32 bits.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Clear / set the mark of every pixel: bit 15 of a 16-bit pixel, the alpha byte of a 32-bit one
// (0 / 255).
void rejectHiBit(PixMapHandle map, const Rect* rect);
void setHiBit(PixMapHandle map, const Rect* rect);
// Binarises the rectangle in place. Method 4: a pixel whose integer mean of its three 5-bit
// channels (the top 5 bits at 32 bits) is below level x 31 / 100 becomes black, every other pixel
// white. Returns 1.
int toBandWhite(PixMapHandle map, const Rect* rect, short method, long level, short tolerance, short inset,
                unsigned char shape);
// Every white pixel of the rectangle inset by 1 that has fewer than minimum white pixels among
// its eight neighbours becomes black; decisions are taken on a copy, so removals do not cascade.
// 0, or memFullErr when the copy cannot be made.
short cutNoiseDot(PixMapHandle map, const Rect* rect, short minimum);
// Gap filling: in each row, after the first white pixel, every black run closed by a later white
// pixel becomes white; then the same in each column.
void mySeedCFill2(PixMapHandle map, const Rect* rect);
// The bad-marking thread's end flag (1 when the thread has ended).
UInt16* get_threadEnd();
