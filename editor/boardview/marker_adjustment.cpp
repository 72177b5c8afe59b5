// The manual marker adjustment.
#include "editor/boardview/marker_adjustment.h"

#include "camera/camera_hooks.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/view_hooks.h"
#include "inspection/marking/bad_marking.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/clock.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/command_buttons.h"

namespace q7n::boardview {

void MarkerAdjustment::start() {
    auto& h = viewHooks();
    // finish() measures the stage walk against this position, so it is read before the live view
    // is set up and before the operator can move the stage.
    startStage_ = getRealPos();
    Rect tv = currentTvRect();
    *where_ = Rect2Center(&tv);
    reLocateSGScreen(window_, tv, 1);
    q7n::ui::hiliteButton(6, 0);
    machine::roboMKEditHooks().doUpdate(window_);
    h.buttonRedMask(true);
    my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.000001, false);
}

short MarkerAdjustment::step() {
    auto& input = input::inputState();
    q7n::time::sleepTicks(1);
    requestCrossLine();
    doSGIdleIdle();
    input.poll();
    // The cross lines and the live picture are served above this test, so they keep running while
    // the mouse button is up.
    if (!input.button()) return 0;
    Point mouse = input.mouse();
    short button = viewHooks().findButton(mouse);
    // Zero tells the caller to go on, so only 6 and 7 leave here; a click on another button falls
    // through to the stage walk like a click in the picture.
    if (button == 6 || button == 7) return button;
    input.showCursor(156);
    marking::markingHooks().walkRoundForNCEdit(window_, mouse);
    return 0;
}

short MarkerAdjustment::finish(short button) {
    auto& h = viewHooks();
    reLocateSGScreen(window_, currentTvRect(), 0);
    h.buttonRedMask(false);
    my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.000001, false);
    // Any other value counts as a cancel, and where_ then keeps the centre of the TV picture that
    // start() wrote.
    if (button == 6) {
        LongPoint now = getRealPos();
        // The change is start minus now: from 1000 to 1200 in h, realToPixelZoom(-200) is added to
        // where_.
        where_->h = short(where_->h + realToPixelZoom(long(startStage_.h) - long(now.h)));
        where_->v = short(where_->v + realToPixelZoom(long(startStage_.v) - long(now.v)));
        q7n::ui::hiliteButton(6, 1);
        q7n::ui::hiliteButton(7, 0);
    } else {
        q7n::ui::hiliteButton(6, 0);
        q7n::ui::hiliteButton(7, 1);
    }
    auto& input = input::inputState();
    input.flushButtonEvents();
    input.showCursor(0);
    return button;
}

short manualAdjustMarker(WindowRef window, Point* where) {
    // start() and finish() write through where_ without a test, so a null argument is given this
    // local point, which lives as long as the adjustment.
    Point scratch{};
    MarkerAdjustment adjust(window, where ? where : &scratch);
    adjust.start();
    short button = 0;
    while ((button = adjust.step()) == 0) {
    }
    return adjust.finish(button);
}

} // namespace q7n::boardview
