// Sharpening of small 32-bit pictures in place, for the magnified views of found spots.
//
// CIUnsharp is an unsharp mask of radius 5 and intensity 1: every colour byte becomes
// v + 1 × (v − blur(v)), blur a Gaussian of standard deviation 5 with the picture's edge pixels
// repeated outwards, the result rounded and clamped to 0..255. The pixels are alpha, red, green,
// blue; alpha is kept as it is. A missing or empty buffer is left alone.
//
// CIUnsharp2 sharpens the luminance only, with sharpness 1: the luminance
// Y = 0.299 R + 0.587 G + 0.114 B gains d = 1 × (Y − blur(Y)), blur a Gaussian of standard
// deviation 1.69 with the edge pixels repeated, and d is added to each of red, green and blue
// (rounded, clamped to 0..255), so that the hue of a pixel is not pulled towards grey or towards a
// neighbour's colour as a per-channel mask would. Alpha is kept; a missing buffer is left alone.
#pragma once

#include "platform/toolbox/vimage_buffer.h"

void CIUnsharp(const vImage_Buffer* image);
void CIUnsharp2(const vImage_Buffer* image);
