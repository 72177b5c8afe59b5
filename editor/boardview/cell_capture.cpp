// Camera cells.
//
// Invariants: the arrangement marks (work mark 1) every object it has placed or must leave alone,
// so that an object moves at most once per pass; a move point is only ever shifted together with
// the frame by the same board distance, which keeps the object's board position.
#include "editor/boardview/cell_capture.h"

#include <cmath>
#include <cstdlib>

#include "camera/camera_kind.h"
#include "camera/cell_optimize.h"
#include "camera/doal_window.h"
#include "checks/color/channel_pick.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_geometry.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/position_aid.h"
#include "machine/lighting_state.h"
#include "machine/stage_moves.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_geometry.h"
#include "model/turns/turn_geometry.h"
#include "platform/system/clock.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "review/side_camera.h"

namespace q7n::boardview {

namespace {

// The interval is exceeded, not merely reached: a second pass 30 ticks after the last is refused,
// one after 31 goes through.
constexpr std::uint32_t kSwitchWorldTicks = 30;

bool isMarker(OBJ** o) {
    return (**o).kind < 0;
}

bool isZoomed(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

// The rectangle the object takes in a field: its frame, the bounds of the turned frame, or its
// group's rectangle.
Rect cellRect(OBJ** b) {
    // A group moves as a whole, so the fit test must use its common rectangle; testing one member
    // alone could push the others out of the field.
    if ((**b).groupNo != 0) return GetGroupObjRect(b);
    Rect r = (**b).rect;
    if ((**b).rollAngle != 0 && (**b).rollRectFlag == 0 && (**b).kind != kKindLBADM)
        turnRect(&r, (**b).rollAngle);
    return r;
}

// The usable part of the TV frame for an object.
Rect usableField(OBJ** b) {
    Rect field = currentTvRect();
    const bool zoomed = isZoomed(b);
    if (zoomed && gVDWorld && gVDWorld != gWorld) GetPortBounds(gVDWorld, &field);
    const UInt16 word = (**b).searchMargins;
    // The low byte is the horizontal margin and the high byte the vertical one: 0x0A05 gives 5 and
    // 10.
    long marginH = word & 0xFF, marginV = word >> 8;
    if (prefs::read<SInt32>(kPrefCellsByPercent) != 0) {
        const Rect tv = currentTvRect();
        const long w = tv.right - tv.left, h = tv.bottom - tv.top;
        // The unused share of the width plus the margin, multiplied before dividing to keep
        // whole-number precision. With a width of 640, 80 percent usable and a margin of 8 this is
        // 640 - 512 + 8 = 136. An unzoomed object then loses 68 on each side, a zoomed one the
        // full 136.
        long insetH = (w - w * prefs::read<SInt32>(kPrefUsableTvWidth) / 100) + marginH;
        long insetV = (h - h * prefs::read<SInt32>(kPrefUsableTvHeight) / 100) + marginV;
        if (!zoomed) {
            insetH /= 2;
            insetV /= 2;
        }
        InsetRect(&field, short(insetH), short(insetV));
    } else {
        // The default of 8 applies only when both bytes are 0; a word of 0x0500 keeps a horizontal
        // margin of 0 and a vertical one of 5.
        if (word == 0) marginH = marginV = 8;
        InsetRect(&field, short(marginH), short(marginV));
    }
    return field;
}

// Touching the edge counts as inside.
bool inside(const Rect& r, const Rect& field) {
    return r.left >= field.left && r.top >= field.top && r.right <= field.right && r.bottom <= field.bottom;
}

void unmarkAll() {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = 0;
}

// Work marks to 0, group centres anew, everything outside the active cell marked.
void markOutsideActiveCell() {
    // Marks left by an earlier pass would exclude objects from this one, so they are cleared
    // before the new ones are set.
    unmarkAll();
    ::UpDateGroupCenter();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (!((**o).flags & kObjFlagActiveCell) || isMarker(o)) (**o).refCon = 1;
}

// Moves B (or B's whole group) into the cell at M; the objects moved, or -1 when B's undo copy
// failed.
long gatherInto(OBJ** b, LongPoint m, long dh, long dv, Boolean withUndo) {
    const long dx = m.h - (**b).moveX, dy = m.v - (**b).moveY;
    // The copy is made before anything of B changes, so a failure here leaves B as it was.
    if (withUndo && !makeClone(b)) return -1;
    if ((**b).groupNo == 0) {
        OffsetObj(b, dh, dv);
        OffsetMovePoint(b, dx, dy);
        (**b).refCon = 1;
        return 1;
    }
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    const long count = GetGroupObj(b, &first, &last);
    if (count == 0) return 0;
    OBJ** member = first;
    for (long i = 0; i < count && member; ++i, member = obj::next(member)) {
        // B already has its undo copy from above; only the other members still need one.
        if (withUndo && member != b) makeClone(member);
        OffsetObj(member, dh, dv);
        OffsetMovePoint(member, m.h - (**member).moveX, m.v - (**member).moveY);
        (**member).refCon = 1;
    }
    return count;
}

} // namespace

// Greedy pass in list order: each unmarked object A offers its move point, and every unmarked
// object B that still fits the usable field there is gathered into it. Earlier objects therefore
// win, and the result depends on the order of the list.
long ArrangeCell(Boolean withUndo) {
    markOutsideActiveCell();
    if (withUndo) clearUndo(nullptr);
    long moved = 0;
    for (OBJ** a = getHeadObj(); a; a = obj::next(a)) {
        if ((**a).refCon != 0) continue;
        const LongPoint m{(**a).moveX, (**a).moveY};
        for (OBJ** b = getHeadObj(); b; b = obj::next(b)) {
            if ((**b).refCon != 0) continue;
            const bool zoomed = isZoomed(b);
            const long dh = realToPixelZoom(m.h - (**b).moveX, zoomed);
            const long dv = realToPixelZoom(m.v - (**b).moveY, zoomed);
            // This skips A itself, objects already at the same move point, and distances that
            // convert to no pixels.
            if (dh == 0 && dv == 0) continue;
            // The shift is tried on a copy of the rectangle, so an object that does not fit stays
            // untouched and remains available to a later A.
            Rect r = cellRect(b);
            OffsetRect(&r, short(dh), short(dv));
            if (!inside(r, usableField(b))) continue;
            const long n = gatherInto(b, m, dh, dv, withUndo);
            if (n < 0) {
                // Moves made earlier in the pass are undone too, so the caller sees either the
                // whole arrangement or none of it.
                doUnDo();
                clearUndo(nullptr);
                return -1;
            }
            moved += n;
        }
    }
    return moved;
}

long ArrangeCell2(Boolean withUndo) {
    markOutsideActiveCell();
    if (withUndo) clearUndo(nullptr);
    timerCursorSetUp();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (isMarker(o)) (**o).refCon = 1;
    const long cells = camera::OptimizationCells(0, withUndo ? 1 : 0);
    setCursor(0);
    return cells;
}

void ArrangeCell_storeTempLongPoint() {}

// Tries every offset in the square, row by row from the negative corner, and takes the first exact
// match, which need not be the nearest. The cost grows with the square of the range: 3 means up to
// 49 corrections.
void FitAidPosoition(LongPoint* point, long range) {
    if (!point) return;
    const LongPoint stage = getRealPos();
    for (long dy = -range; dy <= range; ++dy)
        for (long dx = -range; dx <= range; ++dx) {
            // The correction overwrites its argument, so the candidate is a scratch copy and the
            // matching point is rebuilt from the offsets.
            LongPoint candidate{SInt32(point->h + dx), SInt32(point->v + dy)};
            ::aidPosoition(&candidate);
            if (candidate.h == stage.h && candidate.v == stage.v) {
                *point = LongPoint{SInt32(point->h + dx), SInt32(point->v + dy)};
                return;
            }
        }
}

LongPoint stageBoardPoint() {
    LongPoint p = getRealPos();
    // Kept because the next call changes p in place; a difference between the two shows that a
    // correction applied.
    const LongPoint machine = p;
    ::unAidPosition(&p);
    if (p.h != machine.h || p.v != machine.v) FitAidPosoition(&p, 3);
    return p;
}

LongPoint GetNearMovePoint() {
    // Only the first object on the stage's field is consulted. A move point of (-1, -1) means that
    // it has none, and the search falls through to the neighbouring fields.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kObjFlagOnStageField)) continue;
        if ((**o).moveX != -1 || (**o).moveY != -1) return LongPoint{(**o).moveX, (**o).moveY};
        break;
    }
    const LongPoint p = stageBoardPoint();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kObjFlagNeighbourField)) continue;
        // The limit is strict, so 49 units away in both axes matches and 50 does not. The first
        // match in list order is taken, not the closest.
        if (std::labs(long((**o).moveX) - p.h) < 50 && std::labs(long((**o).moveY) - p.v) < 50)
            return LongPoint{(**o).moveX, (**o).moveY};
    }
    return p;
}

short SwitchWorld(OBJ** obj, Point where) {
    static std::uint32_t lastTick = 0;
    auto& h = cellHooks();
    if (gHasDOAL == 0 || ::openedRorGorBWindow() || h.isTempCalibEdit() ||
        review_RequestMessage_IsFullScreenBusy())
        return 0;
    const std::uint32_t now = time::ticks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    if (now - lastTick <= kSwitchWorldTicks) return 0;
    // Recorded before the DOAL window test, so a call that stops there also uses up the interval.
    lastTick = now;
    // The DOAL window holds the lighting world it shows.
    if (camera::isOpendDOALWin() != nullptr) return 0;
    if (obj) {
        // A doughnut asks for world 0 whatever its own number says. A pack with world 0 takes the
        // world of the child found for the mouse point, and stays at 0 when there is none.
        short world = (**obj).kind == kKindDONUT ? 0 : (**obj).worldNo;
        if ((**obj).kind == kKindPACK && world == 0)
            if (OBJ** child = ::GetSymObjWhichCloseToThePoint(obj, where)) world = (**child).worldNo;
        if (world != gWantsWorld) return ::SwitchWorld(UInt8(world));
        return world;
    }
    // With no object under the mouse the view goes back to world 0, and the test keeps repeated
    // calls from switching again.
    if (gWantsWorld != 0) {
        ::SwitchWorld(0);
        gWantsWorld = 0;
    }
    return 0;
}

} // namespace q7n::boardview
