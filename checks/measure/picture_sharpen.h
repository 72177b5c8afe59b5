// Sharpening of small 32-bit pictures in place, for the magnified views of found spots.
//
// CIUnsharp is an unsharp mask of radius 5 and intensity 1: every colour byte becomes
// v + 1 × (v − blur(v)), blur a Gaussian of standard deviation 5 with the picture's edge pixels
// repeated outwards, the result rounded and clamped to 0..255. The pixels are alpha, red, green,
// blue; alpha is kept as it is. A missing or empty buffer is left alone.
#pragma once

#include "platform/toolbox/vimage_buffer.h"

void CIUnsharp(const vImage_Buffer* image);
