// Two-tone pictures for the image filter of an inspection object: one histogram threshold for a
// rectangle, and the local character threshold along rows, columns and both diagonals.
// Black and white are 0 and 0x7FFF at 16 bits, opaque black and all bytes 255 at 32 bits.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::imaging {

// Answers of the matching layer above.
struct BinariseHooks {
    static constexpr const char* kHookBag = "imaging.binarise";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // The 3 x 3 blur of a 32-bit buffer in place; not configured, the buffer stays as it is.
    Slot<void(vImage_Buffer*)> blur3x3{"blur3x3", [](vImage_Buffer*) {}};
    // The rectangle of the current port that the histogram diagnostic draws into (the main
    // window's live view); not configured, an empty one, and nothing is drawn.
    Slot<Rect()> debugRect{"debugRect", [] { return Rect{0, 0, 0, 0}; }};
};

} // namespace q7n::imaging

extern template class q7n::hooks::Hooks<q7n::imaging::BinariseHooks>;

// One threshold for rect from its brightness histogram (the sum of the three channels): the
// distinct brightness values with at least two pixels, plus the one-pixel value of smallest
// brightness when one exists, their counts smoothed over five neighbours; the threshold is the
// value where the running count first passes half, moved offset entries along the list (limited
// to the list). Pixels brighter than the threshold become white, the others black; lone white
// pixels are then removed.
void autoBW(PixMapHandle map, Rect* rect, long offset);

// For lighting with coloured side lamps: rect of the port is blurred and each pixel's channels are
// stretched around the middle of its smallest and largest channel. Type 1 makes pixels where red
// dominates black and the others white, type 2 the same for blue; any other type keeps the
// stretched colours. Nothing changes when the work world cannot be made.
void autoBW_forML(CGrafPtr port, Rect* rect, long type);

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

// Diagnostics (no path of the system calls them).
// RGB_AverageImage keeping blue (Option held), green (Shift held) or red, then the kept channel
// copied into all three, so that rect shows it as grey.
void autoBW_HML(PixMapHandle map, Rect rect);
// 16 bits only, over the map's bounds inset by one, from a copy: a pixel becomes white when the
// sum of its four direct neighbours' channel sums (8-bit channels) less four times its own falls
// below (93 - m) x (-25 x a - 100), m the mean channel sum (5-bit) of the pixel and those four
// neighbours; else black.
void moji4(PixMapHandle map, long a);
// Draws the histogram of n entries into the debug rectangle (BinariseHooks::debugRect) of the
// current port as vertical lines, 240 pixels at the largest entry, the marked entry in red,
// green, blue or yellow (colour 1 .. 4, else black), then darwVector's points as a blue polyline
// with small squares at the second and fourth.
void autoBWDebug(long* histogram, long n, long marked, long colour);
// The corner points of a histogram of n entries drawn height pixels high at the value peak (so
// entry i is the point (i, height - histogram[i] x height / peak)): the first and last non-zero
// entries, the largest entry met on the DDA line between them, and for the line from each end to
// that peak the entry farthest from it. They go into vecC sorted by h; returns their number (0
// when every entry is 0).
long darwVector(long* histogram, long n, long peak, long height);
extern Point vecC[8];
// The perpendicular distance of c from the line through a and b (from a when a equals b).
double getVecortDeep(Point a, Point b, Point c);

// Comparators for the C library sort (each answers the sign of the difference): 32-bit values
// ascending; pairs of 32-bit values by their first
// member ascending, by their second ascending, and by their second descending.
int compareLong(const void* a, const void* b);
int compareLongPointH(const void* a, const void* b);
int compareLongPointV(const void* a, const void* b);
int compareLongPointVBA(const void* a, const void* b);
// Points by their h, ascending.
int sortPointH(const void* a, const void* b);
