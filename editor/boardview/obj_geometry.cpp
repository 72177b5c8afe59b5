// Group offsets, resizing, work marks and memory sizes.
#include "editor/boardview/obj_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checks/chip/ic_check.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/view_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

// The board view's names of bytes that the record names after another use.
static_assert(std::size_t(kObjDisplayFrame) == kObjViewRect && std::size_t(kObjResultByte) == kObjInspected &&
              std::size_t(kObjFilterState) == kObjChangeBits &&
              std::size_t(kObjSizeParam) == kObjDefaultParam &&
              std::size_t(kObjNgMarkLink) == kObjFilterFlags &&
              std::size_t(kObjFindMargins) == kObjSearchMargins &&
              std::size_t(kObjFindMargins2) == kObjSearchMargins2 &&
              std::size_t(kObjBlockHeight) == kObjZMovePoint &&
              std::size_t(kObjZFocusOrder) == kObjKindBytes460);

namespace q7n::boardview {

namespace {

using q7n::obj::get;
using q7n::obj::set;

// The polygon of a rotated rectangle: its four corners turned about its centre, closed.
void rebuildRotatedPoly(PolyHandle poly, const Rect& r, short angle) {
    DoublePoint corners[4];
    FrameRectAngle(&r, &r, angle, corners);
    constexpr long kPoints = 5;
    // Two bytes of size, eight of bounding box and five points of four bytes make 30 bytes. A
    // failed resize leaves the polygon as it was.
    SetHandleSize(reinterpret_cast<Handle>(poly),
                  long(sizeof(short) + sizeof(Rect) + kPoints * sizeof(Point)));
    if (MemError() != noErr) return;
    MacPolygon* p = *poly;
    p->polySize = short(sizeof(short) + sizeof(Rect) + kPoints * sizeof(Point));
    for (int i = 0; i < int(kPoints); ++i) {
        // The index wraps so that the fifth point repeats corner 0 and closes the outline.
        const DoublePoint& c = corners[i % 4];
        p->polyPoints[i] = Point{short(std::int32_t(c.v)), short(std::int32_t(c.h))};
    }
    makePolyBBox(poly);
}

} // namespace

// Each byte is scaled on its own and capped at 255, so a large horizontal margin can't carry into
// the vertical byte. With rh 0.1 and rv 2, 0x0A04 gives 10 * 2 = 20 above and 4 * 0.1 raised to 1
// below, so 0x1401.
UInt16 scaleMarginWord(UInt16 word, float rh, float rv) {
    auto scale = [](unsigned byte, float r) -> unsigned {
        if (byte == 0) return 0;
        float v = std::max(float(byte) * r, 1.0f);
        return std::min(unsigned(v), 255u);
    };
    unsigned hi = scale(word >> 8, rv), lo = scale(word & 0xFF, rh);
    return UInt16((hi << 8) | lo);
}

// Adds the distance from the frame centre to the TV centre, converted to board units at the scale
// the object's zoom flag selects. A null object gives movePoint back.
LongPoint GetAbsMovePoint(OBJ** obj, LongPoint movePoint) {
    if (!obj) return movePoint;
    Rect frame = (**obj).rect;
    Rect tv = currentTvRect();
    Point c = Rect2Center(&frame), t = Rect2Center(&tv);
    unsigned char zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    return LongPoint{SInt32(movePoint.h + pixelToRealZoom(long(t.h - c.h), zoomed)),
                     SInt32(movePoint.v + pixelToRealZoom(long(t.v - c.v), zoomed))};
}

// Carries the shapes, pictures and frame over to newFrame, and with scaleParams the margins and
// size parameter too. False is returned just for a null object.
Boolean ResizeObjParam(OBJ** obj, Rect newFrame, Boolean scaleParams) {
    if (!obj) return false;
    Rect old = (**obj).rect;
    if (EqualRect(&old, &newFrame)) return true;
    int oldW = old.right - old.left, oldH = old.bottom - old.top;
    int newW = newFrame.right - newFrame.left, newH = newFrame.bottom - newFrame.top;
    // A change of position alone goes through OffsetObj and leaves before any shape mapping or
    // parameter scaling.
    if (oldW == newW && oldH == newH) {
        OffsetObj(obj, newFrame.left - old.left, newFrame.top - old.top);
        return true;
    }
    Rect frame = old;
    MapRect(&frame, &old, &newFrame);
    if (RgnHandle mask = q7n::obj::maskRgn(obj)) MapRgn(mask, &old, &newFrame);
    if (PolyHandle poly = q7n::obj::poly(obj)) {
        if ((**obj).rollRectFlag) {
            // A turned rectangle is resized through its unturned rect2, since stretching the
            // polygon itself would skew its right angles. The scaled rect2 is centred on newFrame
            // and the polygon rebuilt from it.
            Rect r2 = (**obj).rect2;
            double w = double(r2.right - r2.left), h = double(r2.bottom - r2.top);
            // A side that was 0 has no ratio, so the unturned side keeps its length.
            double sw = oldW ? w * double(newW) / double(oldW) : w;
            double sh = oldH ? h * double(newH) / double(oldH) : h;
            Rect scaled{0, 0, short(std::int32_t(sh)), short(std::int32_t(sw))};
            Point c = Rect2Center(&newFrame), m = Rect2Center(&scaled);
            OffsetRect(&scaled, short(c.h - m.h), short(c.v - m.v));
            if (!EmptyRect(&scaled)) {
                (**obj).rect2 = scaled;
                rebuildRotatedPoly(poly, scaled, short((**obj).rollAngle % 360));
                // The frame has to enclose the rebuilt polygon, whose bounding box can differ from
                // the newFrame that was asked for.
                frame = (**poly).polyBBox;
            }
        } else {
            MapPoly(poly, &old, &newFrame);
        }
    }
    // The ratios divide by the old sides, so an object with a zero side keeps its parameters.
    if (scaleParams && oldW != 0 && oldH != 0) {
        float rh = float(newW) / float(oldW), rv = float(newH) / float(oldH);
        UInt16 m1 = get<UInt16>(obj, kObjFindMargins);
        if (m1) set<UInt16>(obj, kObjFindMargins, scaleMarginWord(m1, rh, rv));
        if ((**obj).kind != kKindCHIP) {
            UInt16 m2 = get<UInt16>(obj, kObjFindMargins2);
            if (m2) set<UInt16>(obj, kObjFindMargins2, scaleMarginWord(m2, rh, rv));
            SInt16 kind = (**obj).kind;
            // 0x9F has bits 0 to 4 and 7 set, so kinds 5 and 6 keep their size parameter.
            if (kind >= 0 && kind <= 7 && ((0x9F >> kind) & 1)) {
                SInt16 size = get<SInt16>(obj, kObjSizeParam);
                // The size grows by the mean of both ratios: 20 with rh 2 and rv 1 becomes 20 * 3
                // * 0.5 = 30. The clamp then holds it within 4 to 999.
                long scaled = long(float(size) * (rh + rv) * 0.5f);
                set<SInt16>(obj, kObjSizeParam, SInt16(std::clamp(scaled, 4L, 999L)));
            }
        }
    }
    ::disposeExpHandle(obj);
    ReSizePicture(obj, frame);
    (**obj).rect = frame;
    if ((**obj).stampNo != 0) set<UInt8>(obj, kObjFilterState, UInt8(get<UInt8>(obj, kObjFilterState) | 9));
    return true;
}

Boolean ReSizeObj(OBJ** obj, Rect newFrame) {
    return ResizeObjParam(obj, newFrame, false);
}

void recentreUnturnedRect(OBJ** obj) {
    PolyHandle poly = q7n::obj::poly(obj);
    if (!poly || (**obj).rollRectFlag == 0) return;
    const Rect box = (**poly).polyBBox;
    const Rect unturned = (**obj).rect2;
    Rect out{};
    arrangeRect(&unturned, &box, &out);
    (**obj).rect2 = out;
}

Boolean ICFrameResized(OBJ** obj, Rect oldFrame) {
    if (!obj || !*obj || (**obj).kind != kKindICType) return true;
    // The frame has already been changed here, and -1 is the one answer that takes it back.
    if (::ICResizeBodyTrap(obj) != -1) return true;
    ReSizeObj(obj, oldFrame);
    return false;
}

long GetObjSize(OBJ** obj) {
    if (!obj) return 0;
    using namespace q7n::obj;
    auto bytes = [](Handle h) { return h ? GetHandleSize(h) : 0L; };
    long n = GetHandleSize(asHandle(obj));
    n += bytes(reinterpret_cast<Handle>(maskRgn(obj))) + bytes(dataHandle(obj));
    n += bytes(reinterpret_cast<Handle>(poly(obj))) + bytes(blockMarker(obj)) + bytes(pastResult(obj));
    n += getObjUniversalHandleSize(obj);
    // picNum is capped by the record's slot capacity, so the loop can't read past the slots.
    long slots = std::min<long>((**obj).picNum, picSlotCapacity(obj));
    for (long i = 0; i < slots; ++i) n += bytes(reinterpret_cast<Handle>(picSlot(obj, int(i))));
    return n;
}

std::int64_t GetSideObjSize(long side) {
    // getHeadObj takes no side, so the walk is steered by the global gSide. It must be put back
    // before returning, or later code would work on the wrong side.
    long saved = gSide;
    gSide = side;
    std::int64_t total = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) total += GetObjSize(o);
    total += viewHooks().getGlobalViewSize(side);
    gSide = saved;
    return total;
}

} // namespace q7n::boardview
