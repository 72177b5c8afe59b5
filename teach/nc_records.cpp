// NC record operations, the join step after an NC import and the stage walk of the live view.
#include "teach/nc_records.h"

#include <limits>

#include "camera/live_view_step.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/view_navigation.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include "teach/nc_data.h"
#include "teach/nc_pos_edit.h"

namespace q7n::teach {

namespace {

// One refresh of the live view with the cross lines, copied into the main window.
void refreshWithCrossLines() {
    requestCrossLine();
    doSGIdleIdle();
    requestCrossLine();
    gWorld2gMainWin(nullptr);
}

} // namespace

void getNCRect(Handle records, LongRect* rect, Boolean negate) {
    if (!rect) return;
    *rect = {std::numeric_limits<SInt32>::max(), std::numeric_limits<SInt32>::max(),
             std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::min()};
    // With no non-empty record the start values remain, and left is greater than right; callers
    // must expect that.
    const long count = ncRecordCount(records);
    for (long i = 0; i < count; ++i) {
        const NCFormat& rec = *ncRecord(records, i);
        if (ncIsEmpty(rec)) continue;
        // Negated in 64 bits: the most negative coordinate has no 32-bit negation.
        const long long x = negate ? -static_cast<long long>(rec.x) : rec.x;
        const long long y = negate ? -static_cast<long long>(rec.y) : rec.y;
        auto clamp = [](long long v) {
            // Only the upper end needs a limit: negating -2147483648 gives one more than fits,
            // while the negation of the largest value still fits.
            return SInt32(std::min<long long>(std::numeric_limits<SInt32>::max(), v));
        };
        rect->left = std::min(rect->left, clamp(x));
        rect->right = std::max(rect->right, clamp(x));
        rect->top = std::min(rect->top, clamp(y));
        rect->bottom = std::max(rect->bottom, clamp(y));
    }
}

long getSelectNCdata(Handle records) {
    const long count = ncRecordCount(records);
    for (long i = 0; i < count; ++i)
        if (ncRecord(records, i)->selState == 1) return i;
    return -1;
}

void offsetSelectNCdata(Handle records) {
    const long selected = getSelectNCdata(records);
    if (selected < 0) return;
    const LongPoint stage = getRealPos();
    const NCFormat& s = *ncRecord(records, selected);
    // Both differences are taken before the loop, because s refers to a record that the loop
    // itself moves. With the stage at 5000 and the selected X at 1200, each part gets +3800 and
    // the selected one lands exactly on the stage.
    const long long dx = static_cast<long long>(stage.h) - s.x;
    const long long dy = static_cast<long long>(stage.v) - s.y;
    const long count = ncRecordCount(records);
    for (long i = 0; i < count; ++i) {
        NCFormat& rec = *ncRecord(records, i);
        if (ncIsEmpty(rec)) continue;
        rec.x = SInt32(rec.x + dx);
        rec.y = SInt32(rec.y + dy);
    }
}

Boolean doEditNCdata(WindowRef, Handle records, short* form, Boolean) {
    // The Gerber forms open with all zoom on and no flips or turns yet.
    resetNCPosEditForms();
    // Must follow the reset, which sets the form to 0. A null form opens the NC form.
    gNCPosEdit_Win_form = form ? *form : short(0);
    const short answer = Open_NCPosEdit_Win(records);
    // The caller's form is overwritten on cancel too, with 0.
    if (form) *form = answer;
    return answer != 0;
}

short doJointShape(Boolean hasNames) {
    const short answer = short(boardview::JointShape(hasNames));
    // The join turned the stamps; the NC objects' quarter turns follow the other way round.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!((**o).flags & kObjFlagPlacementPoint)) continue;
        SInt16& angle = (**o).rollAngle;
        // Equal angles written with either sign are treated alike, and the result is positive: 90
        // and -270 become 270. Angles of 0 and 180 need no change, as they are their own
        // opposites.
        if (angle == 90 || angle == -270)
            angle = 270;
        else if (angle == 270 || angle == -90)
            angle = 90;
    }
    return answer;
}

void NCEditWalk::begin(SInt16 walkerAnswer, bool buttonDown, Point mouse) {
    answer_ = walkerAnswer;
    last_ = mouse;
    // A walk starts only if the walker answered 0 and the button is still down; otherwise the loop
    // in walkRoundForNCEdit does not run.
    phase_ = walkerAnswer == 0 && buttonDown ? Phase::walking : Phase::finished;
}

Point NCEditWalk::step(bool buttonDown, Point mouse) {
    if (phase_ != Phase::walking) return {};
    // Movement up to the release is dropped, and the phase change ends the loop.
    if (!buttonDown) {
        phase_ = Phase::finished;
        return {};
    }
    const Point moved{SInt16(mouse.v - last_.v), SInt16(mouse.h - last_.h)};
    // Each step is measured from the previous position, not from the start: 10, 14, 20 gives moves
    // of 4 and 6, which add up to the full distance.
    last_ = mouse;
    return moved;
}

SInt16 walkRoundForNCEdit(WindowRef window, Point global) {
    // GlobalToLocal and GetMouse work in the current port, so the window's port must be set for
    // the whole walk for their points to be comparable.
    const qd::SavedPort port(window ? GetWindowPort(window) : nullptr);
    Point local = global;
    GlobalToLocal(&local);

    NCEditWalk walk;
    walk.begin(boardview::walker(local), Button(), local);
    while (walk.phase() == NCEditWalk::Phase::walking) {
        delay(1);
        refreshWithCrossLines();
        Point mouse{};
        GetMouse(&mouse);
        const Point moved = walk.step(Button(), mouse);
        // The stage is commanded only when the mouse has moved, with pixels converted to board
        // units at the current zoom.
        if (moved.h != 0 || moved.v != 0)
            Iptp(boardview::pixelToRealZoom(long(moved.h)), boardview::pixelToRealZoom(long(moved.v)));
    }
    delay(1);
    refreshWithCrossLines();
    setCursor(0);
    // This is the walker's own answer, which the walk does not change.
    return walk.answer();
}

} // namespace q7n::teach
