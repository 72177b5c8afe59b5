// View and zoom conversions.
#include "inspection/view_zoom.h"

#include "imaging/pixels/live_view_worlds.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection {

ViewZoomState viewZoomState() {
    ViewZoomState state;
    state.tvRect = ::tvRect;
    state.zoomRect = gZoomRect;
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

void adjustViewPosition(Rect* rect, short state) {
    const auto s = viewZoomState();
    if (!rect || state != 1 || !s.twoWorlds) return;
    const DoublePoint t = fRect2Center(&s.tvRect), z = fRect2Center(&s.zoomRect);
    OffsetRect(rect, short(t.h - z.h), short(t.v - z.v));
}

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
    adjustViewPosition(rect, state);
    return factor;
}

double RectToViewRect(Rect* rect, OBJ** obj) {
    if (!obj || !*obj) return 1.0;
    return RectToViewRect(rect, short(((**obj).flags & kObjFlagZoomed) ? 1 : 0));
}
