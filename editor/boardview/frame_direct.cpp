/*
 * Checks that a port is in the plain state, then fills the frame's pixels row by row. Every test
 * comes before the first write, so a false result leaves the pixels untouched and the caller can
 * still draw the ordinary way. The port, pixel map and regions are first cut down to one window,
 * and each span is clipped to it.
 */
#include "editor/boardview/frame_direct.h"

#include <algorithm>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview {

namespace {

struct Box {
    int left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
};

Box boxOf(const Rect& r) {
    return Box{r.left, r.top, r.right, r.bottom};
}

Box sect(Box a, Box b) {
    return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// A region that is exactly its bounding box narrows the window; any other shape (or a damaged
// handle) is not the plain case.
bool narrowByRegion(RgnHandle rgn, Box& window) {
    if (!rgn) return true;
    // Ten bytes are the size word and the bounding box, with no further shape data behind them.
    if (!*rgn || GetHandleSize(reinterpret_cast<Handle>(rgn)) < 10 || (**rgn).rgnSize != 10) return false;
    window = sect(window, boxOf((**rgn).rgnBBox));
    return true;
}

} // namespace

bool frameRectDirect(CGrafPtr port, const Rect& r) {
    if (!port || port->pnVis < 0 || port->picSave || port->rgnSave || port->polySave) return false;
    if (port->pnMode != patCopy || port->pnSize.h < 0 || port->pnSize.v < 0) return false;
    if (port->pnPixPat && *port->pnPixPat && (**port->pnPixPat).patType != 0) return false;
    // A pattern of all ones paints pure foreground; any other would need the background colour
    // too.
    for (UInt8 b : port->pnPat.pat)
        if (b != 0xFF) return false;
    if (!port->portPixMap || !*port->portPixMap) return false;
    const PixMap& pm = **port->portPixMap;
    if (pm.pixelSize != 32 || !pm.baseAddr || pm.rowBytes <= 0) return false;
    Box window = sect(boxOf(port->portRect), boxOf(pm.bounds));
    if (!narrowByRegion(port->visRgn, window) || !narrowByRegion(port->clipRgn, window)) return false;

    const Box outer = boxOf(r);
    // An empty rectangle has no pixels, so it counts as written.
    if (outer.empty()) return true;
    Rect in = r;
    InsetRect(&in, port->pnSize.h, port->pnSize.v);
    const Box inner = boxOf(in);
    const RGBColor& c = port->rgbFgColor;
    // Memory order is alpha, red, green, blue; each component gives its high byte.
    const UInt8 px[4] = {0xFF, UInt8(c.red >> 8), UInt8(c.green >> 8), UInt8(c.blue >> 8)};
    auto span = [&](UInt8* row, int h0, int h1) {
        h0 = std::max(h0, window.left);
        h1 = std::min(h1, window.right);
        for (int h = h0; h < h1; ++h) std::copy_n(px, 4, row + std::ptrdiff_t(h - pm.bounds.left) * 4);
    };
    const int v0 = std::max(outer.top, window.top), v1 = std::min(outer.bottom, window.bottom);
    for (int v = v0; v < v1; ++v) {
        UInt8* row = reinterpret_cast<UInt8*>(pm.baseAddr) + std::ptrdiff_t(v - pm.bounds.top) * pm.rowBytes;
        // Rows of the top and bottom bands are filled whole, and so is a rectangle too thin for a
        // hole: 3 pixels wide with a pen of 2 leaves no inside.
        if (inner.empty() || v < inner.top || v >= inner.bottom) {
            span(row, outer.left, outer.right);
        } else {
            span(row, outer.left, inner.left);
            span(row, inner.right, outer.right);
        }
    }
    return true;
}

} // namespace q7n::boardview
