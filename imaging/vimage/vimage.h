// The vector image calls the image toolkit is written against: convolution, tent blur, flat
// erosion and dilation, contrast stretch, equalisation, scaling, table look-up and histograms of
// 8-bit ARGB buffers (alpha, red, green, blue bytes in memory order).
//
// The calls keep the library's documented behaviour that the toolkit relies on:
// - results go from a source buffer into a destination buffer of the same height and width;
// - kvImageEdgeExtend repeats the outermost pixels outwards, kvImageLeaveAlphaUnchanged copies the
//   source's alpha byte unfiltered;
// - kernels are read row by row, the first row lying on the row above the pixel (no flipping);
// - integer results are clipped to 0..255 per channel.
// Only what the toolkit uses is offered: region-of-interest offsets must be 0 and morphology
// kernels must be flat (all zero). Other requests are refused with their result code.
#pragma once

#include <cstdint>

#include "platform/toolbox/vimage_buffer.h"

using vImage_Error = long;
using vImage_Flags = std::uint32_t;
using Pixel_8888 = std::uint8_t[4];

enum : vImage_Error {
    kvImageNoError = 0,
    kvImageRoiLargerThanInputBuffer = -21766,
    kvImageInvalidKernelSize = -21767,
    kvImageInvalidEdgeStyle = -21768,
    kvImageInvalidOffset_X = -21769,
    kvImageInvalidOffset_Y = -21770,
    kvImageMemoryAllocationError = -21771,
    kvImageNullPointerArgument = -21772,
    kvImageInvalidParameter = -21773,
    kvImageBufferSizeMismatch = -21774,
    kvImageUnknownFlagsBit = -21775,
};

enum : vImage_Flags {
    kvImageNoFlags = 0,
    kvImageLeaveAlphaUnchanged = 1,
    kvImageCopyInPlace = 2,
    kvImageBackgroundColorFill = 4,
    kvImageEdgeExtend = 8,
    kvImageDoNotTile = 16,
    kvImageHighQualityResampling = 32,
    kvImageTruncateKernel = 64,
};

// Convolution with an integer kernel. Each channel's sum of products is divided by the divisor
// (0 counts as 1) with rounding half up: floor((sum + divisor / 2) / divisor) for a non-negative
// sum; a negative sum gives 0. Edge modes: kvImageEdgeExtend repeats the border pixels,
// kvImageBackgroundColorFill uses backgroundColor outside, kvImageTruncateKernel uses only the
// kernel part inside the image (divisor unchanged), none of them copies the source where the
// kernel does not fit. With kvImageLeaveAlphaUnchanged the alpha byte is copied.
vImage_Error vImageConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                     vImagePixelCount srcOffsetToROI_X, vImagePixelCount srcOffsetToROI_Y,
                                     const std::int16_t* kernel, std::uint32_t kernel_height,
                                     std::uint32_t kernel_width, std::int32_t divisor,
                                     const Pixel_8888 backgroundColor, vImage_Flags flags);

// Tent (triangle) blur: the separable kernel with weights r + 1 - |i| in each direction,
// r = kernel size / 2, divided by its own sum with the rounding rule above. Sizes must be odd.
vImage_Error vImageTentConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                         void* tempBuffer, vImagePixelCount srcOffsetToROI_X,
                                         vImagePixelCount srcOffsetToROI_Y, std::uint32_t kernel_height,
                                         std::uint32_t kernel_width, const Pixel_8888 backgroundColor,
                                         vImage_Flags flags);

// Minimum and maximum filters over a kernel_width x kernel_height rectangle (odd sizes), every
// channel alpha included unless kvImageLeaveAlphaUnchanged; near the edges only pixels inside the
// image count. The kernel must be all zero (a flat structuring element).
vImage_Error vImageErode_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                  vImagePixelCount srcOffsetToROI_X, vImagePixelCount srcOffsetToROI_Y,
                                  const unsigned char* kernel, vImagePixelCount kernel_height,
                                  vImagePixelCount kernel_width, vImage_Flags flags);
vImage_Error vImageDilate_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                   vImagePixelCount srcOffsetToROI_X, vImagePixelCount srcOffsetToROI_Y,
                                   const unsigned char* kernel, vImagePixelCount kernel_height,
                                   vImagePixelCount kernel_width, vImage_Flags flags);

// Per-channel contrast stretch: the smallest value present becomes 0 and the largest 255,
// v' = floor(((v - lo) * 255 + (hi - lo) / 2) / (hi - lo)); a channel with one value is copied.
vImage_Error vImageContrastStretch_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            vImage_Flags flags);

// Per-channel histogram equalisation: with c(v) the count of values up to v and c0 that of the
// smallest value present, v' = floor(((c(v) - c0) * 255 + (n - c0) / 2) / (n - c0)) over the n
// pixels; a channel with one value is copied.
vImage_Error vImageEqualization_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                         vImage_Flags flags);

// Resampling of the whole source into the whole destination with a Lanczos kernel.
vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                  vImage_Flags flags);

// Channel tables (a null table leaves that channel as it is).
vImage_Error vImageTableLookUp_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                        const std::uint8_t* alphaTable, const std::uint8_t* redTable,
                                        const std::uint8_t* greenTable, const std::uint8_t* blueTable,
                                        vImage_Flags flags);

// Four 256-bin histograms, in the order alpha, red, green, blue.
vImage_Error vImageHistogramCalculation_ARGB8888(const vImage_Buffer* src, vImagePixelCount* histogram[4],
                                                 vImage_Flags flags);

// Geometry of whole buffers.
// Quarter turns counter-clockwise: rotation constant 0 none, 1 a quarter, 2 a half, 3 three
// quarters. The source is centred on the destination (which has width and height exchanged for
// 1 and 3 when the whole image is to fit); destination pixels the turned source does not cover
// take backColor with kvImageBackgroundColorFill and are left as they are without it.
enum : std::uint8_t {
    kRotate0DegreesClockwise = 0,
    kRotate90DegreesCounterClockwise = 1,
    kRotate180DegreesCounterClockwise = 2,
    kRotate270DegreesCounterClockwise = 3,
};
vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                     std::uint8_t rotationConstant, const Pixel_8888 backColor,
                                     vImage_Flags flags);
// A free turn by the angle (radians, positive counter-clockwise on the screen) about the centres
// of both buffers, bilinear; destination pixels the turned source does not cover take backColor
// with kvImageBackgroundColorFill and are left as they are without it. The source may be the
// destination. tempBuffer is not used.
vImage_Error vImageRotate_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                   float angleInRadians, const Pixel_8888 backColor, vImage_Flags flags);
// Top-to-bottom and left-to-right mirror images into a destination of the same size.
vImage_Error vImageVerticalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            vImage_Flags flags);
vImage_Error vImageHorizontalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                              vImage_Flags flags);

// Richardson-Lucy deconvolution, per channel in floating point: starting from the source as the
// estimate e, each iteration makes e = e × K2(src ÷ K(e)), K the kernel divided by its divisor and
// K2 the second kernel (the first one mirrored when it is null); the result is rounded to the
// nearest integer and clipped to 0..255. Edge modes as the convolution's (kvImageEdgeExtend,
// kvImageBackgroundColorFill); with kvImageLeaveAlphaUnchanged the alpha byte is copied.
vImage_Error vImageRichardsonLucyDeConvolve_ARGB8888(
    const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer, vImagePixelCount srcOffsetToROI_X,
    vImagePixelCount srcOffsetToROI_Y, const std::int16_t* kernel, const std::int16_t* kernel2,
    std::uint32_t kernel_height, std::uint32_t kernel_width, std::uint32_t kernel_height2,
    std::uint32_t kernel_width2, std::int32_t divisor, std::int32_t divisor2,
    const Pixel_8888 backgroundColor, std::uint32_t iterationCount, vImage_Flags flags);
