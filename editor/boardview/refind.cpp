#include "editor/boardview/refind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "camera/camera_hooks.h"
#include "camera/live_hooks.h"
#include "checks/matching/find_pic.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/iutil/rotation.h"
#include "imaging/numeric/image_difference.h"
#include "inspection/angle_world.h"
#include "machine/machine_events.h"
#include "model/objects/group_object.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::boardview::RefindHooks)

namespace q7n::boardview {
namespace {

constexpr UInt32 kFlagPassedOver = 0x4000;    // bit 14
constexpr UInt32 kFlagFinderOption = 0x10000; // bit 16
constexpr UInt32 kFlagMayTurn180 = 0x20000;   // bit 17
constexpr SInt16 kGroupMovesAlone = 0x1;      // group flags bit 0
constexpr SInt16 kGroupMovedWithIt = 0x8;     // group flags bit 3
constexpr SInt16 kGroupMayTurn180 = 0x20;     // group flags bit 5

Rect boundsOf(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

bool inside(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// One pass along an axis. Horizontal: horizontal offsets, the strip runs across the frame's
// width through its vertical middle; vertical: the other way round.
void stripPass(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect& refRect, long range,
               long halfWidth, bool horizontal) {
    const long across = horizontal ? refRect.bottom - refRect.top : refRect.right - refRect.left;
    const long a = std::max(1L, std::min(halfWidth, across / 2));
    Rect refStrip = refRect;
    Rect frameStrip = *frame;
    if (horizontal) {
        const long rm = (refRect.top + refRect.bottom) / 2, fm = (frame->top + frame->bottom) / 2;
        refStrip.top = short(rm - a), refStrip.bottom = short(rm + a);
        frameStrip.top = short(fm - a), frameStrip.bottom = short(fm + a);
    } else {
        const long rm = (refRect.left + refRect.right) / 2, fm = (frame->left + frame->right) / 2;
        refStrip.left = short(rm - a), refStrip.right = short(rm + a);
        frameStrip.left = short(fm - a), frameStrip.right = short(fm + a);
    }
    const Rect wb = boundsOf(world);
    const long lo = std::max(-range, long(horizontal ? wb.left - frame->left : wb.top - frame->top));
    const long hi = std::min(range, long(horizontal ? wb.right - frame->right : wb.bottom - frame->bottom));
    if (!inside(refStrip, boundsOf(reference))) return;
    PixMapHandle refPm = GetGWorldPixMap(reference), worldPm = GetGWorldPixMap(world);
    // The compared area is the reference strip's size placed at the shifted frame strip; a place
    // that would read outside the searched world is never a candidate.
    const short sw = short(refStrip.right - refStrip.left), sh = short(refStrip.bottom - refStrip.top);
    long best = 0;
    long bestScore = std::numeric_limits<long>::max();
    for (long d = lo; d <= hi; ++d) {
        Rect place = frameStrip;
        if (horizontal)
            place.left = short(place.left + d);
        else
            place.top = short(place.top + d);
        place.right = short(place.left + sw), place.bottom = short(place.top + sh);
        if (!inside(place, wb)) continue;
        const long score = SubBits2(refPm, worldPm, &refStrip, &place) + 10 * std::labs(d);
        if (score < bestScore) bestScore = score, best = d;
    }
    if (horizontal)
        OffsetRect(frame, short(best), 0);
    else
        OffsetRect(frame, 0, short(best));
}

// The reference picture of an ungrouped object: the first one that is not marked, else the last.
// An empty slot takes the picture the object borrows from its stamp.
PicHandle referencePicture(OBJ** obj) {
    const int count = std::clamp<int>((**obj).picNum, 0, int(obj::picSlotCapacity(obj)));
    PicHandle last = nullptr;
    for (int i = 0; i < count; ++i) {
        PicHandle p = obj::picSlot(obj, i);
        if (!p) p = refindHooks().get_copyobjPic(obj, i);
        if (!p) continue;
        if (!isMarkedPicture(p)) return p;
        last = p;
    }
    return last;
}

bool isGrouped(OBJ** o) {
    return (**o).groupNo != 0 && !((**o).groupFlags & kGroupMovesAlone);
}

} // namespace

void doFindObjV(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
                long halfWidth) {
    if (!world || !reference || !frame || !refRect) return;
    stripPass(world, reference, frame, *refRect, range, halfWidth, true);
    stripPass(world, reference, frame, *refRect, range, halfWidth, false);
}

void doFindObjH(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
                long halfWidth) {
    if (!world || !reference || !frame || !refRect) return;
    stripPass(world, reference, frame, *refRect, range, halfWidth, false);
    stripPass(world, reference, frame, *refRect, range, halfWidth, true);
}

void doFindObj(GWorldPtr world, GWorldPtr reference, Rect* frame, const Rect* refRect, long range,
               long halfWidth, Boolean) {
    if (!frame) return;
    if (frame->right - frame->left < frame->bottom - frame->top)
        doFindObjV(world, reference, frame, refRect, range, halfWidth);
    else
        doFindObjH(world, reference, frame, refRect, range, halfWidth);
}

short findReductionLevel(long width, long height) {
    if (width > 48 && height > 48) return 4;
    if (width > 32 && height > 32) return 3;
    if (width > 24 && height > 24) return 2;
    return 1;
}

bool isMarkedPicture(PicHandle picture) {
    if (!picture || !*picture || GetHandleSize(Handle(picture)) < 40) return false;
    static constexpr unsigned char kHeader[7] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF};
    const auto* b = reinterpret_cast<const unsigned char*>(*picture);
    if (!std::equal(kHeader, kHeader + 7, b + 10)) return false;
    if (b[17] != 0xFE && b[17] != 0xFF) return false;
    return (b[39] & 0x1) != 0;
}

bool FindObjsOffset(GWorldPtr world, OBJ** obj, Point* point) {
    if (!world || !obj || !*obj || !point) return false;
    const bool grouped = (**obj).groupNo != 0;
    OBJ** groupObj = grouped ? MakeGroupObject(obj, false) : nullptr;
    if (grouped && !groupObj) return false;
    OBJ** work = grouped ? groupObj : obj;
    // The combined object is ours to erase on every way out.
    struct Eraser {
        OBJ** o;
        ~Eraser() {
            if (o) EraseObj(o);
        }
    } eraser{groupObj};

    PicHandle picture = grouped ? obj::picSlot(work, 0) : referencePicture(work);
    if (!picture) return false;
    const Rect frame = (**work).rect;
    const long w = frame.right - frame.left, h = frame.bottom - frame.top;
    if (w <= 0 || h <= 0) return false;
    Rect search = frame;
    InsetRect(&search, short(-point->h), short(-point->v));
    const Rect clip =
        hooks::Hooks<BoardViewHooks>::get().boardWorldIsLiveFrame() ? currentTvRect() : boundsOf(world);
    if (!SectRect(&search, &clip, &search)) return false;

    FindPic finder;
    finder.SetReso(4);
    finder.NewFindPic(world, picture, search, frame, findReductionLevel(w, h), 1);
    finder.SetColorValue(2.0);
    finder.SetShapeValue(2.0);
    finder.edge = ((**obj).flags & kFlagFinderOption) ? 1 : 0;
    if (RgnHandle mask = obj::maskRgn(work)) finder.SetMask(mask, frame);
    Rect place = frame;
    const double value = finder.Find(&place);
    if (value < 0) return false;
    Point offset{short(place.top - frame.top), short(place.left - frame.left)};
    const bool mayTurn =
        grouped ? ((**obj).groupFlags & kGroupMayTurn180) != 0 : ((**obj).flags & kFlagMayTurn180) != 0;
    if (mayTurn) {
        finder.TurnFindPic(180);
        Rect turned = frame;
        if (finder.Find(&turned) > value)
            offset = Point{short(turned.top - frame.top), short(turned.left - frame.left)};
    }
    *point = offset;
    return true;
}

Boolean RepositionSelectObjs() {
    auto& events = hooks::Hooks<machine::MachineEventHooks>::get();
    auto& grab = hooks::Hooks<camera::PictureGrabHooks>::get();
    const long gainSet = events.GetUserTempGainNumber();
    const long sideLamp = grab.getSideLampOnOff();
    clearUndo(nullptr);
    timerCursorSetUp();
    camera::liveCaptureHooks().CaptureCenter();

    Boolean result = true;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kObjFlagSelected) || obj::isHidden(o) || (flags & kFlagPassedOver) || obj::isMarker(o))
            continue;
        if (isGrouped(o) && ((**o).groupFlags & kGroupMovedWithIt)) continue;

        grab.SetTempCalibrate(o);
        GWorldPtr world = zoomHooks().GetTargetWorld((**o).worldNo, (flags & kObjFlagZoomed) ? 1 : 0);
        const Rect r = isGrouped(o) ? GetGroupObjRect(o) : (**o).rect;
        Point offset{short(std::min(32, r.bottom - r.top)), short(std::min(32, r.right - r.left))};
        bool found = false;
        if (GWorldPtr turned = world ? ForAngleWorld(o, world, offset.h, offset.v) : nullptr) {
            found = FindObjsOffset(turned, o, &offset);
            DisposeGWorld(turned);
            if (found)
                offset = rotatePt(Point{0, 0}, offset, -double((**o).rollAngle) * std::numbers::pi / 180.0);
        } else {
            found = FindObjsOffset(world, o, &offset);
        }
        if (!found) {
            result = false;
            break;
        }
        if (isGrouped(o)) {
            OBJ** first = nullptr;
            OBJ** last = nullptr;
            if (GetGroupObj(o, &first, &last) > 0 && first) {
                for (OBJ** m = first; m; m = obj::next(m)) {
                    (**m).flags &= ~UInt32(kObjFlagSelected);
                    makeClone(m);
                    if (m == last) break;
                }
            }
        } else {
            makeClone(o);
        }
        OffsetObjects(o, offset.h, offset.v);
        ++upeddata;
        if (refindHooks().stopPressed()) {
            result = false;
            break;
        }
    }
    // The lamp and the gain set come back however the pass ended.
    grab.setSideLamp(sideLamp);
    events.SetTempCalibrate(gainSet);
    setCursor(0);
    return result;
}

} // namespace q7n::boardview
