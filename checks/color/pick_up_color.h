// The colour pick-up effect of the filter chain: the red-scale colour effect of a level applied to
// a rectangle of a world.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Applies the effect of level (-15 to 16) with the preference parameter to rect of world; the
// last argument is 0.
void PickUpColorEffect(GWorldPtr world, Rect rect, SInt16 parameter, SInt16 level, long unused);
