// Camera cells: gathering the objects of the active cell into as few move points as fit the TV
// frame, the move point a new object takes, and the lighting world that the object under the mouse
// asks for. The capture at a move point itself is the camera's (camera/field_capture.h).
//
// The throttle reads the one injectable clock (ticks of platform/system/clock.h), so that a fake
// clock governs it. Main thread only.
#pragma once

#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// What the cells ask of other subsystems. Until an owner registers, a slot answers as a machine
// without that feature (no colour window, no calibration being edited, no busy review screen).
struct CellCaptureHooks {
    static constexpr const char* kHookBag = "editor.cellCapture";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Calibration: a state that holds the lighting (the channel-pick
    // window's is asked of the colour checks, checks/color/channel_pick.h).
    Slot<bool()> isTempCalibEdit{"isTempCalibEdit", [] { return false; }};
};

inline CellCaptureHooks& cellHooks() {
    return hooks::Hooks<CellCaptureHooks>::get();
}

// Flag bits of this unit (the flag word at +50).
constexpr UInt32 kObjFlagNeighbourField = 0x40;   // drawn as an object of a neighbouring field
constexpr UInt32 kObjFlagOnStageField = 0x200000; // belongs to the field at the stage position

// Gathers the objects of the active cell into shared move points: the number of objects moved,
// 0 when nothing moved, -1 (with the edit undone) when an undo copy could not be made.
long ArrangeCell(Boolean withUndo);
// The same by the cell optimiser; its result.
long ArrangeCell2(Boolean withUndo);
// Called by every caller just before an arrangement; it has nothing to keep.
void ArrangeCell_storeTempLongPoint();
// The move point a new object on the current field takes.
LongPoint GetNearMovePoint();
// The stage position as a board point: the marker correction removed, and when one applied, the
// point nudged so that the correction maps it back onto the stage exactly.
LongPoint stageBoardPoint();
// Nudges a board point within +-range so that the marker correction maps it exactly onto the
// stage position; unchanged when no candidate does.
void FitAidPosoition(LongPoint* point, long range);

// The lighting world for the object under the mouse (or none); the world set or kept, 0 when
// nothing was done.
short SwitchWorld(OBJ** obj, Point where);

} // namespace q7n::boardview
