// The drawing of a group instance's frame.
#include "model/objects/group_frame.h"

#include <algorithm>
#include <cstring>

#include "model/objects/group_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/group_tracking.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_impl.h"
#include "platform/toolbox/quickdraw.h"

using q7n::obj::next;

namespace {

// Members of the instance drawn last that are still to come in the drawing pass.
SInt16 gFrameSkip = 0;

// The stored angle may be written as 270 or -90 for the same turn, so both count; 0 and 180 leave
// height and width where they are.
bool quarterTurned(long angle) {
    return angle == 90 || angle == 270 || angle == -90;
}

// Takes the vertical coordinate first, as Point stores it, and narrows both to 16 bits.
Point at(long v, long h) {
    return Point{SInt16(v), SInt16(h)};
}

} // namespace

void resetGroupFrameSkip() {
    gFrameSkip = 0;
}

namespace {

// Steps of one call: the skip counter, the union and centre; then, unless the icon cannot be
// loaded, the layout in view coordinates with the handles stored. False when nothing is drawn.
bool layoutGroupFrame(OBJ** obj, GroupFrameDrawing* out, bool checkIcon) {
    // The counter goes down per call without looking at obj, so a pass must call once for each
    // object in list order. An extra or missing call shifts the skipping onto the wrong objects.
    if (gFrameSkip != 0) {
        --gFrameSkip;
        return false;
    }
    UniObj** g = getGroupRecord(obj);
    if (!obj || (**obj).groupNo == 0 || !g) return false;
    const SInt16 group = (**obj).groupNo, sub = (**obj).groupSubNo;
    Rect u = (**obj).rect;
    long count = 0;
    bool ng = false;
    // The walk only goes forward and stops at the first object with another group or sub number,
    // so the members of an instance must stand next to each other and obj must be the first of
    // them.
    for (OBJ** o = obj; o && (**o).groupNo == group && (**o).groupSubNo == sub; o = next(o)) {
        const Rect& r = (**o).rect;
        u = Rect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right)};
        ng = ng || ((**o).flags & kObjFlagNG);
        ++count;
    }
    // With 4 members the next 3 calls are skipped. Setting this before the icon test keeps a later
    // member from starting a smaller frame of its own when the icon is missing.
    gFrameSkip = SInt16(count - 1);
    // Taken before the conversion below, so the record's centre stays in object coordinates;
    // halves are kept, as top 10 and bottom 21 give 15.5.
    setGroupCenterOf(g, DoublePoint{(double(u.top) + u.bottom) / 2.0, (double(u.left) + u.right) / 2.0});
    GroupFrameDrawing d;
    d.icon = ((**obj).groupFlags & kGroupTry180) ? 168 : 167;
    auto& hooks = q7n::model::groupHooks();
    if (checkIcon && !hooks.iconAvailable(d.icon)) return false;
    d.ng = ng;
    // The union in view coordinates; s turns object lengths into view lengths.
    double s = hooks.rectToViewRectScale(&u, obj);
    // Also catches NaN, and keeps the divisions by s below defined.
    if (!(s > 0)) s = 1;
    d.scale = s;
    d.handles = groupHandleRects(u);
    std::memcpy(q7n::uni::bytes(g) + q7n::group::kHandles, d.handles.data(), sizeof d.handles);
    if ((**obj).groupFlags & kGroupFindArea) {
        d.findArea = true;
        long v = long(SInt16(q7n::uni::get16(g, q7n::group::kFindExtentV)) / s);
        long h = long(SInt16(q7n::uni::get16(g, q7n::group::kFindExtentH)) / s);
        // The extents are stored for the unturned group: v 10 and h 30 become v 30 and h 10 at 90
        // degrees.
        if (quarterTurned(groupAngleOf(g))) std::swap(v, h);
        // A negative extent counts as none, so no line points into the frame.
        v = std::max(v, 0L);
        h = std::max(h, 0L);
        auto& lines = d.findLines;
        if (!((**obj).groupFlags & kGroupFindTicks)) {
            // From each corner outward: a horizontal line of length h and a vertical one of length v.
            lines = {{at(u.top, u.left), at(u.top, u.left - h)},
                     {at(u.top, u.left), at(u.top - v, u.left)},
                     {at(u.top, u.right), at(u.top, u.right + h)},
                     {at(u.top, u.right), at(u.top - v, u.right)},
                     {at(u.bottom, u.right), at(u.bottom, u.right + h)},
                     {at(u.bottom, u.right), at(u.bottom + v, u.right)},
                     {at(u.bottom, u.left), at(u.bottom, u.left - h)},
                     {at(u.bottom, u.left), at(u.bottom + v, u.left)}};
        } else {
            // Corner ticks 6 view pixels long along the edges of the enlarged frame.
            const long tick = long(6 / s);
            const long top = u.top - v, left = u.left - h, bottom = u.bottom + v, right = u.right + h;
            // The signs lead each tick from its corner back along the frame's edges: the bottom
            // right one runs up and left.
            for (const auto& [cv, ch, sv, sh] : {std::array<long, 4>{top, left, 1, 1},
                                                 {top, right, 1, -1},
                                                 {bottom, right, -1, -1},
                                                 {bottom, left, -1, 1}}) {
                // A direction without extent gets no ticks; with both at 0 findArea stays true but
                // the list is empty.
                if (h != 0) lines.push_back({at(cv, ch), at(cv, ch + tick * sh)});
                if (v != 0) lines.push_back({at(cv, ch), at(cv + tick * sv, ch)});
            }
        }
    }
    if (out) *out = d;
    return true;
}

} // namespace

bool GetGroupFrame(OBJ** member, Rect* frame, std::array<Rect, 4>* handles) {
    if (!member || !*member || (**member).groupNo == 0 || !getGroupRecord(member)) return false;
    const std::vector<OBJ**> members = groupInstanceMembers(member);
    if (members.empty()) return false;
    // Starting from a real member keeps the point (0, 0) out of the union.
    Rect u = (**members.front()).rect;
    for (OBJ** o : members) {
        const Rect& r = (**o).rect;
        u = Rect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right)};
    }
    // The front member decides the conversion, whichever member was passed in.
    q7n::model::groupHooks().rectToViewRectScale(&u, members.front());
    if (frame) *frame = u;
    if (handles) *handles = groupHandleRects(u);
    return true;
}

// Shares the skip counter with the drawing overload, so calling both for the same object in one
// pass would use up two skips.
bool DrawGroupFrame(OBJ** obj, GroupFrameDrawing* out) {
    return layoutGroupFrame(obj, out, false);
}

void DrawGroupFrame(OBJ** obj) {
    GroupFrameDrawing d;
    if (!layoutGroupFrame(obj, &d, true)) return;
    auto& hooks = q7n::model::groupHooks();
    if (d.findArea) {
        PenState pen{};
        RGBColor colour{};
        GetPenState(&pen);
        GetForeColor(&colour);
        PenPat(&kQDGray);
        PenMode(patOr);
        if (d.ng) hooks.frameColor(1);
        for (const GroupFrameSegment& line : d.findLines) {
            MoveTo(line.from.h, line.from.v);
            LineTo(line.to.h, line.to.v);
        }
        RGBForeColor(&colour);
        SetPenState(&pen);
    }
    // Drawn for instances without a find area too, and after the pen and colour are restored.
    for (const Rect& square : d.handles) hooks.plotIcon(d.icon, Point{square.top, square.left});
}
