// Regions: rectangle-only first cut; the full scan-line algebra replaces this file.
#include "platform/toolbox/regions.h"

#include "platform/toolbox/memory.h"

namespace {
thread_local OSErr tQDErr = noErr;

bool emptyRect(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }
} // namespace

OSErr QDError() { return tQDErr; }

RgnHandle NewRgn() {
    auto rgn = reinterpret_cast<RgnHandle>(NewHandleClear(sizeof(MacRegion)));
    if (rgn) (**rgn).rgnSize = sizeof(MacRegion);
    tQDErr = rgn ? noErr : memFullErr;
    return rgn;
}

void DisposeRgn(RgnHandle rgn) { DisposeHandle(reinterpret_cast<Handle>(rgn)); }

void SetEmptyRgn(RgnHandle rgn) {
    if (!rgn) return;
    SetHandleSize(reinterpret_cast<Handle>(rgn), sizeof(MacRegion));
    (**rgn).rgnSize = sizeof(MacRegion);
    (**rgn).rgnBBox = Rect{0, 0, 0, 0};
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    if (!rgn) return;
    Rect r{top, left, bottom, right};
    if (emptyRect(r)) {
        SetEmptyRgn(rgn);
        return;
    }
    SetHandleSize(reinterpret_cast<Handle>(rgn), sizeof(MacRegion));
    (**rgn).rgnSize = sizeof(MacRegion);
    (**rgn).rgnBBox = r;
}

void RectRgn(RgnHandle rgn, const Rect* r) { SetRectRgn(rgn, r->left, r->top, r->right, r->bottom); }

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
    if (region && bounds) *bounds = (**region).rgnBBox;
    return bounds;
}
