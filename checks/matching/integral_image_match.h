// The histogram and profile score of two equal-size ARGB pictures (the score of the pattern check
// and of the automatic stamp paste), and the search of a small picture inside a larger one by
// block sums of grey summed-area tables, walked in a square spiral from the expected place.
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw.h"

// Histogram score (at most 1) plus Shape_match (at most 1) of picture a against picture b, both
// read over a's height and width; 2.0 for equal pictures. A channel in which b lies wholly below 8
// is left out of the histogram score; with every channel left out the histogram score is 0. A
// null picture, or b smaller than a, answers 0. The level has no effect.
float IntegralImage_match(const vImage_Buffer* a, const vImage_Buffer* b, float level);

// Profile score (at most 1) of the row and column brightness profiles of a and b (b read over a's
// size), less a penalty for a differing count of peaks when the picture is about twice as long as
// wide. A null or empty picture, or b smaller than a, answers 0. The level has no effect.
float Shape_match(const vImage_Buffer* a, const vImage_Buffer* b, float level);

// Best place of the template inside the image as an offset (v, h) from the centre of the range of
// positions. Both tables are grey summed-area tables whose widths are the rectangles' widths + 1;
// the template is compared in step × step cells (step below 1 counts as 1). Every position of the
// range is visited; (0, 0) when the template does not fit inside the image or a table is missing.
Point searchByIntegralImage(const std::uint32_t* imageTable, const std::uint32_t* templateTable,
                            Rect imageRect, Rect templateRect, long step);

// Builds the grey tables of both buffers and searches the template inside the search buffer.
Point vImageDeSearch(const vImage_Buffer* searchBuffer, const vImage_Buffer* templateBuffer, long step);

// Finds a picture (drawn at pictureRect's size) inside searchRect of the world, both edge
// filtered; large pictures are first searched at a half or a quarter of their size and then
// refined within f + 1 pixels. The offset (v, h) from the picture centred in searchRect; (0, 0)
// when a picture, a world or memory is missing. Parts of the search rectangles outside the world
// read as black.
Point vImageDeSearch(PicHandle picture, Rect pictureRect, GWorldPtr world, Rect searchRect, long step);
