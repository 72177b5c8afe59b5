// View and zoom conversions.
#include "inspection/view_zoom.h"

#include <algorithm>

#include "camera/digital_zoom.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/marker_objects.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::inspection {

ViewZoomState viewZoomState() {
    ViewZoomState state;
    state.tvRect = ::tvRect;
    state.zoomRect = gZoomRect;
    // Callers compare with exactly -1, 0 and 1, so the camera's value is folded into these:
    // anything negative becomes -1, and anything else but 1 becomes 0.
    state.zoomState = gNowDZoom2 < 0 ? short(-1) : short(gNowDZoom2 == 1 ? 1 : 0);
    state.twoWorlds = !boardWorldIsLiveFrame();
    return state;
}

} // namespace q7n::inspection

using q7n::inspection::viewZoomState;

DoublePoint ZoomToUnZoomRect(Rect* rect) {
    if (!rect) return DoublePoint{0, 0};
    const Rect tv = viewZoomState().tvRect;
    const DoublePoint c = fRect2Center(rect), t = fRect2Center(&tv);
    // The new centre is worked out before the rectangle is resized, and returned unrounded
    // although the rectangle holds whole pixels. With the view centre at h = 320, a centre at 360
    // goes to 340.
    const DoublePoint n{c.v - (c.v - t.v) * 0.5, c.h - (c.h - t.h) * 0.5};
    InsetRect12(rect);
    fMoveRect(rect, n.h, n.v);
    return n;
}

DoublePoint UnZoomToZoomRect(Rect* rect) {
    if (!rect) return DoublePoint{0, 0};
    const Rect tv = viewZoomState().tvRect;
    const DoublePoint c = fRect2Center(rect), t = fRect2Center(&tv);
    const DoublePoint n{c.v + (c.v - t.v), c.h + (c.h - t.h)};
    InsetRect21(rect);
    fMoveRect(rect, n.h, n.v);
    return n;
}

// The view shows the part of the frame under the zoom window, so that window's centre has to land
// on the view's centre. Only the zoomed state with two worlds needs this.
void adjustViewPosition(Rect* rect, short state) {
    const auto s = viewZoomState();
    if (!rect || state != 1 || !s.twoWorlds) return;
    const DoublePoint t = fRect2Center(&s.tvRect), z = fRect2Center(&s.zoomRect);
    OffsetRect(rect, short(t.h - z.h), short(t.v - z.v));
}

// The factor turns a length in the view back into the object's own scale: a zoomed object 100 wide
// shows 50 wide in the normal view, and 50 x 2.0 = 100.
double RectToViewRect(Rect* rect, short zoomed) {
    const short state = viewZoomState().zoomState;
    if (!rect || state == -1 || (state == 0 && !zoomed)) return 1.0;
    double factor = 1.0;
    if (zoomed && state == 0) {
        ZoomToUnZoomRect(rect);
        factor = 2.0;
    } else if (!zoomed && state == 1) {
        UnZoomToZoomRect(rect);
        factor = 0.5;
    }
    // Shifting comes after scaling, since scaling works about the view centre and would double the
    // shift too.
    adjustViewPosition(rect, state);
    return factor;
}

double RectToViewRect(Rect* rect, OBJ** obj) {
    if (!obj || !*obj) return 1.0;
    return RectToViewRect(rect, short(((**obj).flags & kObjFlagZoomed) ? 1 : 0));
}

namespace {

// One byte of a size word scaled by f, truncated and kept to a byte: a doubled margin that would
// pass 255 would otherwise run into its neighbour.
UInt16 zoomScaleWord(UInt16 w, double f) {
    // At f = 2.0, 0x0402 becomes 0x0804, and a byte of 200 stops at 255. Halving truncates, so a
    // margin of 3 goes to 1 and doubles back only to 2.
    const long hi = std::min(255L, long((w >> 8) * f)), lo = std::min(255L, long((w & 0xFF) * f));
    return UInt16(hi * 256 + lo);
}

} // namespace

void ReSizeObj(OBJ** obj, short mode) {
    if (!obj) return;
    const double f = mode == 1 ? 2.0 : (mode == 0 ? 0.5 : 1.0);
    // The old rectangle is kept because the mask and the polygon are mapped from it to the new
    // one.
    const Rect old = (**obj).rect;
    Rect r = old;
    q7n::camera::GetInTvObjeFrame(obj, &r, mode);
    if ((**obj).rollRectFlag) {
        Rect r2 = (**obj).rect2;
        const short w = short((r2.right - r2.left) * f), h = short((r2.bottom - r2.top) * f);
        r2.right = short(r2.left + w);
        r2.bottom = short(r2.top + h);
        // The second rectangle is scaled by its own size, then moved so that its centre falls on
        // the new main rectangle's centre, in whole pixels.
        const Point c{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
        OffsetRect(&r2, short(c.h - (r2.left + r2.right) / 2), short(c.v - (r2.top + r2.bottom) / 2));
        (**obj).rect2 = r2;
    }
    q7n::obj::set<UInt16>(obj, kObjFindMargins,
                          zoomScaleWord(q7n::obj::get<UInt16>(obj, kObjFindMargins), f));
    q7n::obj::set<UInt16>(obj, kObjFindMargins2,
                          zoomScaleWord(q7n::obj::get<UInt16>(obj, kObjFindMargins2), f));
    if (RgnHandle mask = q7n::obj::maskRgn(obj)) MapRgn(mask, &old, &r);
    if (PolyHandle poly = q7n::obj::poly(obj)) MapPoly(poly, &old, &r);
    (**obj).rect = r;
    // Called last because it gets only the object, whose record by now holds the new rectangle and
    // margins.
    if (q7n::obj::isMarker(obj)) ::resizeMarker(obj);
}
