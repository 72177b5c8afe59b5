// Pixel kernels of the live view: the 180-degree turn of a 16-bit frame in place and the
// brightness of a frame's four corners.
//
// Turn180gWorld exchanges row i with row height-1-i, each read backwards, for the first height/2
// rows; the middle row of an odd height is reversed on its own, so that the result is the frame
// turned by 180 degrees at every height. Worlds less than one pixel wide or high are left alone.
// The pooled form splits the row pairs into bands (registered through registerPoolJobs); each task
// touches only its own pairs, so the bands never overlap.
//
// GetCornerLuminance sums R + G + B of four 20 x 20 squares at `margin` from the edges of a 32-bit
// A,R,G,B buffer. The four sums together read 1,600 pixels, less work than one round trip of the
// task pool, so they run on the calling thread. Squares that do not fit inside the buffer answer 0.
#pragma once

#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

// Turns a 16-bit world by 180 degrees in place; other depths and null are left alone.
void Turn180gWorld(GWorldPtr world);
// The plain, single-threaded form of the same turn over a pixel block (rows of `rowBytes`).
void Turn180Rows16(unsigned char* base, long rowBytes, long width, long height);

// out[0..3] = mean of (R + G + B) / 3 over the top-left, top-right, bottom-left and bottom-right
// squares.
void GetCornerLuminance(const vImage_Buffer* buffer, float out[4], long margin);

namespace q7n::camera {

// The side of each corner square.
inline constexpr long kCornerSquare = 20;

} // namespace q7n::camera
