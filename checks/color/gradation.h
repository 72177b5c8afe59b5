// The gradation step of the filter chain, shared by the channel pick's preview, the run's filter
// chain, the basic check's ST05 area and the board view's live test of an object.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// One gradation step by code over area of the pixel map: mode 0 both directions, 1 vertical when
// the area is wider than high (else horizontal), 2 vertical when it is at least as high as wide
// (else horizontal), 3 up-down, any other mode nothing. Level 0 takes the fine operators, other
// levels the large-kernel ones with that level.
void doGrade(PixMapHandle pixels, Rect* area, short code);
// The object's gradation step (its grade code); with colour pick-up on, the fillet variant.
// Nothing for a null object.
void doGrade(PixMapHandle pixels, Rect* area, OBJ** obj);

} // namespace q7n::color
