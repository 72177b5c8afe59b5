// Fitting a loaded program to the TV picture size. Every halving truncates toward zero, as the
// positions of the old picture sizes were worked out that way.
#include "editor/boardview/fit_tv_size.h"

#include <cstdio>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "checks/matching/auto_paste.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/view_hooks.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace q7n::boardview {
namespace {

// In the branch for camera type 4, tvFitFor() tests these display mode bits from the lowest up, so
// when several are set the lowest decides the shift.
constexpr SInt32 kModeBit1 = 0x2, kModeBit2 = 0x4, kModeBit3 = 0x8, kModeBit4 = 0x10;

struct Size2 {
    SInt32 w, h;
};

bool oneOf(UInt8 v, std::initializer_list<UInt8> kinds) {
    for (UInt8 k : kinds)
        if (v == k) return true;
    return false;
}

// The picture size the program's positions were centred in.
Size2 referenceFor(SInt32 w0, UInt8 v) {
    // Sizes here are twice the stored ones: 512 with type 1 or 4 gives 1024 x 768. Whatever
    // matches no line, a 320-wide picture included, counts as 640 x 480.
    if (w0 == 512 && oneOf(v, {1, 4})) return {1024, 768};
    if (w0 == 632 && v == 1) return {1264, 944};
    if (w0 == 640 && oneOf(v, {1, 3, 4})) return {1280, 960};
    return {640, 480};
}

Point pt(SInt32 h, SInt32 v) {
    return Point{short(v), short(h)};
}

Point centreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// Shared edges count as inside, so an object flush with the picture border stays where it is.
bool inside(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// Strict comparisons: rectangles that merely touch along an edge do not overlap.
bool sectsRect(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

long toBoard(long pixels, OBJ** o) {
    return pixelToRealZoom(pixels, ((**o).flags & kObjFlagZoomed) ? 1 : 0);
}

// The cell takes the same pixel step as its object, but converted to board units at that object's
// zoom.
void moveCell(OBJ** o, Point d) {
    OffsetMovePoint(o, toBoard(d.h, o), toBoard(d.v, o));
}

// Objects that the shift took out of their picture are brought back into it, their cells with
// them. True when any moved.
bool bringBackObjects() {
    // A refCon of 1 marks what this pass has already moved, so the marks must be clear before the
    // walk starts.
    ClearObjRefcon();
    bool moved = false;
    const Rect tv = currentTvRect();
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o)) {
        if ((**o).kind < 0 || (**o).refCon != 0) continue;
        Rect bounds = tv;
        // A zoomed object lies in the zoom world, so that world's bounds replace the TV picture
        // for the test and for the centring.
        if (((**o).flags & kObjFlagZoomed) && gVDWorld) GetPortBounds(gVDWorld, &bounds);
        const bool grouped = (**o).groupNo != 0;
        const Rect r = grouped ? GetGroupObjRect(o) : (**o).rect;
        if (inside(r, bounds)) continue;
        const Point cb = centreOf(bounds), cr = centreOf(r);
        // The object is centred, not just nudged over the edge: in a 640-wide picture an object
        // centred at h = 720 gets d.h = 320 - 720 = -400.
        const Point d{short(cb.v - cr.v), short(cb.h - cr.h)};
        moved = true;
        if (grouped) {
            // Every member is marked, so the outer walk does not move the group again when it
            // reaches the next one.
            for (OBJ** m : groupInstanceMembers(o)) {
                (**m).refCon = 1;
                moveCell(m, d);
            }
            OffsetGroupObj(o, d.h, d.v);
            continue;
        }
        // Kept from before the move, because the fillet object is found by its overlap with the
        // gap's former place.
        const Rect old = (**o).rect;
        (**o).refCon = 1;
        moveCell(o, d);
        OffsetObj(o, d.h, d.v);
        if ((**o).kind != kKindICGAP) continue;
        // The fillet object inside an IC gap goes with it.
        for (OBJ** p = getHeadObj(); p && *p; p = obj::next(p)) {
            if (p == o || !((**p).flags & 0x200) || (**p).refCon != 0 || !sectsRect((**p).rect, old))
                continue;
            (**p).refCon = 1;
            moveCell(p, d);
            OffsetObj(p, d.h, d.v);
            // One fillet object at most follows a gap: the first unmarked match in list order.
            break;
        }
    }
    ClearObjRefcon();
    return moved;
}

} // namespace

// The shift is half the difference between the doubled picture sizes, which is twice the pixel
// offset finally applied. A 320 x 240 program on type 4 without mode bits gives (1280 - 640) / 2 =
// 320 and (960 - 480) / 2 = 240; the caller halves that to 160 and 120, which centres the old
// picture in 640 x 480.
TVFit tvFitFor(SInt32 w0, SInt32 h0, UInt8 v, SInt32 mode, SInt32 pci) {
    TVFit fit;
    Size2 ref = referenceFor(w0, v);
    fit.rearrange = (w0 == 320 && oneOf(v, {3, 4})) || (w0 == 512 && v == 1) ||
                    (w0 == 640 && oneOf(v, {1, 3, 4})) || (w0 == 632 && v == 1);
    switch (v) {
    case 1:
        fit.shift = pt((640 - ref.w) / 2, (480 - ref.h) / 2);
        break;
    case 3:
        fit.shift = pt((1024 - ref.w) / 2, (768 - ref.h) / 2);
        break;
    case 4:
        if (mode & kModeBit1) {
            if ((w0 & 0x7FFFFFFF) == 792) {
                ref = {1584, 2 * h0};
                fit.rearrange = fit.refit = true;
            }
            fit.shift = pt((1264 - ref.w) / 2, (944 - ref.h) / 2);
        } else if (mode & kModeBit2) {
            ref = {2 * w0, 2 * h0};
            fit.shift = pt((1584 - ref.w) / 2, (1184 - ref.h) / 2);
        } else if (mode & kModeBit3) {
            // The same centring with the reference taken as twice the saved size: (1920 - 2 * w0)
            // / 2 is 960 - w0, so 640 x 480 gives 320 and 60.
            fit.shift = pt(960 - w0, 540 - h0);
            fit.rearrange = fit.refit = true;
        } else if (mode & kModeBit4) {
            fit.shift = pt(960 - w0, 960 - h0);
            fit.rearrange = fit.refit = true;
        } else {
            fit.shift = pt((1280 - ref.w) / 2, (960 - ref.h) / 2);
        }
        break;
    default:
        break;
    }
    // Replaces the result of case 3 with a width of 1016: against a 640 reference the horizontal
    // shift is 188 instead of 192.
    if (pci == 1 && v == 3) fit.shift = pt((1016 - ref.w) / 2, (768 - ref.h) / 2);
    return fit;
}

void OffsetForLargeScreen() {
    const UInt8 v = isFWVideo;
    if (v == 0) return;
    const SInt32 w0 = config::get<SInt32>(kConfigSavedTVWidth),
                 h0 = config::get<SInt32>(kConfigSavedTVHeight);
    const Rect tv = currentTvRect();
    const SInt32 width = tv.right - tv.left, height = tv.bottom - tv.top;
    const bool sameWidth = w0 == width;
    if (w0 == 0 || h0 == 0 || (sameWidth && h0 == height)) return;
    // Mode bit 1 forces the value 2, which keeps the millimetre-to-dot panel but rules out the
    // 1016-wide case of tvFitFor().
    const SInt32 pci = (isRenewalWindowFace & kModeBit1) ? 2 : isPCIVideo;
    const TVFit fit = tvFitFor(w0, h0, v, isRenewalWindowFace, pci);
    // Leaves before the operator is asked anything; a zero shift also skips the re-arranging.
    if (fit.shift.h == 0 && fit.shift.v == 0) return;

    char text[512];
    std::snprintf(text, sizeof text, "%s\r( %d to %d )", getCStrings(129, 78),
                  int(sameWidth ? h0 * 2 : w0 * 2), int(sameWidth ? height * 2 : width * 2));
    double k = 1.0;
    bool scaling = false;
    if (pci != 0) {
        // An answer of 0 drops the scaling alone; the shift below still takes place. In the other
        // branch, an answer other than 1 abandons the whole fit.
        const short m = viewHooks().Open_MM2DotConvert(text);
        if (m != 0) {
            scaling = true;
            k = double(resolution()) / double(m);
        }
    } else {
        Str255 message{}, second{};
        toPascal(text, message);
        if (doCaution2(message, second) != 1) return;
    }

    const Point ref = v == 1 ? pt(656, 496) : pt(180, 140);
    const Point half{short(fit.shift.v / 2), short(fit.shift.h / 2)};
    for (long side : {kSideA, kSideB}) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o)) {
            long eh = 0, ev = 0;
            if (scaling) {
                const Point c = centreOf((**o).rect);
                // Moves the centre to k times its distance from ref: with k = 1.5, a centre 100
                // pixels right of ref moves 50 further. The object's size does not change.
                eh = long((k - 1.0) * (c.h - ref.h));
                ev = long((k - 1.0) * (c.v - ref.v));
            }
            OffsetObj(o, eh + half.h, ev + half.v);
        }
        if (fit.rearrange) matching::autoPasteHooks().autoDeal();
        if (fit.refit || (w0 > 631 && v == 1)) {
            // The cells are dealt a second time only if an object was really brought back, since
            // that changes positions after the first deal.
            if (bringBackObjects()) matching::autoPasteHooks().autoDeal();
        }
        // The global view follows the shift alone, in board units; the scaling by k is not applied
        // to it.
        model::dupHooks().offsetGlobalViewStart(
            LongPoint{SInt32(pixelToReal(long(half.h))), SInt32(pixelToReal(long(half.v)))});
    }
    if (fit.rearrange) q7n::model::boardDisplay::updateMap();
}

} // namespace q7n::boardview
