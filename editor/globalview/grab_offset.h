// The displacement between two grabs of one camera field under different lightings (the main image
// and the DOAL crack image): each image is reduced to a column and a row brightness profile of its
// red plane, the profiles are normalised and the shift within -16 .. +15 pixels at which the second
// image's profiles best match the first's is taken. The two images' profiles are summed on the task
// pool at the same time; the pool runs one measurement at a time.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

// The offset of second's content against first, two 32-bit worlds of one size measured over the
// second's bounds, packed as horizontal << 16 | (vertical & 0xFFFF). An axis with no shift to tell
// apart (32 pixels or fewer, or a profile that is flat) answers 0 on that axis.
SInt32 getMainImageOffset(GWorldPtr first, GWorldPtr second);

// Adds the red plane of rect (in the world's own coordinates) into columns (one per pixel column)
// and rows (one per pixel row).
void get_fx_fy(GWorldPtr world, Rect rect, float* columns, float* rows);

// Divides every entry by the profile's maximum when that maximum is not 0.
void fit_fyx(float* profile, int count);

// The shift s in -16 .. +15 at which second(j) best matches first(j - s); 0 when no shift matches
// better than another.
int offset_xy(const float* first, const float* second, int count);

} // namespace q7n::globalview
