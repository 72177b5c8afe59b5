// Small pixel operations on 32-bit ARGB buffers (alpha, red, green, blue bytes, rows rowBytes
// apart) shared by the IC body traps and editor and by the other checks: quarter turns and
// mirrors into new buffers, grey, two tones at a fixed, Otsu or adaptive level, the body
// binarisation of trap images, normalised column and row profiles, and a rounded rectangle path.
//
// Buffers made here come from makeVimage_Buffer; the caller frees their pixels (and the profiles)
// with free. Everything runs on the caller's thread and keeps no state.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/qd/cg_context.h"

// dst becomes a new buffer holding src turned: mode 0 a quarter turn clockwise, mode 1 a quarter
// turn counter-clockwise (width and height exchanged), any other mode a half turn; uncovered
// places opaque black. kvImageMemoryAllocationError (dst empty) when no block could be had.
vImage_Error vImageRotate90(const vImage_Buffer* src, vImage_Buffer* dst, int mode);
// dst becomes a new buffer of src's size holding its left-right mirror image.
vImage_Error vImageHorizontal_Reflections(const vImage_Buffer* src, vImage_Buffer* dst);

// In place: red, green and blue become (red + green + blue) / 3; alpha stays.
void vimageGray(vImage_Buffer* buffer);
// In place: a pixel whose (red + green + blue) / 3 is above level becomes opaque white (all four
// bytes 255), any other opaque black. Returns the height.
int vimageBW(vImage_Buffer* buffer, int level);
// The Otsu level of the buffer's grey image: the first level of the largest between-class
// variance (a later level must be strictly larger to win), levels where it is not a number passed
// over; 0 when no variance is above 0.
int OtsuThreshold(const vImage_Buffer* buffer);

// vimageBW at the Otsu level plus offset.
int vImage_autoBW(vImage_Buffer* buffer, int offset);
// Adaptive two tones in place, block min(height, width) / 4, offset -2.
void vImage_autoBW(vImage_Buffer* buffer);
// Adaptive two tones for IC bodies: on machines with RGB lighting every pixel first takes one
// colour in all channels (blue when the side lamp is blue, else red); offset -2 when the mean grey
// is 128 or less, else +2; block min(height, width) / 4.
void vImage_autoBW_for_Body(vImage_Buffer* buffer);
// Two tones of the trap images a and b (either may be null), in place: automatic at the Otsu level
// of a (then blurred with kernel 2 blur + 1 when blur is non-zero; with no a only b is blurred),
// else at level × 255. Returns 0.
int filterBodyBW(vImage_Buffer* a, vImage_Buffer* b, int automatic, float level, int blur);

// The column (X) or row (Y) sums of one channel's byte (0 alpha, 1 red, 2 green, 3 blue), each
// divided by the sum of all, in a new array of width (X) or height (Y) floats. peak receives the
// largest value. A channel that is 0 everywhere gives a zero profile and peak 0. Null for a
// channel outside 0..3, an empty buffer or refused memory.
float* vImageSampling_X(const vImage_Buffer* buffer, float* peak, int channel);
float* vImageSampling_Y(const vImage_Buffer* buffer, float* peak, int channel);

// Adds to the context's path a closed rectangle whose corners are arcs of radius.
void addRoundRectPath(CGContextRef context, CGRect rect, float radius);
