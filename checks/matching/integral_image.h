// Summed-area tables of 32-bit ARGB buffers (alpha, red, green, blue bytes), rectangle means read
// from them, the mosaic of cell means of a picture and the block colour match of two pictures.
//
// A table of a W × H picture is (W + 1) × (H + 1) unsigned 32-bit entries, row by row; entry
// (i, j) is the sum over the pixels above row i and left of column j, so row 0 and column 0 are 0.
// Colour tables hold four such planes one after the other: R + G + B, then R, G and B. Sums are
// taken modulo 2^32: a rectangle's sum read by four look-ups stays exact while the rectangle's own
// sum is below 2^32, even where the entries have wrapped. Tables are zero-filled heap arrays freed
// with free; a builder answers null for a null or empty buffer or refused memory.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"
#include "platform/toolbox/vimage_buffer.h"

// A colour table with its size; owns data (freed by ReleaseIntegralImage).
struct iImage_Buffer {
    std::uint32_t* data;
    SInt32 rows;    // H + 1
    SInt32 columns; // W + 1: a plane's row stride in entries
};

// Colour table of the whole buffer.
std::uint32_t* IntegralImage_rgb(const vImage_Buffer* buffer);
// Colour table of the pixels inside rect (pixel (left + x, top + y) is table pixel (x, y)); a
// rectangle that does not lie inside the buffer gives null.
std::uint32_t* IntegralImageARGBInRect(const vImage_Buffer* buffer, Rect rect);
// One plane of grey floor((R + G + B) / 3).
std::uint32_t* IntegralImage_gray(const vImage_Buffer* buffer);
std::uint32_t* IntegralImageGrayInRect(const vImage_Buffer* buffer, Rect rect);
// One plane of the byte at data + offset + y × rowBytes + x × stride (stride 4, offset 1..3: one
// channel). A stride below 1 or an offset that leaves a row's bytes gives null.
std::uint32_t* IntegralImage_color1(const vImage_Buffer* buffer, long stride, long offset);

// data = IntegralImage_rgb (buffer); rows and columns are set only when a table was made.
void CreateiImageFromvImage(iImage_Buffer* record, const vImage_Buffer* buffer);
void CreateiImageFromvImageRect(iImage_Buffer* record, const vImage_Buffer* buffer, Rect rect);
// Frees data and zeroes the three fields; a null record is ignored.
void ReleaseIntegralImage(iImage_Buffer* record);

// Truncated mean R, G and B over the pixel rectangle rect (0 <= left < right <= W, 0 <= top <
// bottom <= H) of the record's picture, each the low byte of its mean. Nothing is written when the
// record has no table or the rectangle is empty or outside the table.
void getIntegralImageRGB(const iImage_Buffer* record, Rect rect, UInt8* red, UInt8* green, UInt8* blue);

// Means of an n × n grid of cells (row by row) as 4 floats per cell: 0, R, G, B. Cells are rounded
// to whole pixels (ties to even), widened to one pixel when empty and moved back inside the
// picture, so they may overlap or leave a column out. Nothing is written for n < 1.
void getViamgeRGB(const vImage_Buffer* buffer, float* cells, long n);
// The same as an n × n mosaic of ARGB8888 pixels 255, R, G, B (4 × n × n bytes).
void getViamgeRGB(const vImage_Buffer* buffer, UInt8* mosaic, long n);

// 1.0 when every block of picture B has the colour of the same block of picture A within the
// tolerances that level sets (level 0: similarity 0.6, hue 46.7 degrees, saturation 0.15,
// lightness ratio 2; level 10 or more matches nothing), else 0.0. B is read with A's size; a
// record without a table, or a picture B smaller than A, answers 0.0.
float IntegralImage_match(const iImage_Buffer* a, const iImage_Buffer* b, float level);
