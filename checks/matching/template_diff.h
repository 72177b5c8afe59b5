// Template search of a stamp picture near its expected place, by two engines:
//
// - the difference search of 16-bit worlds (FindImage_SSE over SubImage16): the absolute
//   difference of the red channel, a coarse grid of at most about 32 × 32 positions, then single
//   pixels around the best one, with a running bound that ends each comparison once it is worse
//   than the best so far;
// - the correlation search (FindByCV, cvVecFind16_Scale and its wrappers, FindPicByCV): the
//   normalised correlation coefficient of the library's template matching, on copies reduced so
//   that the pattern's shorter side is about 16 pixels, refined at full size around the coarse hit.
//
// Offsets are the found place minus the expected place in pixels (h to the right, v downward).
// Match levels are correlation coefficients; a level below 0.3 is no match, and the searches
// answer levels × 100. Picture worlds hold the picture at the pattern rectangle's coordinates (a
// world whose bounds are that rectangle, or a larger one). Nothing survives a call: every working
// image is made and freed inside it.
#pragma once

#include <cstdint>

#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

// The least correlation level that counts as found.
inline constexpr float kLeastMatchLevel = 0.3f;

// The difference search: for each of count pictures the pattern rectangle rect is compared with the
// world around it, within the object's search margins (low byte horizontal, high byte vertical;
// a histogram object with no margins searches its search-range byte in both directions). The
// compared width is cut to a multiple of 8 pixels. offset receives the best displacement, count the
// index of the best picture. Returns the best difference in percent (0 identical; 100 nothing
// compared, also for a rectangle narrower than 8 pixels); 0 with no pictures. Positions whose
// rectangle would leave the world or a picture are skipped, never read.
float FindImage_SSE(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Rect rect, Point* offset, short* count);

// The red-channel difference of a 16-bit world's rectangle against a picture's rectangle of the
// same size: the sum over every pixel of |red_a - red_b| × 4 (the high byte masked with 0x7C), in
// 64 bits. After each row a sum above bound ends the comparison with 100. Otherwise bound becomes
// the sum and the result is sum / (width × height × 124) × 100. Both rectangles must lie inside
// their worlds (the caller's duty). The vector path takes 8 pixels a step when gHasSSE allows;
// SubImage16Plain is its plain twin, giving the same numbers.
float SubImage16(GWorldPtr world, Rect worldRect, GWorldPtr picture, Rect pictureRect, std::uint64_t* bound);
float SubImage16Plain(GWorldPtr world, Rect worldRect, GWorldPtr picture, Rect pictureRect,
                      std::uint64_t* bound);

// The correlation search of count pictures for rect within the object's search margins (as
// FindImage_SSE). An axis whose search range is cut by the world's edge reports 0. With a reduction
// the coarse hit is refined at full size; a refined level under 0.3 reports (0, 0). offset receives
// the best displacement and count the best picture's index. Returns the best level × 100 (0 with no
// pictures; -100 when no picture could be matched).
float FindByCV(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Rect rect, Point* offset, short* count);

// The reduction that brings the pattern's shorter side to about 16 pixels: max(16 / height,
// 16 / width), at least 0.1; 0 (no reduction) when it would exceed one half or the pattern is empty.
double getFindScale(const Rect* pattern);

// The correlation search of each picture of the null-ended list for the pattern rectangle inside
// searchRect (clipped to the world in place). A scale above 0 reduces the images by it; below 1 the
// best picture is then refined at full size within a window of one reduced pixel. offsets[i]
// receives picture i's displacement, (0, 0) when its level is below 0.3; best the best picture's
// index. A stop level above 0 ends the walk once the best level exceeds it. Returns the best level
// × 100, truncated; -100 when nothing could be matched.
int cvVecFind16_Scale(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect,
                      Point* offsets, short* best, float scale, float stopLevel);

// cvVecFind16_Scale with getFindScale of the pattern and no stop level.
int cvVecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
                short* best);

// The chip finder's search: at most 24 pictures of the null-ended list, reduced by getFindScale when
// reduce is set, stopping at the first picture whose level exceeds 0.85. level receives the best
// level × 100, best its index. Returns the best picture's offset packed in 32 bits (v in the low
// half, h in the high half); 0 when nothing was found.
long cvVecFind16_ForChip(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect,
                         long* level, short* best, unsigned char reduce);

// The picture search of the null-ended picture list for the pattern rectangle in the search area
// (clipped to the world): first on the colours at the given level, then, when that level was not
// reached, on edge pictures at 0.3 measured from the centred place. Returns the offset packed in
// 32 bits (h high, v low); 0 when the best stays below level - 0.1.
long FindPicByCV(GWorldPtr world, Rect area, PicHandle* pictures, Rect pattern, float level);

// The object's own pictures searched in its rectangle grown by 5 pixels at level 0.3; a non-zero
// offset moves the object by it. Returns the packed offset (0 when nothing moved).
long FindPicByCV(OBJ** obj, GWorldPtr world);

// One comparison of an ARGB pattern with the image at the place's top-left corner (an image of at
// least 4 bytes a pixel is copied unchanged, any other read as 16-bit pixels), scored by the
// integral-image match; at most 2.
float check_pattern(const vImage_Buffer* pattern, const vImage_Buffer* image, Rect place, float level);

// The acceptance level for a picture of the image's size, from 0.8 (0.7 on machines with RGB
// lighting) falling by 0.003 (0.004 from 18 on) a pixel of distance from 18 of the effective side
// sqrt(w × e), plus bias × 0.05; kept between 0.4 and the base.
float get_global_matchLevel(const vImage_Buffer* image, float bias);
float get_global_matchLevel(const vImage_Buffer* image);
