// Block finding in two-tone images: the largest block of a pure colour.
#pragma once

#include "imaging/fill/seed_fill.h"
#include "platform/lists/chain.h"
#include "platform/system/hooks.h"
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

// One accepted block of the block finders, in a relocatable handle of consecutive entries.
struct PaintParam {
    Rect rect;        // bounds, right and bottom exclusive
    RgnHandle region; // the block's pixels, owned by the entry
    SInt32 area;      // pixels painted by the fill (gap-filled pixels not included)
    Point centre;     // gravity centre of the block
    SInt32 spare;     // not set by the block finders
    float score;      // 0 when made; left for the measuring code
};
using PaintParamPtr = PaintParam*;
using PaintParamHandle = PaintParam**;

// The number of entries of a handle, and its disposal with every entry's region.
long PaintParamCount(PaintParamHandle h);
void DisposePaintParam(PaintParamHandle h);

// The filtering fill of the first block finder: paints a block with the mark, counts how many of
// its pixels also have the target colour in a second image, closes short gaps, and rejects the
// block (repainting it with cutColor) by size, shape, fill ratio and gap share.
class CFillSmallCutDubleBuufer : public CFillSmallCut {
public:
    CFillSmallCutDubleBuufer() = default;
    ~CFillSmallCutDubleBuufer() override;
    void myFill16(long h, long v) override;
    using CFillSmallCut::myFill16;
    void myFill32(long h, long v) override;

    PixBases secondBases{};
    SInt32 coincidence = 0;
    Boolean gapFill = 0;
    SInt16 rowGap = 0;
    SInt16 colGap = 0;
    SInt32 minSide = 0;
    SInt32 maxAspect = 0;
    SInt32 maxGapPercent = 0;
    SInt32 rejectFlags = 0;

private:
    void fillBlock(long h, long v);
};

enum : SInt32 {
    kBlockNothingPainted = 0x1,
    kBlockTooSmall = 0x2,
    kBlockNoCoincidence = 0x4,
    kBlockEmptyBounds = 0x8,
    kBlockSideOrBorder = 0x10,
    kBlockAspect = 0x40,
    kBlockSparse = 0x80,
    kBlockGapShare = 0x100,
};

namespace q7n::imaging {

// The block finders' limits as the preference record and the system configuration hold them.
struct BlockFindingSettings {
    bool useSecondFinder = false; // the second finder instead of the first
    SInt32 gapNarrow = 0;         // gap limit when (flags & 6) == 2
    SInt32 gapWide = 0;           // gap limit otherwise
    SInt32 minArea = 0;
    SInt32 minSide = 0;
    SInt32 maxAspect = 0; // the second finder reads it as a minimum ratio in percent
    SInt32 maxGapPercent = 0;
};

// The settings layer (above this one) answers with the loaded record's words; not configured,
// every limit is 0 (the values of an empty record).
struct BlockFindingHooks {
    static constexpr const char* kHookBag = "imaging.blockFinding";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<BlockFindingSettings()> settings{"settings", [] { return BlockFindingSettings{}; }};
};

} // namespace q7n::imaging

// Every 8-connected block of the 15-bit colour in rect, filtered by the fill above against the
// second image. Accepted blocks end in 0x7FE0 at 16 bits (rejected 0x0001); at 32 bits accepted
// blocks are opaque 0xFFFFFF00 and rejected ones opaque 0x000001. With flags bit 1 the accepted
// blocks are listed (row by row from the top); none without a listed block or after a fill's
// seed stack overflowed.
PaintParamHandle FindBlockDubleBuufer(PixMapHandle map, PixMapHandle second, Rect rect, short colour,
                                      long flags);
// The simpler finder: a block is accepted when larger than minArea with non-empty bounds, and at
// 32 bits its side ratio (percent) not below maxAspect. Every painted block ends 0x7FE0 at 16
// bits; at 32 bits each listed block is painted with its own alpha (255, 254, ..., never below 1)
// until the alpha is set back to 255. The second image is not used.
PaintParamHandle FindBlockDubleBuufer2(PixMapHandle map, PixMapHandle second, Rect rect, short colour,
                                       long flags);

extern template class q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>;
