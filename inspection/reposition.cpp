// Repositioning by finding the objects again.
#include "inspection/reposition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "checks/matching/find_pic.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/angle_world.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "model/obj_moves.h"
#include "model/objects/group_object.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/undo.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::inspection {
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

// The reference picture of an ungrouped object: the first one that is not marked, else the last.
// An empty slot takes the picture the object borrows from its stamp.
PicHandle referencePicture(OBJ** obj) {
    const int count = std::clamp<int>((**obj).picNum, 0, int(obj::picSlotCapacity(obj)));
    PicHandle last = nullptr;
    for (int i = 0; i < count; ++i) {
        PicHandle p = obj::picSlot(obj, i);
        if (!p) p = ::get_copyobjPic(obj, short(i));
        if (!p) continue;
        if (!group::isMarkedPicture(p)) return p;
        last = p;
    }
    return last;
}

// An offset turned by degrees (clockwise on the screen for a positive angle), to the nearest
// pixel: a truncated turn would lose a pixel whenever the sine or cosine misses a whole value.
Point turnOffset(Point p, double degrees) {
    const double t = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    return Point{short(std::lround(p.h * s + p.v * c)), short(std::lround(p.h * c - p.v * s))};
}

bool isGrouped(OBJ** o) {
    return (**o).groupNo != 0 && !((**o).groupFlags & kGroupMovesAlone);
}

} // namespace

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
    const Rect clip = boardWorldIsLiveFrame() ? ::tvRect : boundsOf(world);
    if (!SectRect(&search, &clip, &search)) return false;
    // Whatever the clip, the search never reaches beyond the searched world (a turned copy is
    // smaller than the TV frame).
    const Rect worldBounds = boundsOf(world);
    if (!SectRect(&search, &worldBounds, &search)) return false;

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
    const long sideLamp = q7n::machine::gSideLampOnOff;
    clearUndo(nullptr);
    timerCursorSetUp();
    CaptureCenter();

    Boolean result = true;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kObjFlagSelected) || obj::isHidden(o) || (flags & kFlagPassedOver) || obj::isMarker(o))
            continue;
        if (isGrouped(o) && ((**o).groupFlags & kGroupMovedWithIt)) continue;

        grab.SetTempCalibrateForObj(o);
        GWorldPtr world =
            machine::autoAdjustHooks().GetTargetWorld(UInt8((**o).worldNo), (flags & kObjFlagZoomed) ? 1 : 0);
        const Rect r = isGrouped(o) ? GetGroupObjRect(o) : (**o).rect;
        Point offset{short(std::min(32, r.bottom - r.top)), short(std::min(32, r.right - r.left))};
        bool found = false;
        if (GWorldPtr turned = world ? ForAngleWorld(o, world, offset.h, offset.v) : nullptr) {
            found = FindObjsOffset(turned, o, &offset);
            DisposeGWorld(turned);
            if (found) offset = turnOffset(offset, -double((**o).rollAngle));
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
        model::OffsetObjects(o, offset.h, offset.v);
        ++upeddata;
        if (hooks::Hooks<machine::ShellHooks>::get().stopButtonPressed()) {
            result = false;
            break;
        }
    }
    // The lamp and the gain set come back however the pass ended.
    q7n::machine::setSideLamp(sideLamp);
    events.SetTempCalibrate(gainSet);
    setCursor(0);
    return result;
}

} // namespace q7n::inspection
