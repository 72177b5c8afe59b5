// The through-hole object's drawing. The NG hole list (the object's point-memory handle) holds one
// 8-byte rectangle per NG hole in board-image coordinates; the handle's size says how many.
#include "checks/stampkinds/through_hole_drawing.h"

#include <cstring>
#include <vector>

#include "imaging/quartz/quartz_drawing.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

std::vector<Rect> ngHoles(OBJ** obj) {
    std::vector<Rect> out;
    Handle list = q7n::obj::pointMem(obj);
    if (!list || !*list) return out;
    const std::size_t n = std::size_t(GetHandleSize(list)) / sizeof(Rect);
    out.resize(n);
    if (n) std::memcpy(out.data(), *list, n * sizeof(Rect));
    return out;
}

// The centre the frame turns about, as the turned frames take it: integer half sizes.
short centreH(const Rect& r) {
    return short(r.left + (r.right - r.left) / 2);
}
short centreV(const Rect& r) {
    return short(r.top + (r.bottom - r.top) / 2);
}

// A rectangle framed like the object's frame: turned about the object's turning point.
void frameLikeObject(const Rect& r, const Rect& view, short angle, short offsetH, short offsetV) {
    if (angle == 0) {
        FrameRect(&r);
        return;
    }
    const short h = short(centreH(view) + offsetH - centreH(r));
    const short v = short(centreV(view) + offsetV - centreV(r));
    frameRect(&r, angle, h, v);
}

} // namespace

void ThroughHole_DrawObject(OBJ** obj, const Rect* view, short angle, short offsetH, short offsetV,
                            short colour) {
    if (!obj || !*obj || !view || (**obj).kind != kKindThroughHole) return;
    if (colour == 0) frameLikeObject(*view, *view, angle, offsetH, offsetV);
    if ((**obj).inspected == 0) return;
    const std::vector<Rect> holes = ngHoles(obj);
    if (holes.empty()) return;
    RGBColor kept{};
    if (colour != 0) {
        GetForeColor(&kept);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
    }
    const Rect frame = (**obj).rect;
    for (Rect hole : holes) {
        MapRect(&hole, &frame, view);
        InsetRect(&hole, short(-kThroughHoleHoleMargin), short(-kThroughHoleHoleMargin));
        frameLikeObject(hole, *view, angle, offsetH, offsetV);
    }
    if (colour != 0) RGBForeColor(&kept);
}
