// The integral-image match of two equal-size ARGB images (the histogram and profile score of the
// automatic stamp paste).
#pragma once

#include "imaging/vimage/vimage.h"

// The score of image a against pattern b at the given level, at most 2.0; 0 while the matching
// engine is not built.
float IntegralImage_match(const vImage_Buffer* a, const vImage_Buffer* b, float level);
