// The two multi-point scratch detectors, for a scratch object with picked colour points.
//
// Both work in the object's own coordinates: the object's rectangle R (moved by the alignment to
// its taught picture when its search range is not 0) is copied out of the capture world into
// 32-bit work images with the bounds R, blurred, and painted with the picked colours
// (checks/color/scratch_points.h) inside the mask world (bounds R: white inside the object's mask,
// black elsewhere). The scratch check compares the rectangles and values they give with the
// object's limits; they judge nothing themselves.
//
// Work images are made and freed within one call; the paintings run on the worker task pool, the
// scans and fills on the calling thread.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The scratch areas: pixels of another colour enclosed by a large enough picked-colour region,
// regions of NG colours (exclusion colours while the preference marks them NG) and, when the
// object uses its taught picture, places where the taught picture has a picked colour and the
// image has not. At most max rectangles in board-image coordinates, in scan order of their first
// pixel. The number written; 0 without points, -1 when a work image cannot be made.
long scratch_multi_points(OBJ** obj, GWorldPtr world, GWorldPtr mask, long max, Rect* rects,
                          Boolean analysis);

// How much of the area the NG colours (kind 0) and the picked colours (kind 1) cover: each region
// apart when the object detects each area, else one box per kind (NG colours first). For entry i
// its rectangle, its coverage 0..1 and its kind. The number written; 0 or -1 as above.
long scratch_area_detects(OBJ** obj, GWorldPtr world, GWorldPtr mask, long max, Rect* rects, double* values,
                          UInt8* kinds, Boolean analysis);

namespace q7n::color {
// Whether a missing-colour area of w x h pixels holding k of them is a scratch: filled enough,
// and either not thin or not elongated.
bool scratchMissingAreaKept(long w, long h, long k);
} // namespace q7n::color
