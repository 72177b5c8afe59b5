// Block finding in two-tone images: the largest block of a pure colour.
#pragma once

#include "platform/lists/chain.h"
#include "platform/toolbox/quickdraw_types.h"

// One block a fill found: its painted area, the seed it was filled from and its bounds (right and
// bottom exclusive).
class FillNode : public CNode {
public:
    FillNode(SInt32 blockArea, SInt32 fromH, SInt32 fromV, Rect blockBounds)
        : area(blockArea), seedH(fromH), seedV(fromV), bounds(blockBounds) {}

    SInt32 area;
    SInt32 seedH;
    SInt32 seedV;
    Rect bounds;
};

// The blocks of a search, the one found last at the head.
class FillList : public CChain {};

// Keeps the largest 8-connected block of a colour inside rect: colour 0, 1, 2 selects pure red,
// green, blue (16 bits: 0x7C00, 0x03E0, 0x001F, other values are the colour itself; 32 bits:
// opaque red, green, blue, other values 0). Every block is first painted white; every block but
// the largest then becomes black. rect becomes the largest block's bounds and its area is
// returned; of equal blocks the one found last in scan order stays. Without a block nothing
// changes and 0 is returned.
long GetLargeBlock(PixMapHandle map, Rect* rect, short colour);
