// The image side of the solder-paste area measurement: brightness thresholding, removal of short
// runs, the handle of paste blocks and the tinted view of the paint pattern.
#pragma once

#include "imaging/fill/block_finding.h"
#include <vector>

#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/regions.h"

namespace q7n::imaging {

// The area measurement's preference words for the paint pattern.
struct SolderPaintSettings {
    SInt32 saturationBoost = 0; // applied when 3..29
    SInt32 smoothingPasses = 0; // 0 none, at most 5 applied
    SInt32 longestStreak = 0;   // longest run removed as a streak, 0 none
    SInt32 joinDistance = 0;    // growth distance for joining blocks, 0 none
};

// Answers of the measurement layer above.
struct SolderPaintHooks {
    static constexpr const char* kHookBag = "imaging.solderPaint";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Not configured, every word is 0 (the values of an empty record).
    Slot<SolderPaintSettings()> paintSettings{"paintSettings", [] { return SolderPaintSettings{}; }};
    // The rectangles of the unmeasured components placed at a stage position, in painting order
    // and already in the port's coordinates (mode as PaintMeasureReject takes it; forView for the
    // view's conversion). Not configured, there are none.
    Slot<std::vector<Rect>(CGrafPtr, LongPoint, short, bool)> measureRejectRects{
        "measureRejectRects", [](CGrafPtr, LongPoint, short, bool) { return std::vector<Rect>{}; }};
    // The shape of the block of a colour in a rectangle: true with its name ("rect", "round8",
    // "round16", "round24", "round28", "oval" or another) written into name (at least 32 bytes).
    // Not configured, no shape is known.
    Slot<bool(PixMapHandle, Rect, long, char*)> whatShape{
        "whatShape", [](PixMapHandle, Rect, long, char*) { return false; }};
    // The current stage position; not configured, the origin.
    Slot<LongPoint()> stagePosition{"stagePosition", [] { return LongPoint{}; }};
};

} // namespace q7n::imaging

extern template class q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>;

// Set by the area measurement when the machine lights the paste with the DOAL lamp; it changes
// the tint of the paint pattern's view.
extern Boolean gArea_USE_DOAL;

// Turns rect of the port's pixels into the paint pattern of colour (a 15-bit code) and hands it to
// the block finder: smoothing, saturation boost (unless flags bit 0), then with band a brightness
// threshold at 3 * level + 50 percent and hole filling, else posterising for grey 0x4210, white,
// black and pure red, green or blue, else a hue and lightness match with the colour; then streak
// removal, the block finder (flags as it takes them) and, with flags bit 2, joining of nearby
// blocks. The pixels change in place. Returns the blocks, or none when a work world cannot be made
// (the picture unchanged) or the finder lists none.
PaintParamHandle PaintSolderPat(CGrafPtr port, Rect rect, short colour, short shift, short level, long flags,
                                unsigned char band);

// The places of unmeasured components at pos are painted into the port (yellow with
// gArea_USE_DOAL, else the port's pen colour; black is left set) and, with a list, stored in it;
// the count stops at kMeasureRejectPlaces and later rectangles overwrite the last place. Returns
// the count. The view form converts for the port it draws into and stores nothing.
constexpr long kMeasureRejectPlaces = 4095;
long PaintMeasureReject(CGrafPtr port, LongPoint pos, short mode, Rect* list);
long PaintMeasureRejectForView(CGrafPtr port, LongPoint pos);

// The paint pattern of colour tinted over the port's image of rect, with the unmeasured
// components painted first. Nothing changes when the work world cannot be made.
void ViewSolderPat(CGrafPtr port, Rect rect, short colour, short shift, short level);

// Every pixel of rect becomes black or white by the mean of its three channels (integer division
// by 3) against percent of the channel range (16 bits: percent * 31 / 100, 32 bits:
// percent * 255 / 100, truncated); a mean below the threshold gives black. At 32 bits only red,
// green and blue change.
void BandWhite(PixMapHandle map, Rect rect, short percent);

// Replaces, in each row (X) or column (Y) of *rect, every run of the key colour that another
// colour ends and that is at most longest pixels long by repl; a run reaching the far edge stays.
// key and repl are 16-bit pixel values; at 32 bits the key is widened and repl is widened too, or
// opaque black when below 2. Afterwards *rect loses a first or last row (X, only when longest is
// not 2) or column (Y, always) that holds no key pixel. Returns the number of pixels replaced.
long CutSmallLenX(PixMapHandle map, Rect* rect, short key, short repl, long longest);
long CutSmallLenY(PixMapHandle map, Rect* rect, short key, short repl, long longest);
// Both passes over a copy of rect; the sum of their counts.
long CutSmallLen(PixMapHandle map, Rect rect, short key, short repl, long longest);

// The number of blocks of a handle (0 for none) and its disposal with every block's region
// (nothing for none).
long GetNumOfPaintSolderPat(PaintParamHandle h);
void DisposePaintParamHandle(PaintParamHandle h);

// For each entry in order that has a region: the first other entry (from the start) whose region
// meets the entry's region grown by distance on every side is absorbed: the entry takes the union
// of both regions and rectangles, the sum of both areas and the union's centre, and the absorbed
// entry keeps its place with no region, area 0 and an empty rectangle. At most one entry is
// absorbed per entry and call. Returns h.
PaintParamHandle JointCrossRegion(PaintParamHandle h, long distance);

// Every pixel of rect in pattern that has the accepted-block colour becomes a tint of the source
// pixel (yellowish with gArea_USE_DOAL, bluish without); every other pixel becomes the source
// pixel. Both maps must have the same depth; the rect is clipped to both.
void BlendSolderPat(PixMapHandle source, PixMapHandle pattern, Rect rect);

// A diagnostic drawn into the current port, whose pixels map is. With Shift held, every block
// with a region gets its two gravity axes in black, the angle of the longer one when their
// lengths differ more than twice, and a frame in its shape (red when the shape is not known).
// Without Shift, the block under the mouse, when the pixel there has the block colour, is filled
// and described next to the mouse: its fill count, area as a percentage of its rectangle, width
// to height ratio, gravity centre and angle.
void LookPaintSolderPat(PixMapHandle map, PaintParamHandle h);
