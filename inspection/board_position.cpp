// Real board positions of objects.
#include "inspection/board_position.h"

#include <cmath>

#include "inspection/view_zoom.h"
#include "model/objects/obj_groups.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"

namespace {

// Pixels to stage units. A resolution of 0 (never set) is read as the system's default of 200,
// so that an unset record cannot divide by zero.
double pixelToReal(double pixels, bool zoomed) {
    SInt32 resolution = q7n::prefs::read<SInt32>(kPrefResolution);
    if (resolution == 0) resolution = 200;
    return std::trunc(pixels * (zoomed ? 500.0 : 1000.0) / double(resolution));
}

} // namespace

LongPoint getRealLongPoint(LongPoint cell, const Rect* rect, unsigned char zoomed) {
    if (!rect) return cell;
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    const DoublePoint frame = fRect2Center(&tv), centre = fRect2Center(rect);
    return LongPoint{cell.h + SInt32(pixelToReal(frame.h - centre.h, zoomed)),
                     cell.v + SInt32(pixelToReal(frame.v - centre.v, zoomed))};
}

LongPoint getObjRealLongPoint(OBJ** obj) {
    if (!obj || !*obj) return LongPoint{0, 0};
    Rect r = (**obj).rect;
    if (q7n::prefs::read<SInt32>(kPrefGroupJudgement) != 0 && (**obj).groupNo != 0) r = GetGroupObjRect(obj);
    const LongPoint cell{(**obj).moveX, (**obj).moveY};
    return getRealLongPoint(cell, &r, ((**obj).flags & kObjFlagZoomed) ? 1 : 0);
}
