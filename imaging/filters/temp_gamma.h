// Temporary gamma tables applied to a rectangle of a world before a filter chain.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Applies temporary gamma table type to rect of world, in place.
void HS_tmpGamma(GWorldPtr world, Rect rect, short type);
