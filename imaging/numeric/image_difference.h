// Image difference: operators that compare two equally sized rectangles of two pixel maps pixel
// by pixel (16-bit 1-5-5-5 big-endian words or 32-bit A, R, G, B bytes; the alpha byte is never
// read or written here).
//
// Per pixel, D is the sum of the three absolute channel differences on the 8-bit scale (a 5-bit
// difference v counts (v << 3) | (v >> 2)), 0 to 765. The first rectangle gives the area and its
// size; of the second only its top-left corner is used.
//
// Both rectangles must lie inside their pixel maps and both maps must have the same depth (16 or
// 32); otherwise the operators change nothing and return 0 (the grid is then zeroed by SubBits),
// so a wrong rectangle can never read or write outside the pixel memory.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "platform/toolbox/quickdraw_types.h"

// The total difference, distributed over the grid's cells (diff), with the colour sums of both
// pictures per cell (pictureRGB, captureRGB: a 5-bit value v adds v x 2112, an 8-bit value
// v x 256); the difference picture replaces the second picture. A non-zero signedMode hands over
// to SubBits_not_ABS. The short argument is not used. With gHasSSE the absolute mode works on
// eight 16-bit or four 32-bit pixels at a time, with the same results.
long SubBits(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2, short unused,
             long signedMode, DiffCell* cells);
// Signed differences (16-bit: 8 x the sum of the 5-bit differences; 32-bit: the sum of the 8-bit
// differences, second minus first); each cell's diff becomes its absolute value and the result is
// the absolute value of the signed total. Colour sums and the difference picture as SubBits.
long SubBits_not_ABS(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2,
                     DiffCell* cells);
long SubBitsBW(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2, short unused,
               long signedMode, DiffCell* cells);
// The total difference only; nothing is written.
long SubBits2(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2);
// A sampled difference (every stepX-th column of every stepY-th row) that returns total + 10000 as
// soon as the running total exceeds limit, else total + |q0 - q3| + |q1 - q2| of the quadrant sums
// (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; the middle column and row belong to
// the left and top halves).
long SubBits3(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2, long stepX,
              long stepY, long limit);
// Pixels of the rectangle whose channel sum exceeds percent of the largest sum (93 at 16 bits,
// 765 at 32).
long CountWhiteThresholdose(GWorldPtr world, Rect rect, short percent);

namespace q7n::imaging {
// The absolute mode of SubBits with the vector path forced on or off (for comparing the two).
long subBitsAbs(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2,
                DiffCell* cells, bool vector);
} // namespace q7n::imaging
