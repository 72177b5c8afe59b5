// The reference that single LED pictures are judged against, built from the stored pictures of
// every LED package object of the current side: their average picture, its edge mask, the LED area
// mask and the LED base image with the LED rectangle, and the grey level above which a blob in the
// LED area counts as a bubble candidate.
//
// Buffers are 32-bit A, R, G, B. Every function that fills a buffer gives it a new malloc block
// that the caller frees with free (and frees the previous one before the call).
#pragma once

#include <cstdint>
#include <vector>

#include "checks/led/led_horizontal.h" // _bubbleCheckThreshold and its count
#include "model/objects/obj_record.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// Averages the stored pictures of the current side's objects into average (A 255, R, G, B the
// truncated means) and its edge mask into edgeMask; appends every object carrying a stored picture
// to list (when given), also those whose picture is left out. A picture that does not decode or
// whose size differs from the first one's is left out. Answers the number averaged; with no stored
// picture at all both buffers are left untouched.
int32_t makeAverageVim(vImage_Buffer* average, vImage_Buffer* edgeMask, std::vector<OBJ**>* list);

// The LED area mask (LED pixels pure red) and the LED base image (base green, rows crossed by the
// LED black) of the average picture, each of its size; answers the LED rectangle (empty when the
// average shows no LED).
Rect makeLedAreaVim(const vImage_Buffer* average, vImage_Buffer* ledArea, vImage_Buffer* ledBase);

// (largest grey + mean grey) / 2 of the average over the LED area; 168 when there is none.
int32_t getBubbleCheckThreshold(const vImage_Buffer* average, const vImage_Buffer* ledArea);

namespace q7n::led {

// The default bubble threshold.
inline constexpr int32_t kBubbleCheckThresholdDefault = 168;

// Dims the 12-pixel strip down the middle of the package (at 40 % of its width for the
// upright-turned variant) in the edge mask by the factor 0.5 + gLEDCenterMaskLevel / 100: the
// package's body seam there is no defect. The package is the largest bright region of the average.
void applyCenterMask(const vImage_Buffer* average, vImage_Buffer* edgeMask);

// The bubble check's treatment of the package's top and bottom ends in the edge mask: the top and
// bottom 8 % of the rows dilated (5 x 5) and blurred, and a white bar two rows high over the middle
// 60 % of the first and last rows. Nothing for a mask under 13 rows.
void dilateEdgeBands(vImage_Buffer* edgeMask);

// The edge mask made anew from the average (the centre-mask preview): false without an average;
// for the package check with terminals dimmed by applyCenterMask and blurred.
Boolean rebuildEdgeMask(const vImage_Buffer* average, vImage_Buffer* edgeMask);

// The outcome of decoding an object's stored picture.
enum class StoredPicture {
    none,      // no stored picture (mark not set, no bytes) or bytes that are not an image
    notPixels, // an image that did not convert to 32-bit pixels (size still known)
    decoded,   // pixels in the buffer (caller frees them with free)
};

// Decodes the stored LED picture of the object (the bytes at kObjLedPicture, marked by
// kLedPictureMark) into a new 32-bit ARGB buffer that the caller owns. pointSize, when given,
// receives the image's size whenever the bytes decoded as an image.
StoredPicture decodeStoredPicture(OBJ** obj, vImage_Buffer* out, NSSize* pointSize = nullptr);

} // namespace q7n::led
