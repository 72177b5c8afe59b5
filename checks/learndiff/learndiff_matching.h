// Rectangle matching of the learned-difference node: how far the board has moved against the
// learned look. The answer is two points of one matching frame: base, where the learned image sits,
// and offset, where the target image sits; offset - base is the target's displacement.
//
// The measure of a rectangle is the mean absolute byte difference of its pixels (every byte of a
// 32-bit pixel, the three floats of a float-world pixel). The search tries candidates (i, j) of
// the window `width` (v, h), i outer and j inner, first on half-size copies (coarse), then the
// 3 x 3 candidates around twice the coarse winner at full size (fine); a candidate's sum runs over
// the rectangles in list order and a later candidate wins only on a strictly smaller sum.
//
// A rectangle whose moved area has no overlap with the learned image at a candidate leaves that
// candidate out of the search: it can never win. A rectangle outside the learned image altogether
// adds nothing to any candidate. When no candidate of the fine stage can be measured, offset
// equals base (no displacement).
//
// One rectangle as wide as the learned image is aligned by the position-adjustment measure over
// the whole image instead, and both points are made non-negative.
//
// Planar images are aligned by Iutil_AutoRectsMatching (imaging/iutil/rect_matching.h).
//
// Threads: a measure of a tall area is cut into bands over the worker task pool; every band's sum
// is exact and the mean is taken over the whole area once, so the value is the same for any number
// of tasks. The candidates run one after another on the calling thread. The worlds must not change
// during a call.
#pragma once

#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {
// The value of a float measure without overlap.
constexpr float kNoOverlapValue = 9999.0f;
} // namespace q7n::learndiff

// 32-bit or float ('b48r') worlds, both of the same kind; rectangles in node (image) coordinates.
void AutoRectsMatching(OpaqueGrafPtr* learned, OpaqueGrafPtr* target, Rect* rects, unsigned short count,
                       Point width, Point* base, Point* offset);

// Mean absolute difference of all four bytes of the pixels of area ra of a and area rb of b (32-bit
// worlds). Each area is clipped to its world first; the measured area is their common size. 0 for
// an empty area.
float MP_CalcMatchingRectValue(OpaqueGrafPtr* a, OpaqueGrafPtr* b, Rect ra, Rect rb);

// The same measure for float worlds with the placement inside: r is clipped to the learned image,
// the learned image is placed at (hBase, vBase) and the clipped rectangle at (hShift, vShift);
// their overlap, moved back by each placement, gives the learned and the target area.
// kNoOverlapValue when the clipped rectangle or the overlap is empty.
float FloatGWorld_CalcMatchingRectValue(OpaqueGrafPtr* learned, OpaqueGrafPtr* target, Rect r, short hBase,
                                        short vBase, short hShift, short vShift);
