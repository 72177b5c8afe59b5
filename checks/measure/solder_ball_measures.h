// What the solder-ball check measures beyond its own pixel classes: the bright round specular
// highlights of the main-light image (highlight blobs), the circularity of a labelled group, the
// mean level of the edge image over a rectangle, how much of a rectangle's inner part is highlight,
// the removal of highlights a found ball has used, and the synthetic display image built from the
// highlights.
//
// Images are 32-bit, bytes A, R, G, B in memory order. In the highlight image H a highlight pixel
// has alpha 254 (white); everything else is opaque black once MainHighlightImage has run. A blob
// is a record of the connected-group labelling: labelNum 0 means removed, count 0 used up.
// Rectangles are in image coordinates, rows counted from the top.
#pragma once

#include "imaging/labelling/colour_groups.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::measure {

using HighlightBlobs = q7n::labelling::LabelGroups;

// Area and aspect tolerances of the highlight shape test for a blob of `count` pixels.
struct HighlightTolerance {
    float area = 0;
    float aspect = 0;
};
HighlightTolerance highlightTolerance(int highlightMode, int count);

// Turns H into the highlight image and returns its surviving blobs: H binarised at whiteLevel,
// white groups labelled with fill mark 254 (groups of at most 9 pixels dropped in mode 1, 4
// otherwise; groups above dmax² pixels painted black), then blobs too big, out of round or not
// mirror-symmetric removed. Afterwards H is black except the surviving highlight pixels.
HighlightBlobs MainHighlightImage(vImage_Buffer* H, int dmax, int whiteLevel, int highlightMode);

// Circularity (0..1) of the group `label` of the 16-bit label map (one word per pixel of the
// image, row after row) inside rect: the outline is traced (at most 1,024 points) and the sum of
// the quarter of its distances to rect's centre that are smallest is divided by the sum of the
// largest quarter. 0 when it cannot be measured (no pixel, fewer than 6 points, trace too long).
float isCircleCheck(const vImage_Buffer* image, const UInt16* labelMap, Rect rect, int label);

// The mean of (R + G + B) / 3 over rect, divided by 255; 0 for an empty rectangle.
float has_edge_level(const vImage_Buffer* image, Rect rect);

// The highlight pixels (alpha 254) of H in rect shrunk on every side by a quarter of its smaller
// side (by 1 when that side is below 4).
int includeMainHighlightImage(const vImage_Buffer* H, Rect rect);

// Every blob whose rectangle meets rect: its highlight pixels in H turn black, its rect becomes
// the zero rectangle and its count 0.
void invalidateHighlightedArea(HighlightBlobs& blobs, vImage_Buffer* H, NSRect rect);

// Overwrites the image (the size of the main-light world) with the main-light picture in grey and
// its highlight pixels pure green. Nothing happens when there is no main-light world of that size.
void SyntheticImage(vImage_Buffer* image, int dmax, int whiteLevel, int highlightMode);

} // namespace q7n::measure
