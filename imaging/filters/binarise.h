// Two-tone pictures for the image filter of an inspection object: one histogram threshold for a
// rectangle, and the local character threshold along rows, columns and both diagonals.
// Black and white are 0 and 0x7FFF at 16 bits, opaque black and all bytes 255 at 32 bits.
#pragma once

#include "platform/toolbox/quickdraw.h"

// One threshold for rect from its brightness histogram (the sum of the three channels): the
// distinct brightness values with at least two pixels, plus the one-pixel value of smallest
// brightness when one exists, their counts smoothed over five neighbours; the threshold is the
// value where the running count first passes half, moved offset entries along the list (limited
// to the list). Pixels brighter than the threshold become white, the others black; lone white
// pixels are then removed. Nothing changes when the brightness list cannot be allocated.
void autoBW(PixMapHandle map, Rect* rect, long offset);

// The local threshold: each row, column and diagonal of rect is cut at the middle of its own
// brightness range, or goes white or black as a whole by that middle when the range is not above
// the contrast (8 x contrast at 32 bits); a pixel stays white only where all four directions made
// it white. A contrast of 0 or less counts as 1. Nothing changes when a work world cannot be made.
void moji(PixMapHandle map, Rect rect, long contrast);
void mojiH(PixMapHandle map, Rect rect, long contrast);
void mojiV(PixMapHandle map, Rect rect, long contrast);
// Direction > 0: lines running down and to the left; otherwise down and to the right.
void searchMoji45(CGrafPtr port, Rect rect, long contrast, short direction);
// Every pixel of rect in destination that differs from the source pixel (16 bits: the value; 32
// bits: alpha and red) becomes black.
void copyAnd(PixMapHandle source, Rect rect, PixMapHandle destination);

// Stretches each pixel's channels around the middle of its own smallest and largest channel to the
// full scale; channel 1, 2 or 3 keeps only red, green or blue (the others become 0).
void RGB_AverageImage(PixMapHandle map, Rect rect, int channel);
void RGB_AverageImage(CGrafPtr port, Rect rect, int channel);

// Comparators for the C library sort (each answers the sign of the difference): 32-bit values
// ascending; pairs of 32-bit values by their first
// member ascending, by their second ascending, and by their second descending.
int compareLong(const void* a, const void* b);
int compareLongPointH(const void* a, const void* b);
int compareLongPointV(const void* a, const void* b);
int compareLongPointVBA(const void* a, const void* b);
