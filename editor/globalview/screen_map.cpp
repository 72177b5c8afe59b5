/*
 * Computes where the zoomed part lies on the screen map, how drags and edge tracking move it, and
 * when the map is redrawn. The scale from screenMapZoomFrame is what draggedZoomRect divides mouse
 * movement by, and trackingMovement yields the delta that trackedZoomRect applies. Both movers
 * finish in keptInside, so the rectangle keeps its size. Only the throttle and the camera flag
 * hold state between calls.
 */
#include "editor/globalview/screen_map.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/rect_geometry.h"

// Starts at 0; SetCS5260Camera sets it and nothing here clears it again.
Boolean q7n::globalview::gCS5260Camera = 0;

namespace q7n::globalview {

namespace {

short width(Rect r) {
    return short(r.right - r.left);
}
short height(Rect r) {
    return short(r.bottom - r.top);
}

void offset(Rect& r, int dh, int dv) {
    r.left = short(r.left + dh);
    r.right = short(r.right + dh);
    r.top = short(r.top + dv);
    r.bottom = short(r.bottom + dv);
}

// Moved back inside bounds, not resized (a rectangle larger than bounds keeps its top left there).
Rect keptInside(Rect r, Rect bounds) {
    int dh = 0, dv = 0;
    if (r.right > bounds.right) dh = bounds.right - r.right;
    // The left edge is tested after the right-hand correction, so it wins. A span 0 to 120 in
    // bounds 10 to 100 first gets dh = -20, then dh = 10, and ends at 10 to 130.
    if (r.left + dh < bounds.left) dh = bounds.left - r.left;
    if (r.bottom > bounds.bottom) dv = bounds.bottom - r.bottom;
    if (r.top + dv < bounds.top) dv = bounds.top - r.top;
    offset(r, dh, dv);
    return r;
}

} // namespace

double screenMapZoomFrame(Rect worldBounds, Rect area, bool zoomed2x, Rect zoomRect, Rect* frame) {
    Rect inset{short(area.top + 1), short(area.left + 1), short(area.bottom - 1), short(area.right - 1)};
    Rect f = worldBounds;
    shutUpRect(&inset, &f);
    if (!zoomed2x || width(worldBounds) <= 0) {
        if (frame) *frame = f;
        return 0.0;
    }
    // The width ratio serves both axes, as the fit keeps the aspect. A world 640 wide on a map 160
    // wide gives 0.25, so a zoomed part 100 from the left is drawn 25 from the map's left.
    const double scale = double(width(f)) / double(width(worldBounds));
    Rect half{f.top, f.left, short(f.top + height(f) / 2), short(f.left + width(f) / 2)};
    offset(half, int((zoomRect.left - worldBounds.left) * scale),
           int((zoomRect.top - worldBounds.top) * scale));
    if (frame) *frame = half;
    return scale;
}

// From a fresh start three unforced calls return false and the fourth may draw. Setting cycle_ to
// -1 adds one call, so the next chance is then the fifth. A forced call draws at once and, through
// autoUp_, makes the next chance draw even if nothing changed.
bool ScreenMapThrottle::due(bool force, LongPoint stage, short zoomState) {
    const long before = calls_++;
    bool draw = false;
    if (force) {
        autoUp_ = true;
        if (before >= 2) cycle_ = -1;
        draw = true;
    } else {
        const int old = cycle_;
        cycle_ = old > 2 ? 0 : old + 1;
        if (old != 3) return false;
        if (autoUp_) {
            autoUp_ = false;
            cycle_ = -1;
            draw = true;
        } else {
            draw = !drawnOnce_ || zoomState != zoom_ || stage.h != stage_.h || stage.v != stage_.v;
        }
    }
    if (cycle_ == -1) draw = true;
    if (!draw) return false;
    stage_ = stage;
    zoom_ = zoomState;
    drawnOnce_ = true;
    return true;
}

Rect draggedZoomRect(Rect start, Point mouseMove, int direction, double scale, Rect frameBounds) {
    // screenMapZoomFrame returns 0 with the zoom off, which must not become a divisor here.
    if (scale <= 0.0) scale = 1.0;
    Rect r = start;
    offset(r, int(direction * (mouseMove.h / scale)), int(direction * (mouseMove.v / scale)));
    return keptInside(r, frameBounds);
}

Point trackingMovement(Point where, short edge, Rect liveView, short frameWidth, short frameHeight) {
    const int cx = (liveView.left + liveView.right) / 2, cy = (liveView.top + liveView.bottom) / 2;
    const int halfW = std::max(1, frameWidth / 2), halfH = std::max(1, frameHeight / 2);
    // The remainder keeps its sign, so the left border gives a negative movement. With a view from
    // 20 to 660 and a frame 640 wide, h = 10 gives -330 % 320 = -10. The minimum of 1 above
    // prevents a remainder by zero.
    const int mh = (where.h - cx) % halfW, mv = (where.v - cy) % halfH;
    auto corner = [&](int h, int v) {
        // Both axes get the same step: 30 across and 40 down from the corner is a distance of 50,
        // so 35 each.
        const double d = std::hypot(double(where.h - h), double(where.v - v));
        return int(d / 1.4);
    };
    switch (edge) {
    case 0:
    case 1:
        return Point{0, short(mh)};
    case 2:
    case 3:
        return Point{short(mv), 0};
    case 4: {
        const int d = corner(liveView.left, liveView.top);
        return Point{short(-d), short(-d)};
    }
    case 5: {
        const int d = corner(liveView.right, liveView.top);
        return Point{short(-d), short(d)};
    }
    case 6: {
        const int d = corner(liveView.right, liveView.bottom);
        return Point{short(d), short(d)};
    }
    case 7: {
        const int d = corner(liveView.left, liveView.bottom);
        return Point{short(d), short(-d)};
    }
    default:
        return Point{0, 0};
    }
}

Rect trackedZoomRect(Rect zoomRect, Point delta, Rect liveView, short frameWidth, short frameHeight) {
    offset(zoomRect, delta.h, delta.v);
    const Rect grown{short(liveView.top - frameHeight / 2), short(liveView.left - frameWidth / 2),
                     short(liveView.bottom + frameHeight / 2), short(liveView.right + frameWidth / 2)};
    return keptInside(zoomRect, grown);
}

void SetCS5260Camera() {
    gCS5260Camera = 1;
}

long doCheckLampLife(long) {
    return 1;
}

long doCheckLampLifeInterval(Boolean) {
    return 0;
}

} // namespace q7n::globalview
