// Camera cells and the capture at a move point: gathering the objects of the active cell into as
// few move points as fit the TV frame, the move point a new object takes, moving the stage and
// grabbing a settled frame there, and the lighting world that the object under the mouse asks for.
//
// Waits and throttles read the one injectable clock (microseconds and ticks of
// platform/system/clock.h), so that a fake clock governs them. Main thread only.
#pragma once

#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_view.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// What the cells and the capture ask of other subsystems. Until an owner registers, a slot
// answers as a machine without that feature (no colour window, no calibration being edited, no
// busy review screen) or, where the feature is simply not built, logs its debt once and answers
// its failure result.
struct CellCaptureHooks {
    static constexpr const char* kHookBag = "editor.cellCapture";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Model: a group's rectangle (the union of its members' frames).
    Slot<Rect(OBJ** obj)> GetGroupRect{"GetGroupRect", [](OBJ** obj) { return GetGroupObjRect(obj); }};
    // Cameras: the cell optimiser over the unmarked objects; the number of cells.
    Slot<long(UInt8 mode, Boolean withUndo)> OptimizationCells{"OptimizationCells", [](UInt8, Boolean) {
                                                                   Q7N_NOT_YET("OptimizationCells");
                                                                   return 0L;
                                                               }};
    // Cameras: one grab into world, shown; non-zero when it succeeded.
    Slot<short(WindowRef window, GWorldPtr world)> captre{
        "captre", [](WindowRef, GWorldPtr) -> short { return capture(); }};
    // Cameras: one live-view idle step with a command (6: with capture).
    Slot<void(WindowRef window, short job)> idleStep{"doSGIdle",
                                                     [](WindowRef w, short job) { doSGIdle(w, job); }};
    // Cameras: switches the lights to a world kind; 1 when it changed and grabbed.
    Slot<short(UInt8 kind)> switchLighting{"SwitchWorld", [](UInt8 kind) { return ::SwitchWorld(kind); }};
    // Global views: records a pair of reached and requested stage positions, which they keep only
    // while a cell-image record is loaded; until they register none is, and nothing is recorded.
    Slot<void(LongPoint reached, LongPoint target)> addPostionCorrespondence{"addPostionCorrespondence",
                                                                             [](LongPoint, LongPoint) {}};
    // Colour checks, calibration and the review application: states that hold the lighting.
    Slot<bool()> openedRorGorBWindow{"openedRorGorBWindow", [] { return false; }};
    Slot<bool()> isTempCalibEdit{"isTempCalibEdit", [] { return false; }};
    Slot<bool()> review_RequestMessage_IsFullScreenBusy{"review_RequestMessage_IsFullScreenBusy",
                                                        [] { return false; }};
};

inline CellCaptureHooks& cellHooks() {
    return hooks::Hooks<CellCaptureHooks>::get();
}

// Flag bits of this unit (the flag word at +50).
constexpr UInt32 kObjFlagNeighbourField = 0x40;   // drawn as an object of a neighbouring field
constexpr UInt32 kObjFlagOnStageField = 0x200000; // belongs to the field at the stage position
constexpr UInt32 kObjFlagInspectAgain = 0x800000; // inspected again even when already judged

// Gathers the objects of the active cell into shared move points: the number of objects moved,
// 0 when nothing moved, -1 (with the edit undone) when an undo copy could not be made.
long ArrangeCell(Boolean withUndo);
// The same by the cell optimiser; its result.
long ArrangeCell2(Boolean withUndo);
// Called by every caller just before an arrangement; it has nothing to keep.
void ArrangeCell_storeTempLongPoint();
// The move point a new object on the current field takes.
LongPoint GetNearMovePoint();
// Nudges a board point within +-range so that the marker correction maps it exactly onto the
// stage position; unchanged when no candidate does.
void FitAidPosoition(LongPoint* point, long range);

// Moves the stage to target and grabs into world; false (without a grab) when the move failed.
Boolean moveAndCaptre(WindowRef window, GWorldPtr world, LongPoint target);
// The same with the digital zoom set on or off first.
Boolean moveAndCaptre(WindowRef window, GWorldPtr world, LongPoint target, Boolean zoom);
// The settling wait after a move with the live view kept running.
void waitCaptreDelay(WindowRef window);
// The settling time of a capture-delay setting, in microseconds, at a frame rate.
long captureDelayMicros(SInt32 setting, SInt32 frameRate);
// Repeats the idle grab until one takes long enough to be a new frame; the repeats (0 to 6).
short reCapture_Frame(UInt32 lastMicros, float frameRate);
// The first object of the current side still to inspect, or none.
OBJ** HasNoFinishObj();
// The lighting world for the object under the mouse (or none); the world set or kept, 0 when
// nothing was done.
short SwitchWorld(OBJ** obj, Point where);

} // namespace q7n::boardview
