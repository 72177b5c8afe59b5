// The geometry of the histogram editor's drawing view, free of any window: where the picture sits
// in the view, which frame a click lands on, how a corner drag stretches an outline, how a band
// groups frames, and the size text of the picked frame.
//
// Coordinates. The view's y axis points up (origin at its bottom-left); a window system's y-down
// position is turned by viewPointOf. Outlines are kept in the coordinates of the view area they
// were drawn in (their header's bounds) and mapped onto the present image area on every use, so a
// resized window never changes a frame. The frame list's trial offsets count y downwards.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/cocoa_types.h"

namespace q7n::hist {

// The picture is fitted into the view's bounds inset by this much; outlines are clipped to the
// bounds inset by kViewClipInset, and drag points kept inside the bounds inset by kViewDragInset.
inline constexpr float kViewImageInset = 8;
inline constexpr float kViewClipInset = 6;
inline constexpr float kViewDragInset = 2;
// The hit test's starting area: a frame larger than this is never the frame under the mouse.
inline constexpr float kHitAreaStart = 1048576;
// A move starts once the drag is this far from the press, horizontally or vertically.
inline constexpr float kMoveThreshold = 1;

// Corner handles of a frame's bounds: 1 top-left (min x, max y), 2 top-right, 3 bottom-right,
// 4 bottom-left; 0 none.
enum CornerHandle : int {
    kCornerNone = 0,
    kCornerTopLeft = 1,
    kCornerTopRight = 2,
    kCornerBottomRight = 3,
    kCornerBottomLeft = 4
};

// A view point (y up) of a window position (y down) in a view of the given height.
NSPoint viewPointOf(float x, float yDown, float viewHeight);

// The rectangle spanned by two points, with non-negative size.
NSRect normalizedRect(NSPoint a, NSPoint b);

// The image area: the picture's size fitted proportionally (enlarged or reduced) and centred into
// the bounds inset by kViewImageInset; empty for an empty picture or bounds.
NSRect viewImageArea(NSRect bounds, float imageWidth, float imageHeight);

// The four corner handle squares of a bounds rectangle (index 0 is handle 1).
void cornerHandles(NSRect bounds, NSRect out[4]);
// The handle (1..4) of the bounds whose square holds p, 0 none.
int cornerHandleAt(NSRect bounds, NSPoint p);

// True when the path, filled by the non-zero rule (each subpath closed), covers p.
bool pathContainsPoint(const NSBezierPath& path, NSPoint p);

// The hit test of one click over the frames' paths in list order (none: a frame without an
// outline). A click in a corner handle of a path's bounds, or inside the path, is a hit; the hit
// with the smallest bounds area (below kHitAreaStart) wins. `under` is the winning frame's index,
// -1 when nothing was hit or when the winner was hit in a corner handle.
struct FrameHit {
    int under = -1;
};
FrameHit hitTestFrames(std::span<const std::optional<NSBezierPath>> paths, NSPoint p);

// One step of a corner drag: the rectangle changed by (dx, dy) at the dragged corner, then made
// normal; when it turned inside out the dragged corner becomes the one now under the pointer.
struct StretchStep {
    NSRect rect{};
    int corner = kCornerNone;
};
StretchStep stretchRect(NSRect r, int corner, float dx, float dy);

// A drag point: with shift the press point's y is kept when the horizontal distance is the larger,
// else its x; then the point is kept inside the limits.
NSPoint constrainDragPoint(NSPoint p, NSPoint press, bool shift, NSRect limits);

// The new origin of a rectangle or oval moved by a drag: its remembered stored origin mapped into
// the present area, moved by (current - press), mapped back into the stored bounds.
NSPoint movedOrigin(NSPoint storedOrigin, NSRect stored, NSRect area, NSPoint press, NSPoint current);

// The OR numbers after a band: two or more frames whose bounds meet the band all get the lowest
// number 1..31 no frame uses (0 when every one is used); no frame met clears every number; exactly
// one changes nothing (no answer). Empty bounds meet nothing.
std::optional<std::vector<long>> bandOrNumbers(std::span<const NSRect> bounds,
                                               std::span<const long> orNumbers, NSRect band);

// The size text of the picked frame from its outline's bounds in image pixels: "%d, %d"; with the
// count, "%d, %d ( %d)" where the third number is percentageHC x width x height / 100.
std::string frameSizeLabel(NSRect imageBounds, bool withCount, long percentageHC);

// The search area of the local search steps around a picked frame's view bounds: s image pixels
// more on every side.
NSRect searchAreaRect(NSRect bounds, int steps, float viewScale);

// Where the last trial judged a frame, as a view shift: the offsets count y down, the view y up.
NSPoint trialShift(long offX, long offY, float viewScale);

} // namespace q7n::hist
