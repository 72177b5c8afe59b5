// Block finding in two-tone images: so far the largest block of a pure colour.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Keeps the largest 8-connected block of a colour inside rect: colour 0, 1, 2 selects pure red,
// green, blue (16 bits: 0x7C00, 0x03E0, 0x001F, other values are the colour itself; 32 bits:
// opaque red, green, blue, other values 0). Every block is first painted white; every block but
// the largest then becomes black. rect becomes the largest block's bounds and its area is
// returned; of equal blocks the one found last in scan order stays. Without a block nothing
// changes and 0 is returned.
long GetLargeBlock(PixMapHandle map, Rect* rect, short colour);
