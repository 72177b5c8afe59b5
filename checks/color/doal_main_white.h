// The DOAL picture with the main frame's white added back: for each pixel a of worldA and b of
// worldB (the main frame) in rect, the brightness gain of b (32-bit: max(0, m - 24) with
// m = avg(avg(G, B), R); 16-bit: m * m / 4 on 5-bit levels) scales b's channels into increments
// ((level x gain) >> 8) that are added to a, capped at full scale. On the RGB DOAL2 machine the
// increment of the channel opposite the side LED (blue for a red LED, red for a blue one) is
// lowered by 32 (4 in 16-bit worlds). Mode 1, 2 and 3 then lower the other two channels by the
// rise of blue, red or green. The result lands in worldC at the pixel's offset from rect's
// top-left corner. Worlds of other depths, or of depths that differ, are left alone.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// 0 ordinary machine; on the RGB DOAL2 machine 1 with a red side LED, 2 with a blue one.
int isHML_();

} // namespace q7n::color

void Sub_DOAL_MainWhite(GWorldPtr worldA, GWorldPtr worldB, Rect rect, GWorldPtr worldC, long mode);
