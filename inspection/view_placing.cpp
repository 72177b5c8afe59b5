// Points, placing and clipping between the live view and objects.
#include "inspection/view_placing.h"

#include "camera/camera_worlds.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_groups.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"

using q7n::inspection::viewZoomState;

namespace {

// Flag bit 21: the zoom window follows the object (its detail display).
constexpr UInt32 kObjFlagFollowInZoom = 0x200000;

// A null handle, a null master pointer and a cleared flag all count as not zoomed, so callers may
// pass a null object.
bool zoomedObject(OBJ** obj) {
    return obj && *obj && ((**obj).flags & kObjFlagZoomed);
}

} // namespace

void ZoomToUnZoomPoint(DoublePoint* p) {
    if (!p) return;
    const Rect tv = viewZoomState().tvRect;
    const DoublePoint t = fRect2Center(&tv);
    p->h -= (p->h - t.h) * 0.5;
    p->v -= (p->v - t.v) * 0.5;
}

void UnZoomToZoomPoint(DoublePoint* p) {
    if (!p) return;
    const Rect tv = viewZoomState().tvRect;
    const DoublePoint t = fRect2Center(&tv);
    p->h += p->h - t.h;
    p->v += p->v - t.v;
}

void adjustPutPosition(Rect* rect, short state) {
    const auto s = viewZoomState();
    if (!rect || state != 1 || !s.twoWorlds) return;
    const Point z = Rect2Center(&s.zoomRect), t = Rect2Center(&s.tvRect);
    OffsetRect(rect, short(z.h - t.h), short(z.v - t.v));
}

Point convertViewToObjPoint(Point point, short zoomed) {
    const auto s = viewZoomState();
    if (!s.twoWorlds || (s.zoomState == 0 && !zoomed)) return point;
    const Point t = Rect2Center(&s.tvRect);
    // Undoes the halving about the view centre: with the centre at v = 240, h = 320, the point
    // (100, 100) gives 200 - 240 = -40 and 200 - 320 = -120.
    if (s.zoomState == 0) return Point{short(2 * point.v - t.v), short(2 * point.h - t.h)};
    const Point z = Rect2Center(&s.zoomRect);
    // The reverse of the shift in adjustViewPosition. It has to come before the halving below,
    // because RectToViewRect doubles first and shifts last.
    Point p{short(point.v + z.v - t.v), short(point.h + z.h - t.h)};
    if (zoomed) return p;
    // Integer division truncates toward zero, as the half difference must.
    p.h = short(p.h + (t.h - p.h) / 2);
    // With t.v = 240, a p.v of 40 gives 40 + 100 = 140, and 41 gives 41 + 99 = 140 as well.
    p.v = short(p.v + (t.v - p.v) / 2);
    return p;
}

DoublePoint convertViewToObjPoint(DoublePoint point, short zoomed) {
    // The fraction is cut off before the conversion, so the result holds whole pixels: 100.7
    // counts as 100.
    const Point p = convertViewToObjPoint(Point{short(point.v), short(point.h)}, zoomed);
    return DoublePoint{double(p.v), double(p.h)};
}

void ViewRectToRect(Rect* rect, short zoomed) {
    if (!rect || !viewZoomState().twoWorlds) return;
    const Point tl = convertViewToObjPoint(Point{rect->top, rect->left}, zoomed);
    const Point br = convertViewToObjPoint(Point{rect->bottom, rect->right}, zoomed);
    SetRect(rect, tl.h, tl.v, br.h, br.v);
}

void ViewRectToRect(Rect* rect, OBJ** obj) {
    ViewRectToRect(rect, short(zoomedObject(obj) ? 1 : 0));
}

short GetVDClip(OBJ** obj, Rect* clip) {
    const auto s = viewZoomState();
    Rect r = s.tvRect;
    short answer = 0;
    if (s.twoWorlds && zoomedObject(obj)) {
        r = q7n::camera::worldBounds(gVDWorld);
        answer = 1;
    }
    if (clip) *clip = r;
    return answer;
}

void ShowZoomObjFrame(OBJ** obj) {
    const auto s = viewZoomState();
    if (!obj || !*obj || !s.twoWorlds || s.zoomState != 1) return;
    if (!((**obj).flags & kObjFlagFollowInZoom)) return;
    Rect r = (**obj).groupNo != 0 ? GetGroupObjRect(obj) : (**obj).rect;
    InsetRect(&r, -8, -8);
    RectToViewRect(&r, obj);
    // r keeps the place where the object would appear now, while copy is pushed into the view; the
    // difference between them is how far the object lies outside, zero when it is already visible.
    Rect copy = r;
    putInRectInRect(&s.tvRect, &copy);
    if (!RectInRect(&copy, &s.tvRect)) return; // larger than the view: no place shows it whole
    Rect zoom = s.zoomRect;
    // The extra tenth carries the object a little past the view's edge: 168 pixels outside gives
    // 184.8, truncated to 184, so a zoom window at left 100 goes to 284.
    OffsetRect(&zoom, short((r.left - copy.left) * 1.1), short((r.top - copy.top) * 1.1));
    const Rect frame = q7n::camera::worldBounds(gVDWorld);
    // An object far off can ask for more than the frame holds, so the window is held within the
    // live frame before the camera gets it.
    putInRectInRect(&frame, &zoom);
    q7n::camera::setZoomRect(zoom);
}
