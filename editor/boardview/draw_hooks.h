// What the drawing pass of the board view asks of the subsystems that draw their own kinds of
// object, and of the main window it draws into.
//
// Shapes of other subsystems (IC, histogram, solder ball, flexible PCB,
// stereo ...) come through DrawKindHooks, one slot per
// function, each filled by the subsystem that inspects that kind. Until an owner registers, a
// shape slot frames the object as a plain rectangle in the current colour and pen and logs its
// debt once; an overlay slot (drawn over a frame already drawn) only logs its debt.
//
// DrawPassHooks holds the main window's part: the invalidations, the shell's small states the
// marks read. Until the main window registers nothing is invalidated, and every state reads as
// "off".
#pragma once

#include "model/objects/group_frame.h"
#include "model/objects/obj_record.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/base/not_yet.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Set while an inner event loop of the shell runs (no inspection step is started meanwhile, and
// the board view's cross lines are not drawn): written by the shell's event dispatch
// (app/event_dispatch.cpp) as the loop starts and ends.
extern SInt32 gPassRunIdle;

namespace q7n::boardview {

// A kind's shape: port, object, frame in view coordinates, draw mode (1 current field, 2 other
// field), angle in degrees and the offset of the turning point from the frame's centre.
using ShapeFn = void(CGrafPtr port, OBJ** obj, Rect r, short mode, int angle, int dh, int dv);

// The answer of an unset overlay slot: the debt only.
struct OverlayDebt {
    const char* name;
    void operator()(CGrafPtr, OBJ**, Rect, short, int, int, int) const { Q7N_NOT_YET(name); }
};

struct DrawKindHooks {
    static constexpr const char* kHookBag = "editor.drawKinds";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Chip and IC lead inspection: the chip's widened frame for the pass (unset: the frame stays).
    // The chip's, the IC's and the lead-gap shape's frames are the chip library's own
    // DrawChipParts, DrawICType and drawShortLegType.
    Slot<void(OBJ** obj)> setChipPartsRect{"setChipPartsRect", [](OBJ**) {}};
    // The cell aid's and the histogram stamp's shapes are the inspection's own drawCellType and
    // the learned-difference library's DrawHistDeFrame.
    // The special stamps' shapes (through hole, doughnut, slit width, scratch, matrix) are the
    // stamp kinds' own ThroughHole_DrawObject, DrawDoughnut, DrawSlitWidth, DrawScratch and
    // DrawMatrix.
    // The solder-ball and flexible-PCB shapes are the measurement checks' own drawSloderBallType
    // and drawFlexiPCBType.
    // Overlay drawn over the rectangle: stereo matching. The OCR overlay is the matching
    // library's own OCR_DrawObject.
    Slot<ShapeFn> StereoMatching_DrawObject{"StereoMatching_DrawObject",
                                            OverlayDebt{"StereoMatching_DrawObject"}};
    // The continuous-NG counter, a pack's members and the group frame are drawn by the model's
    // own drawContinuousNG, DrawSymbolObj and DrawGroupFrame.
    // The length-measurement links of an object of the current field are the measurement
    // checks' own LengthMeasure_DrawLinkObject.
    // The base line of a judged pack of the current field is the measurement checks' own
    // drawRect2BaseLine.
    // Program files: the frame of a variation object.
    Slot<void(CGrafPtr port, Rect bounds, OBJ** obj, Rect r, int angle, int dh, int dv)>
        drawVariationObjectFrame{"drawVariationObjectFrame", [](CGrafPtr, Rect, OBJ**, Rect, int, int, int) {
                                     Q7N_NOT_YET("drawVariationObjectFrame");
                                 }};
    // The edit view of an EP object is asked of the re-check hooks (inspection/marking/recheck_hooks.h).
    // The marking offset line is the board view's own DrawBadMarkingLine (offset_line.h).
    // The slanted outline of an ANGLE object is the model's slantPoly (model/turns/poly_shaping.h),
    // the bump area of a CCCC object the labelling's getC4BumpArea (imaging/labelling/labelling.h).
    // Whether the bump panel is open is the stamp kinds' own Opened_C4Bump
    // (checks/stampkinds/bump_area.h).
    // Colour checks: whether the fillet editor is open. Whether a SCRA.. object has several
    // colour-pick points is the colour checks' own hasMultiSpuitPoints.
    Slot<bool()> isFilletEdit{"isFilletEdit", [] { return false; }};
    // The inner rectangle of a doughnut stamp is the stamp kinds' own RectDoughnut.
};

inline DrawKindHooks& drawKinds() {
    return hooks::Hooks<DrawKindHooks>::get();
}

struct DrawPassHooks {
    static constexpr const char* kHookBag = "editor.drawPass";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The sensor adjustment mode of the service tools is gSensorAdjustmentMode (draw_pass.h). The
    // up-down camera button over the TV picture is drawn by the camera layer
    // (camera/up_down_button.h).
    // The bad-marking position edit, whether a marker's position correction is in use and the
    // theta checking by cell aid are the inspection's own (inspection/marking/bad_marking.h,
    // inspection/markers/position_aid.h, inspection/cellaid/cell_aid_judge.h).
    // The lot auto-preservation option is asked of the code reading's bag
    // (inspection/judge/code_reading.h).
    // Whether a side camera is fitted is asked of the machine's camera bag
    // (machine/machine_hooks.h); whether the review LAN link is connected is the model's
    // gConnected (model/shell_state.h).
    // Application shell: the locked cross, the mouse in the main window (the part code under the
    // mouse is the board view's own gObjHitPart, view_navigation.h). The current tool is asked of
    // the stamp cursor's bag (model/stamps/stamp_cursor.h), the main mode of the length links' bag
    // (checks/measure/length_links.h).
    Slot<bool()> crossLocked{"crossLocked", [] { return false; }};
    Slot<Point()> mouse{"mouse", [] { return Point{-32768, -32768}; }};
    // The preview strip's area and the gold stamp's "drawn" mark are the board view's own
    // (preview_strip.h). The main window's port bounds are its own port's (model/shell_state.h's
    // gMainWin).
    // Main window: invalidate a rectangle of the main window (window coordinates) so that it is
    // redrawn.
    Slot<void(Rect r)> invalMainRect{"invalMainRect", [](Rect) {}};
    // The drawing context of view layer n and its push to the screen are the toolkit's own
    // getCGImageContext and drawLayerItem (platform/qd/snapshot_files.h).
    // Window toolkit: the frame colour settings window (without a window toolkit nothing opens).
    Slot<void()> setMyFrameColor{"setMyFrameColor", [] {}};
};

inline DrawPassHooks& passHooks() {
    return hooks::Hooks<DrawPassHooks>::get();
}

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::DrawKindHooks>;
extern template class q7n::hooks::Hooks<q7n::boardview::DrawPassHooks>;
