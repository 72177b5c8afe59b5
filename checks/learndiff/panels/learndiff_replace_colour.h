// Colour replacement in a 16-bit world: every pixel of a rectangle whose three 5-bit channels lie
// within a tolerance of a target colour takes a new colour.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

// target and newColour are host-order 16-bit pixel values (red in bits 10..14, green 5..9, blue
// 0..4); a negative tolerance counts as 0 and each channel's range is clipped to 0..31. The
// rectangle is clipped to the world; an empty one, a null world or one of another depth changes
// nothing. Replaced pixels keep their spare top bit clear. Answers 0.
SInt16 replaceColor16(GWorldPtr world, const Rect* rect, SInt16 target, SInt16 newColour, SInt16 tolerance);

} // namespace q7n::learndiff
