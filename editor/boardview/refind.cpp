/*
 * Walks the board's object list for work that concerns one camera field at a time. An object's
 * move point, moveX and moveY, tells which stage position it belongs to, and flag bits mark the
 * objects of the current field and of its neighbours. The full-auto pass drives the stage from
 * move point to move point and repositions what it selects there; another pass rewrites move
 * points so that neighbour objects join the current field. Selection travels through the selected
 * flag in each object, so the order of clearing, flagging and calling matters throughout.
 */
#include "editor/boardview/refind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/z_focus.h"
#include "checks/matching/find_pic.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/angle_world.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/linear_encoder.h"
#include "machine/machine_events.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_object.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::boardview::RefindHooks)

namespace q7n::boardview {
namespace {

// A group with this bit set is handled like a single object: refindIsGrouped answers false for it.
constexpr SInt16 kRefindGroupMovesAlone = 0x1;  // group flags bit 0
constexpr SInt16 kRefindGroupSelection = 0x4;   // group flags bit 2
constexpr UInt32 kRefindFlagAtStage = 0x200000; // bit 21
constexpr int kTabKeyCode = 48;                 // the key that keeps the encoder offset
constexpr UInt32 kRefindFlagNeighbour = 0x40;   // bit 6
constexpr short kRefindKeyShift = 0x1;
constexpr short kRefindLoadPosition = 4;

bool refindIsGrouped(OBJ** o) {
    return (**o).groupNo != 0 && !((**o).groupFlags & kRefindGroupMovesAlone);
}

} // namespace

// Runs one round per distinct move point, using refCon as the done mark, so whatever refCon held
// before is lost. Each round marks at least its start object, which is what ends the loop. It
// returns true when no unmarked object with a non-zero move point remains, also for an empty list.
// When the stage move or the repositioning fails it returns false at once, leaving that round's
// objects selected and later fields untouched.
Boolean RepositionObjsFullAuto() {
    auto idle = [] { doSGIdle(gMainWin, 0); };
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = 0;
    for (;;) {
        OBJ** start = nullptr;
        for (OBJ** o = getHeadObj(); o && !start; o = obj::next(o))
            if ((**o).refCon == 0 && ((**o).moveX != 0 || (**o).moveY != 0)) start = o;
        if (!start) return true;
        const SInt32 x = (**start).moveX, y = (**start).moveY;
        selObj(nullptr);
        // Starting at start is enough: an earlier unmarked object with this move point would
        // itself have become start.
        for (OBJ** o = start; o; o = obj::next(o)) {
            if ((**o).moveX != x || (**o).moveY != y) continue;
            (**o).flags |= kObjFlagSelected;
            (**o).refCon = 1;
        }
        if (!Aptp(x, y)) return false;
        idle();
        // At this position the encoder is not read, so the camera offset stays as it was.
        if (gMyPosition == kRefindLoadPosition) {
            idle();
        } else {
            const bool answered = WriteEncoderCommand();
            idle();
            if (answered) {
                // With the message line's debug item on, Tab keeps the reading from moving the
                // camera offset.
                const bool keepOffset = gDrawMsgDebugItem != 0 && input::inputState().keyDown(kTabKeyCode);
                SetCameraOffsetWithReading(!keepOffset);
                idle();
                idle();
            }
        }
        if (!RepositionSelectObjs()) return false;
        selObj(nullptr);
    }
}

// Two passes: the first learns whether the field already has a Z-focus object, how many the
// neighbours have, and which block counts; the second moves the objects. The block is the first
// non-zero blockNo among the neighbours, and objects of other blocks are then left alone; with no
// block found, all blocks qualify.
Boolean IncludeOutSideObj(Rect rect) {
    const LongPoint pos = getRealPos();
    UpDateGroupCenter();
    const bool liveWorld = boardWorldIsLiveFrame();
    bool fieldHasZFocus = false;
    int neighbourZFocus = 0;
    SInt16 block = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const UInt32 f = (**o).flags;
        if ((f & kRefindFlagAtStage) && (**o).kind == kKindZFocus) fieldHasZFocus = true;
        if (!(f & kRefindFlagNeighbour)) continue;
        if ((**o).kind == kKindZFocus) ++neighbourZFocus;
        if (block == 0 && (**o).blockNo != 0) block = (**o).blockNo;
    }
    const short level = getNowDZoom2();
    bool moved = false, zFocusMet = false;
    LongPoint zFocusFrom{0, 0};
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kRefindFlagNeighbour) || obj::isMarker(o)) continue;
        if (block != 0 && (**o).blockNo != block) continue;
        if ((**o).kind == kKindZFocus) {
            // A neighbour's Z-focus object is taken only if the field has none and it is the sole
            // candidate, so the field never ends up with two.
            if (fieldHasZFocus || neighbourZFocus > 1) continue;
            zFocusFrom = LongPoint{(**o).moveX, (**o).moveY};
            zFocusMet = true;
        }
        if ((**o).kind == kKindEP) continue;
        const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
        // The distance from the object's move point to the stage: with the stage at 1500 and moveX
        // at 1000, dx is 500. Move point and frame are shifted by the same distance, the frame's
        // in pixels at the object's own zoom.
        const long dx = pos.h - (**o).moveX, dy = pos.v - (**o).moveY;
        Rect r = (**o).viewRect;
        if (!liveWorld) {
            if (EmptyRect(&r)) continue;
            if ((**o).groupNo != 0) {
                r = GetGroupObjRect(o);
                GetInTvObjeFrame(o, &r, zoomed ? 1 : 0);
                OffsetRect(&r, short(realToPixelZoom(dx, zoomed)), short(realToPixelZoom(dy, zoomed)));
            }
        } else {
            // A live frame shows one zoom level, so only objects of that level can be compared
            // with rect.
            if ((level == 1) != zoomed) continue;
            if ((**o).groupNo != 0) {
                const Rect frame = (**o).rect, view = (**o).viewRect;
                r = GetGroupObjRect(o);
                // The group's frame is in the coordinates of rect; the member's own shift from
                // rect to viewRect carries it into the view.
                OffsetRect(&r, short(view.left - frame.left), short(view.top - frame.top));
            }
        }
        Rect in{};
        // The object must lie wholly inside: a frame spanning 10 to 50 against a rect ending at 40
        // intersects as 10 to 40, differs from itself and is skipped.
        if (!SectRect(&r, &rect, &in) || !EqualRect(&in, &r)) continue;
        OffsetMovePoint(o, dx, dy);
        OffsetObj(o, realToPixelZoom(dx, zoomed), realToPixelZoom(dy, zoomed));
        // Outside the live frame the earlier judgement is dropped along with the old field.
        if (!liveWorld) {
            (**o).inspected = 0;
            (**o).flags &= ~UInt32(kObjFlagNG);
        }
        moved = true;
    }
    if (zFocusMet) {
        // Both positions are updated, the stage's and the one saved before OffsetMovePoint changed
        // it.
        zFocusFlagUpdateCellAuto(pos);
        zFocusFlagUpdateCellAuto(zFocusFrom);
    }
    if (!moved) return false;
    ++upeddata;
    return true;
}

// Does nothing while the hook gives an empty area. Colour and clip belong to the port, so both are
// put back before the saved port returns.
void drawOKInckudeCell() {
    const Rect map = refindHooks().cellMapArea();
    if (EmptyRect(&map) || !gMainWin) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (!port) return;
    const q7n::qd::SavedGWorld saved(port);
    RGBColor savedColour{};
    GetForeColor(&savedColour);
    RgnHandle savedClip = NewRgn();
    if (savedClip) GetClip(savedClip);
    ClipRect(&map);
    frameColor(0);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).flags & (kObjFlagHidden | kObjFlagNG)) continue;
        const Rect r = (**o).kindRect;
        FrameRect(&r);
    }
    if (savedClip) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    RGBForeColor(&savedColour);
}

// The first visible object with the field bit supplies the move point. Shift widens the field to
// objects sharing that point without the bit, and also accepts those not fully on screen. The
// count covers every visible field object, even ones the zoom or screen test leaves unselected.
long SelectAll() {
    if (!gNowScreenTrue) return 0;
    auto visible = [](OBJ** o) { return !((**o).flags & kObjFlagHidden); };
    OBJ** fieldObj = nullptr;
    for (OBJ** o = getHeadObj(); o && !fieldObj; o = obj::next(o))
        if (visible(o) && ((**o).flags & kRefindFlagAtStage)) fieldObj = o;
    if (!fieldObj) return 0;
    const SInt32 fx = (**fieldObj).moveX, fy = (**fieldObj).moveY;
    const bool shift = checkKey(kRefindKeyShift) != 0;
    const bool anyZoom = !boardWorldIsLiveFrame();
    const short level = getNowDZoom2();
    const Rect tv = currentTvRect();

    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).flags &= ~UInt32(kObjFlagSelected);
    long count = 0;
    std::vector<OBJ**> chosen;
    OBJ** lastSingle = nullptr;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!visible(o)) continue;
        const bool atField =
            ((**o).flags & kRefindFlagAtStage) || (shift && (**o).moveX == fx && (**o).moveY == fy);
        if (!atField) continue;
        ++count;
        const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
        // Level 0 takes unzoomed objects, level 1 zoomed ones, any other level both.
        const bool fits =
            anyZoom || (level == 0 && !zoomed) || (level == 1 && zoomed) || (level != 0 && level != 1);
        Rect view = (**o).viewRect, in{};
        const bool onScreen = SectRect(&view, &tv, &in) && EqualRect(&in, &view);
        if (!fits || !(shift || onScreen)) continue;
        chosen.push_back(o);
        if (!refindIsGrouped(o)) lastSingle = o;
    }
    if (chosen.empty()) return count;
    selObj(chosen.front());
    q7n::model::boardDisplay::updateDropFrame(true);
    // An ungrouped object is made current last when there is one. The loop below sets the flags
    // again, so the result does not depend on what selObj leaves selected.
    if (lastSingle && lastSingle != chosen.front()) selObj(lastSingle);
    for (OBJ** o : chosen) {
        (**o).flags |= kObjFlagSelected;
        if (!refindIsGrouped(o)) continue;
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        // One chosen member brings in its whole group, from first to last, including members that
        // failed the tests above.
        if (GetGroupObj(o, &first, &last) > 0 && first)
            for (OBJ** m = first; m; m = obj::next(m)) {
                (**m).flags |= kObjFlagSelected;
                (**m).groupFlags = SInt16((**m).groupFlags & ~kRefindGroupSelection);
                if (m == last) break;
            }
    }
    return count;
}

} // namespace q7n::boardview
