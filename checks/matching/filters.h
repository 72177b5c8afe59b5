// Neighbourhood operations of the image toolkit on 32-bit ARGB buffers: blurs, edge filters,
// Sobel gradients, flat erosion and dilation, opening and closing, and the Canny edge picture.
//
// All work in place unless said otherwise: the result is made in a temporary block of
// height × rowBytes bytes, copied back over the buffer and freed. Blur, edge and Sobel
// convolutions repeat the image edge outwards and leave alpha as it was; results are clipped to
// 0..255, so a kernel with negative coefficients yields only the positive part of its response.
// Division by a kernel's divisor rounds half up (see imaging/vimage/vimage.h). When a temporary
// block cannot be allocated the buffer is left unchanged.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/toolbox/quickdraw.h"

// Kernel record of the preset tables: up to 31 × 31 coefficients, row by row from the top row.
struct KernelParam {
    SInt32 kernelHeight;
    SInt32 kernelWidth;
    SInt32 divisor;
    SInt32 reserved;
    SInt16 kernel[31 * 31];
};

// The kernel vImageBlur uses for a size: 5 and 7 the power-of-two diamonds, 9 to 31 the linear
// diamond of size n (an even size taken as size + 1) with the sum of its coefficients as divisor,
// anything else the 3 × 3 diamond 0 1 0 / 1 2 1 / 0 1 0 with divisor 6.
KernelParam blurKernel(int size);
// The edge kernel of a kind (5, 100 to 107, 110, 111; any other kind the 4-neighbour Laplacian).
KernelParam edgeKernel(int kind);

int vImageBlur(vImage_Buffer* buffer, int size);
// The same blur from source into a destination of the source's size with a block of its own; the
// destination's pixels are those vImageBlur leaves in a copy of the source. False when either
// buffer cannot be used.
Boolean vImageBlurNonFree(const vImage_Buffer* src, const vImage_Buffer* dst, int size);
// Tent blur of a rectangle of a 16-bit world in place (even kernel sizes get 1 added). Worlds of
// other depths are left unchanged. Returns the tent convolution's status.
vImage_Error vI_blur(GWorldPtr world, Rect rect, int width, int height);

int vImageEdge(vImage_Buffer* buffer, int kind);
// Edge filter from source into destination; a destination without a pixel block receives the
// source's header and a new block (height × rowBytes) that the caller frees. False when that block
// is refused.
Boolean vImageEdgeNonFree(const vImage_Buffer* src, vImage_Buffer* dst, int kind);

// Grey gradient: R = G = B = floor(m / 3), m the largest R + G + B sum of the four one-sided Sobel
// responses (X+, X-, Y+, Y-).
void Sobel4(vImage_Buffer* buffer);
// Grey edge picture from two Sobel kernels chosen by direction and mode: R = G = B = the larger of
// the two responses' largest channel.
void Sobel2(vImage_Buffer* buffer, int direction, int mode);
// Share of edge pixels (red above 48 in the vertical or horizontal Sobel2 picture of the blurred
// rectangle) as the smaller of the two shares of the rectangle's pixels; with draw the rectangle
// is replaced by its edge picture. A 16-bit world is not measured: the result is 0.
float Sobel2_DePercent(GWorldPtr world, Rect rect, Boolean draw);

// Minimum / maximum over a width × height rectangle on all four channels; even sizes get 1 added,
// sizes are limited to 33; a size below 1 is refused (kvImageInvalidKernelSize) and nothing changes.
vImage_Error vImageErode(vImage_Buffer* buffer, int width, int height);
vImage_Error vImageDilate(vImage_Buffer* buffer, int width, int height);

// count 3 × 3 erosions then count 3 × 3 dilations (opening), alternating between buffer and
// scratch so the result ends in buffer; scratch needs buffer's height, width and its own pixels
// and holds rubbish afterwards. vImageDilateErode is the closing. count <= 0 does nothing.
void vImageErodeDilate(vImage_Buffer* buffer, vImage_Buffer* scratch, int count);
void vImageDilateErode(vImage_Buffer* buffer, vImage_Buffer* scratch, int count);

// Canny edge picture in place: R = G = B = 255 on edges, 0 elsewhere, a one-pixel frame of 0;
// alpha unchanged. The buffer is turned grey and blurred first.
void vImageCanny(vImage_Buffer* buffer, float low, float high);
