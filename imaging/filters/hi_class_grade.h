// Edge-preserving smoothing: each pixel takes the smoothed value of whichever nearby place is the
// most uniform, so leads and solder keep their edges.
//
// hiClassGrade5 is the operator in use: 32-bit maps through vImageHiClassGrade5 (blur of size 5 by
// the registered buffer blur, noise over 3 x 3 windows); 16-bit maps with the 3 x 3 mean and noise
// over 5 x 5 windows. Other depths, and 32-bit images while no buffer blur is registered, are left
// unchanged. The nine-region variants read 16-bit pixels and do nothing on other depths. Only
// pixels inside the rectangle are read or written; when a work copy cannot be had the image is left
// unchanged.
#pragma once

#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

// The nine regions of the 5 x 5 window as row-major member flags, in the order up, down, left,
// right, up-left, up-right, down-left, down-right, centre.
extern const short patternHiGra3[9][25];

void hiClassGrade5(PixMapHandle pixMap, const Rect* rect);
// The same on a 32-bit buffer in place; the rectangle is in buffer coordinates.
void vImageHiClassGrade5(vImage_Buffer* buffer, const Rect* rect);
// 16-bit noise trend of the rectangle into out: per pixel, the mean over the 5 x 5 window positions
// inside the rectangle of the squared channel differences between the blurred pixel and the
// source's. Nothing unless all three maps are 16-bit and hold the rectangle.
void getNoiseTrend(PixMapHandle src, PixMapHandle blurred, PixMapHandle out, const Rect* rect);
// The 32-bit form over (2 radius + 1)^2 windows, as a new array of width x height entries of the
// source buffer (entries outside the rectangle all one bits); the caller frees it with free. Null
// when it cannot be allocated or the buffers do not both hold the rectangle.
UInt32* vImageNoiseTrend(const vImage_Buffer* src, const vImage_Buffer* blurred, const Rect* rect,
                         int radius);

// Nine-region smoothing of a 16-bit rectangle: the pixel becomes the mean of the region with the
// smallest spread (the later region on equal spreads). hiClassGrade takes the regions in the order
// up, up-right, right, down-right, down, down-left, left, up-left, centre; hiClassGrade2 in the
// table's order; hiClassGrade3 in the table's order with a running spread.
void hiClassGrade(PixMapHandle pixMap, const Rect* rect);
void hiClassGrade2(PixMapHandle pixMap, const Rect* rect);
void hiClassGrade3(PixMapHandle pixMap, const Rect* rect);
