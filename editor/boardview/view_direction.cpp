// Side of an NG pack's NG member.
#include "editor/boardview/view_direction.h"

#include <cstdlib>

#include "inspection/view_zoom.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/rect_geometry.h"

namespace q7n::boardview {

namespace {

struct Centre {
    double v, h;
};

Centre centreOf(const Rect& r) {
    return {(double(r.top) + r.bottom) / 2.0, (double(r.left) + r.right) / 2.0};
}

bool inside(const Centre& p, const Rect& r) {
    return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// The quarter a point lies in as seen from the centre, by the signs and sizes of the offsets
// (exact, so a point on a diagonal is never pushed to one side by rounding).
short quarter(double dv, double dh) {
    const double av = dv < 0 ? -dv : dv;
    const double ah = dh < 0 ? -dh : dh;
    if (av == ah) return 0;
    if (av > ah) return dv > 0 ? 1 : 3;
    return dh > 0 ? 2 : 4;
}

} // namespace

short getViewDirection(OBJ** obj) {
    if (!obj || ((**obj).flags & kObjFlagNG) == 0 || (**obj).kind != kKindPACK) return 0;
    const Rect frame = (**obj).rect;
    const Centre c = centreOf(frame);
    Rect inner = frame;
    InsetRect12(&inner);
    SymbolObjUni** rec = q7n::pack::record(obj);
    if (!rec) return 0;

    short result = 0;
    bool outside = false;
    const long n = q7n::pack::packEntries(rec);
    for (long i = 0; i < n; ++i) {
        OBJ** member = q7n::pack::instance(rec, i);
        if (!member || ((**member).flags & kObjFlagNG) == 0) continue;
        if (outside) return 0;
        Rect r = (**member).rect;
        if (((**member).flags & kObjFlagZoomed) == 0) UnZoomToZoomRect(&r);
        const Centre m = centreOf(r);
        if (inside(m, inner)) {
            outside = false;
        } else {
            result = quarter(m.v - c.v, m.h - c.h);
            outside = true;
        }
    }
    return result;
}

} // namespace q7n::boardview
