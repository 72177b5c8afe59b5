// Stretching an instance and setting its find area.
#include "model/objects/group_tracking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/objects/edit_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_impl.h"
#include "platform/geometry/rect_geometry.h"

using q7n::obj::next;

namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, so stretching behaves alike on both
// sides of the anchor.
long trackRound(double v) {
    return long(v < 0 ? -std::trunc(-v + 0.5) : std::trunc(v + 0.5));
}
bool trackEmpty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}
Rect trackUnion(const Rect& a, const Rect& b) {
    return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                std::max(a.right, b.right)};
}
std::vector<OBJ**> trackMembers(OBJ** obj) {
    std::vector<OBJ**> m;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (!obj || (**obj).groupNo == 0 || GetGroupObj(obj, &first, &last) == 0) return m;
    for (OBJ** o = first; o; o = next(o)) {
        m.push_back(o);
        if (o == last) break;
    }
    return m;
}
bool trackTurnedQuarter(long angle) {
    return angle == 90 || angle == 270 || angle == -90;
}

} // namespace

// Each square is 4 units wide, set 2 units into an 8-unit cell outside its corner. For {100, 100,
// 200, 300} the first is {94, 94, 98, 98} and the third {202, 302, 206, 306}. The order matters:
// press reports the index, and only 0 and 2 stretch.
std::array<Rect, 4> groupHandleRects(const Rect& r) {
    auto square = [](long top, long left) {
        return Rect{SInt16(top + 2), SInt16(left + 2), SInt16(top + 6), SInt16(left + 6)};
    };
    return {square(r.top - 8, r.left - 8), square(r.top - 8, r.right), square(r.bottom, r.right),
            square(r.bottom, r.left - 8)};
}

StretchFactors groupStretchFactors(const Rect& group, int handle, Point corner, bool shift) {
    StretchFactors f;
    const double width = group.right - group.left, height = group.bottom - group.top;
    // Guards the divisions below; an empty group keeps the initial factors, as do handles other
    // than 0 and 2.
    if (width <= 0 || height <= 0) return f;
    if (handle == 2) {
        // With left 100 and right 300, dragging the corner to 400 gives 300 / 200 = 1.5. A corner
        // dragged onto or past the opposite one gives zero or a negative factor, which yields
        // empty rectangles that release refuses.
        f.sx = (corner.h - group.left) / width;
        f.sy = (corner.v - group.top) / height;
    } else if (handle == 0) {
        f.sx = (group.right - corner.h) / width;
        f.sy = (group.bottom - corner.v) / height;
    }
    if (shift) {
        // Shift keeps the axis that changed more: 1.5 across and 0.8 down leaves 1.5 and 1. On a
        // tie the vertical factor is kept.
        if (std::fabs(f.sx - 1) > std::fabs(f.sy - 1))
            f.sy = 1;
        else
            f.sx = 1;
    }
    return f;
}

// Scales edges, not widths, so members that share an edge still share it after rounding. With the
// anchor at 100 and a factor of 1.5, an edge at 125 goes to 100 + 38 = 138.
Rect stretchRectFrom(const Rect& r, Point anchor, StretchFactors f) {
    auto scale = [](long c, long origin, double k) {
        return k == 1 ? c : origin + trackRound((c - origin) * k);
    };
    return Rect{SInt16(scale(r.top, anchor.v, f.sy)), SInt16(scale(r.left, anchor.h, f.sx)),
                SInt16(scale(r.bottom, anchor.v, f.sy)), SInt16(scale(r.right, anchor.h, f.sx))};
}

FindExtent groupFindExtent(long dh, long dv, long angle, bool liveWorld, short viewZoom, bool memberZoomed) {
    // On a quarter turn the drag's horizontal distance belongs to the record's vertical extent,
    // and the other way round.
    if (trackTurnedQuarter(angle)) std::swap(dh, dv);
    if (!liveWorld && (viewZoom != 0) != memberZoomed) {
        // Distances change only when view and member differ in zoom. Halving drops the fraction,
        // so 15 becomes 7; the other mismatches double.
        if (viewZoom == 1 && !memberZoomed) {
            dh /= 2;
            dv /= 2;
        } else {
            dh *= 2;
            dv *= 2;
        }
    }
    return FindExtent{SInt16(dv), SInt16(dh)};
}

bool GroupStretchTracker::press(OBJ** obj, Point click, Point boardClick) {
    *this = GroupStretchTracker{};
    UniObj** g = getGroupRecord(obj);
    if (!g) return false;
    int hit = -1;
    // Eight rectangles of 8 bytes fill the record from +72 up to the stretch rectangle at +136.
    // Unused, empty ones are never hit.
    for (int i = 0; i < 8 && hit < 0; ++i) {
        Rect h{};
        std::memcpy(&h, q7n::uni::bytes(g) + q7n::group::kHandles + 8 * std::size_t(i), sizeof h);
        if (!trackEmpty(h) && click.v >= h.top && click.v < h.bottom && click.h >= h.left &&
            click.h < h.right)
            hit = i;
    }
    if (hit < 0) return false;
    // Brings the stored group rectangle up to date before group_ is read from it; otherwise the
    // factors would be measured against an old rectangle.
    UpDateGroupCenter(obj);
    obj_ = obj;
    handle_ = hit;
    members_ = trackMembers(obj);
    group_ = groupRectOf(getGroupRecord(obj));
    const Point corner = hit == 0 ? Point{group_.top, group_.left} : Point{group_.bottom, group_.right};
    anchor_ = hit == 0 ? Point{group_.bottom, group_.right} : Point{group_.top, group_.left};
    // The gap between the click and the true corner is kept and taken off in move, so the corner
    // does not jump to the mouse when the drag starts.
    grab_ = Point{SInt16(boardClick.v - corner.v), SInt16(boardClick.h - corner.h)};
    for (OBJ** m : members_) {
        // A cleared stretch rectangle is empty, so a release with no move before it ends without
        // resizing.
        if (UniObj** mg = getGroupRecord(m))
            std::memset(q7n::uni::bytes(mg) + q7n::group::kStretchRect, 0, 8);
        outlines_.push_back((**m).rect);
    }
    return true;
}

void GroupStretchTracker::move(Point mouse, bool shift) {
    if (!obj_ || (handle_ != 0 && handle_ != 2)) return;
    const Point corner{SInt16(mouse.v - grab_.v), SInt16(mouse.h - grab_.h)};
    factors_ = groupStretchFactors(group_, handle_, corner, shift);
    outlines_.clear();
    for (OBJ** m : members_) {
        // Starts from the member's unchanged rectangle each time, not from the previous outline,
        // so rounding does not add up over a long drag. The result is also stored in the record,
        // where release picks it up.
        const Rect r = stretchRectFrom((**m).rect, anchor_, factors_);
        outlines_.push_back(r);
        if (UniObj** mg = getGroupRecord(m))
            std::memcpy(q7n::uni::bytes(mg) + q7n::group::kStretchRect, &r, sizeof r);
    }
}

short GroupStretchTracker::release(const Rect& visible) {
    if (!obj_) return 0;
    // The state is copied out before the tracker is reset, so it is idle again on each way out,
    // refusals included.
    const int handle = handle_;
    const std::vector<OBJ**> members = members_;
    const StretchFactors f = factors_;
    *this = GroupStretchTracker{};
    if (handle != 0 && handle != 2) return 0;
    std::vector<Rect> stretched;
    Rect all{};
    for (OBJ** m : members) {
        Rect r{};
        if (UniObj** mg = getGroupRecord(m))
            std::memcpy(&r, q7n::uni::bytes(mg) + q7n::group::kStretchRect, sizeof r);
        // All members are checked before the first one is changed, so a refusal leaves the
        // instance untouched. A member without a record keeps r empty and refuses the stretch as
        // well.
        if (trackEmpty(r)) return 1;
        all = stretched.empty() ? r : trackUnion(all, r);
        stretched.push_back(r);
    }
    if (stretched.empty() || !RectInRect(&all, &visible)) return 1;
    clearUndo(nullptr);
    auto& edit = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    for (std::size_t i = 0; i < members.size(); ++i) {
        OBJ** m = members[i];
        // The clone has to be made before reSizeObj alters the member.
        makeClone(m);
        edit.reSizeObj(m, stretched[i]);
        if ((**m).groupFlags & kGroupFindArea) {
            if (UniObj** mg = getGroupRecord(m)) {
                const SInt16 h = SInt16(q7n::uni::get16(mg, q7n::group::kFindExtentH));
                const SInt16 v = SInt16(q7n::uni::get16(mg, q7n::group::kFindExtentV));
                // The extents grow with the instance and lose their fraction: 15 at a factor of
                // 1.5 becomes 22.
                if (h != 0) q7n::uni::put16(mg, q7n::group::kFindExtentH, UInt16(SInt16(h * f.sx)));
                if (v != 0) q7n::uni::put16(mg, q7n::group::kFindExtentV, UInt16(SInt16(v * f.sy)));
            }
        }
        const UInt16 margins = (**m).searchMargins;
        // The low byte is the horizontal margin and the high byte the vertical one. 0x0A14 holds
        // 10 down and 20 across; with factors of 1.5 across and 2 down it becomes 0x141E.
        const UInt8 lo = UInt8(margins & 0xFF), hi = UInt8(margins >> 8);
        const UInt8 nlo = lo ? UInt8(long(lo * f.sx)) : lo, nhi = hi ? UInt8(long(hi * f.sy)) : hi;
        (**m).searchMargins = UInt16((nhi << 8) | nlo);
        (**m).groupFlags = SInt16((**m).groupFlags | kGroupStretched);
    }
    return 0;
}

bool GroupFindAreaTracker::press(OBJ** obj, Point click, bool ticks, const Rect* viewUnion) {
    *this = GroupFindAreaTracker{};
    const std::vector<OBJ**> members = trackMembers(obj);
    if (members.empty()) return false;
    obj_ = obj;
    ticks_ = ticks;
    click_ = click;
    union_ = (**members.front()).rect;
    for (OBJ** m : members) union_ = trackUnion(union_, (**m).rect);
    // When the caller passes a rectangle of its own, it replaces the union of the members'
    // rectangles as the start of the frame.
    if (viewUnion) union_ = *viewUnion;
    frame_ = union_;
    return true;
}

void GroupFindAreaTracker::move(Point mouse) {
    if (!obj_) return;
    dh_ = mouse.h - click_.h;
    dv_ = mouse.v - click_.v;
    // The drag is applied to both sides, so moving 10 to the right widens the frame by 20.
    // Dragging back past the click shrinks it below the union.
    frame_ = Rect{SInt16(union_.top - dv_), SInt16(union_.left - dh_), SInt16(union_.bottom + dv_),
                  SInt16(union_.right + dh_)};
}

short GroupFindAreaTracker::release(const Rect& visible, bool liveWorld, short viewZoom) {
    if (!obj_) return 0;
    OBJ** obj = obj_;
    // Only obj_ is cleared, which makes the tracker idle; the distances and ticks_ are still
    // needed below.
    obj_ = nullptr;
    if (!RectInRect(&frame_, &visible)) return 1;
    const std::vector<OBJ**> members = trackMembers(obj);
    if (members.empty()) return 0;
    UniObj** g = getGroupRecord(obj);
    const long angle = g ? groupAngleOf(g) : 0;
    // One extent serves the whole instance: the angle comes from the dragged object's record, the
    // zoom state from the first member.
    const FindExtent e = groupFindExtent(dh_, dv_, angle, liveWorld, viewZoom,
                                         ((**members.front()).flags & kObjFlagZoomed) != 0);
    for (OBJ** m : members) {
        OBJ& r = **m;
        // Both bits are cleared first, so a drag without a positive distance switches the find
        // area off, and an area set without ticks loses an earlier tick bit.
        r.groupFlags = SInt16(r.groupFlags & ~(kGroupFindArea | kGroupFindTicks));
        UniObj** mg = getGroupRecord(m);
        if (e.v <= 0 && e.h <= 0) {
            if (mg) {
                q7n::uni::put16(mg, q7n::group::kFindExtentV, 0);
                q7n::uni::put16(mg, q7n::group::kFindExtentH, 0);
            }
            continue;
        }
        r.groupFlags = SInt16(r.groupFlags | kGroupFindArea);
        // Tick mode replaces the member's other search margin settings, so their flag and both
        // fields are reset with it.
        if (ticks_) {
            r.groupFlags = SInt16(r.groupFlags | kGroupFindTicks);
            r.flags &= ~kObjFlagSearchMargin182;
            q7n::obj::set<UInt16>(m, kObjSearchMargins2, 0);
            q7n::obj::set<SInt16>(m, kObjKindWords198, 0);
        }
        if (mg) {
            // One distance may still be negative here, since a single positive one is enough to
            // get this far: 12 down and -3 across is stored as 12 and 0.
            q7n::uni::put16(mg, q7n::group::kFindExtentV, UInt16(std::max<SInt16>(e.v, 0)));
            q7n::uni::put16(mg, q7n::group::kFindExtentH, UInt16(std::max<SInt16>(e.h, 0)));
        }
        r.changeBits = SInt16(r.changeBits | kObjChangeFindAreas);
    }
    return 0;
}
