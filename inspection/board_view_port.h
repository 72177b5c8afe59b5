// What the per-object checks, the markers, the results, the marking and the run ask of the board view above
// them: the frames it draws, the drawing of an ordinary check in analysis, the main window's
// buttons and the operator's work in it.
//
// The board view sits above the inspection layer, so each question is a slot here that it fills at
// start-up. Until then each slot answers as a machine without a board view: nothing moved,
// pasted, drawn or shown, and the operator never adjusts a marker (cancelled). What the board
// view's own functions answer from the board or the camera is called plainly where it lives: the
// strip search (inspection/strip_search.h), an object's frame in the other zoom
// (camera/digital_zoom.h) and its geometry converted for it (inspection/view_zoom.h), the buffer
// pictures of a field grabbed in both zooms (camera/digital_zoom.h), the first object still to
// inspect (model/objects/universal_handle.h), the objects hidden for the area re-check
// (model/objects/temp_hide.h), a bad mark's frame (model/objects/bad_mark_frame.h) and the
// overview map's area (model/shell_state.h).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_configured.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct BoardViewPort {
    static constexpr const char* kHookBag = "inspection.boardView";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The digital zoom, the world an object is judged in and the conversions between board units
    // and pixels are the camera's (camera/digital_zoom.h). Selecting an object is asked of the
    // variation menu's port (files/variation_menu.h), the frame colour of the group port
    // (model/objects/group_hooks.h), arranging the blocks of the duplicates port
    // (model/objects/dup_hooks.h): lower ports the board view fills.

    // The cross lines over an area of a port.
    Slot<void(CGrafPtr port, Rect* area, unsigned char atCentre)> drawCrossLine{
        "drawCrossLine", [](CGrafPtr, Rect*, unsigned char) {}};

    // The operator brings the marker under the cross lines: 6 accepted (where holds the pointed
    // centre), 7 cancelled; cancelled until the board view registers.
    Slot<short(WindowRef window, Point* where)> manualAdjustMarker{
        "manualAdjustMarker", [](WindowRef, Point*) { return short(7); }};

    // After a judgement: the score text in red at the object's view rectangle, and the result
    // framed in the main window (blue good, red NG; a rotated shape by its polygon) unless the
    // turbo switch is on or the global view is shown. Without the board view nothing is shown.
    // (The analysis of a check is shown by the windows that register for it:
    // inspection/analysis_display.h.)
    Slot<void(OBJ** obj, const char* text)> drawScoreText{
        "drawScoreText", [](OBJ**, const char*) {
            q7n::notConfigured("drawScoreText", "the board view shows no score text of a judgement");
        }};
    Slot<void(OBJ** obj, Boolean ng)> frameResult{
        "frameResult", [](OBJ**, Boolean) {
            q7n::notConfigured("frameResult", "the board view frames no judged object in its result colour");
        }};
    // In high-speed mode an NG object's rectangle framed in red in the main window (an object at
    // an angle that is no rotated shape and not kind 15 by a frame turned by the negated angle);
    // nothing without the board view.
    Slot<void(OBJ** obj)> frameHighSpeedNG{"frameHighSpeedNG", [](OBJ**) {}};

    // Stamp paste: a stamp, or every member of a group stamp, placed centred at a point of the
    // current side (object coordinates unless inView) at the stamp cursor's angle; the first
    // object pasted, or none.
    Slot<OBJ**(OBJ** stamp, DoublePoint where, Boolean inView)> StampPastes{
        "StampPastes", [](OBJ**, DoublePoint, Boolean) -> OBJ** { return nullptr; }};

    // Marker objects: the main window's extension buttons updated for a marker's new zoom (code 3:
    // after a zoom flip), the main window's button under a point (-1 none), and the grey
    // rubber-band rectangle dragged from a point (false: no drag). Without the board view nothing
    // is updated or dragged.
    Slot<void(OBJ** obj, short code)> extenButton{"extenButton", [](OBJ**, short) {}};
    Slot<short(Point where)> mainButtonAt{"mainButtonAt", [](Point) { return short(-1); }};
    Slot<bool(Point from, Rect* r)> getGrayRect{"getGrayRect", [](Point, Rect*) { return false; }};

    // The OK (ok non-zero) or NG result banner at the end of a board, held until something ends
    // it; what ended it (1 key, 2 barcode, 3 click, 4 LAN key, 5 time-out, 6 serial data, 7 the
    // lot's waiting time, 8 aborted, 9 quit, 10 delayed inspection). Without a board view there
    // is no banner to wait on: it answers as a time-out.
    Slot<short(WindowRef window, short ok, unsigned long ticks, unsigned char paintBlack)> dispInspectResult{
        "dispInspectResult", [](WindowRef, short, unsigned long, unsigned char) { return short(5); }};
    // Hands an object without a frame (an NC placement point) to the main window's NC placement
    // state; false when there is no main window to take it.
    Slot<Boolean(WindowRef window, OBJ** obj)> doDcideNCRect{"doDcideNCRect",
                                                             [](WindowRef, OBJ**) { return Boolean(false); }};
    // The gradation step of an object is asked of the colour checks' bag (checks/color/color_hooks.h).
};

inline BoardViewPort& boardViewPort() {
    return q7n::hooks::Hooks<BoardViewPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::BoardViewPort>;
