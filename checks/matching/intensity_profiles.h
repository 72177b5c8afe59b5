// One-dimensional brightness profiles of 32-bit ARGB buffers (alpha, red, green, blue bytes): the
// sum of a channel or of a grey value along every row (the Y profile, one value per row) or down
// every column (the X profile, one value per column), their signature form normalised to unit
// sum, and two smoothing operators on profiles.
//
// Profiles are new heap arrays of floats, zero-filled before the sums are written; the caller
// frees them with free. Sums are accumulated in 32-bit integers. A null, empty or 16-bit buffer,
// or refused memory, gives null. Rectangles are clipped to the buffer; the length of a profile of
// a rectangle stays the rectangle's width, so places outside the buffer stay 0.
//
// Grey values used:
// - neutral grey, thirds: floor((R + G + B) / 3) - trunc(S / 3), S = |R - B| + |R - G| + |G - B|;
// - neutral grey, halves: floor((R + G + B) / 3) - floor(S / 2).
// Both are high for bright colourless pixels and lowered (possibly below 0) by saturated colour.
// A requested channel is limited to 1..3 (red, green, blue): 0 or less gives red, 4 or more blue.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"
#include "platform/toolbox/vimage_buffer.h"

// Entry y: the row's sum of max(0, neutral grey, thirds). Length height.
float* vImageSampling_Y(const vImage_Buffer* buffer);
// Entry y: the row's sum of channel c. Length height.
float* vImageSampling_Y(const vImage_Buffer* buffer, int channel);
// Length height; only the rows of rect are filled, each the sum over rect's columns of: mode 1 red,
// 2 green, 3 blue, 0 the neutral grey, thirds (negative values counted as 0 when clamp is true,
// added as they are otherwise). mode is limited to 0..3. The other entries stay 0.
float* vImageSampling_Y(const vImage_Buffer* buffer, Rect rect, bool clamp, int mode);

// Entry x: the column's sum of the neutral grey, halves; then, when the smallest entry is negative,
// its magnitude is added to every entry. Length width.
float* vImageSampling_X(const vImage_Buffer* buffer);
// The same over the rows and columns of rect; entry i is column rect.left + i. Length rect's width.
float* vImageSampling_X(const vImage_Buffer* buffer, Rect rect);
// Entry x: the column's sum of channel c. Length width.
float* vImageSampling_X(const vImage_Buffer* buffer, int channel);
// Entry i: the sum of channel c down column rect.left + i over rect's rows. Length rect's width.
float* vImageSampling_X(const vImage_Buffer* buffer, int channel, Rect rect);
// Entry x: the column's sum of channel c over the pixels whose mask byte is 0. The mask holds one
// byte per pixel, rows width bytes apart (width × height bytes), the byte of column x in row y at
// mask[x + y × width]. (A stride of the buffer's height read other rows' bytes, and read past a
// mask of width × height bytes whenever the picture was taller than wide.)
float* vImageSampling_X(const vImage_Buffer* buffer, int channel, const std::uint8_t* mask);

// Fills rowProfile and columnProfile (n floats each) with the Y and X profiles of the buffer scaled
// to n × n pixels, each divided by its sum so that it sums to 1. A profile whose sum is 0 (an all
// black picture) is left all 0. Both arrays are all 0 when the picture cannot be scaled.
void vImageSampling_XY(const vImage_Buffer* buffer, float* rowProfile, float* columnProfile, int n);

// In place: p[0] = (t[0] + t[1]) / 2, p[i] = (t[i-1] + t[i] + t[i+1]) / 3, p[n-1] = (t[n-2] + t[n-1]) / 2,
// t the values before the call. Profiles of fewer than two values are left as they are.
void Sampling_LPF(float* profile, int n);
// In place, the second difference: p[0] = t[1] - 2 t[0], p[i] = t[i-1] + t[i+1] - 2 t[i],
// p[n-1] = t[n-2] - 2 t[n-1]. Profiles of fewer than two values are left as they are.
void Sampling_Laplacian(float* profile, int n);
