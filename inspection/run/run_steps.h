// The calls of the step machine into the steps of the run around it: the first-object phase, the
// field order and moves, the judgement, the deferred queues, the cell aid and the end of a board,
// and the devices a machine may lack. Each slot starts as the real function, so a program calls
// through it unchanged; the tests put recorders in its place.
#pragma once

#include "checks/matching/change_pic.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct RunStepHooks {
    static constexpr const char* kHookBag = "inspection.runSteps";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<unsigned char(OBJ** start, WindowRef window, GWorldPtr world)> CheckFirstObject{"CheckFirstObject",
                                                                                         defaultFirstObject};
    // Chooses the next field, moves and captures: non-zero when captured, 0 when nothing is left
    // or the move failed.
    Slot<signed char(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj, LongPoint* cellPos,
                     unsigned long loopCount)>
        moveToCell{"moveToCell", defaultMoveToCell};

    Slot<void(long* count)> popZfocusObj{"popZfocusObj", defaultPopZfocus};
    Slot<void(long* count)> popZAutofocusObj{"popZAutofocusObj", defaultPopZAutofocus};
    Slot<long()> popRetryObj{"popRetryObj", defaultPopRetry};
    Slot<void(long* count, int type)> CheckFwGainIndexPendeing{"CheckFwGainIndexPendeing",
                                                               defaultGainPending};
    Slot<void(long* count, int type)> popBrevanderBlock{"popBrevanderBlock", defaultBrevanderBlock};
    Slot<void(OBJ** judge)> TragetFrames_NG_Job{"TragetFrames_NG_Job", defaultTargetFrames};
    Slot<Boolean(WindowRef window)> endOfInspects{"endOfInspects", defaultEndOfInspects};
    Slot<long(long* total, long* ng, double* average, unsigned char mode)> getNGObj{"getNGObj",
                                                                                    defaultGetNGObj};

    Slot<void()> clearCellAid{"clearCellAid", defaultClearCellAid};
    Slot<void()> setCellAidNGFlag{"setCellAidNGFlag", defaultSetCellAidNGFlag};
    Slot<void(short on)> enableSubAid{"enableSubAid", defaultEnableSubAid};
    Slot<void(short block)> registSubAid{"registSubAid", defaultRegistSubAid};

    // The OCR lighting back to the inspection's (no OCR lighting set: nothing to reset).
    Slot<void()> OCR_ResetInspectionLighting{"OCR_ResetInspectionLighting", [] {}};
    // The OCR object's lighting for a camera setup index: 1 when it must wait for that setup
    // (no OCR lighting: never).
    Slot<long(OBJ** obj, SInt16 index)> OCR_SetInspectionLighting{"OCR_SetInspectionLighting",
                                                                  [](OBJ**, SInt16) { return 0L; }};
    // The up-down camera's present Z target and a move to a height (1 moved, 0 refused).
    Slot<long()> getCurrentMovePointZ{"getCurrentMovePointZ", defaultCurrentMovePointZ};
    Slot<UInt8(long height)> moveUpDownCam{"moveUpDownCam", defaultMoveUpDownCam};
    // The progress of the full-automatic re-positioning (finished, all, setup name) in its window
    // (window closed: nothing to show).
    Slot<void(long done, long all, const char* setup)> DrawProgress_FullAutoRePos{
        "DrawProgress_FullAutoRePos", [](long done, long all, const char* setup) {
            ::DrawProgress_FullAutoRePos(int(done), int(all), setup);
        }};
    // The view map's layer 3 (the caller releases it; none without a main window) and its redraw.
    Slot<CGContextRef()> viewMapLayer{"viewMapLayer", defaultViewMapLayer};
    Slot<void()> redrawViewMapLayer{"redrawViewMapLayer", defaultRedrawViewMapLayer};

    static unsigned char defaultFirstObject(OBJ** start, WindowRef window, GWorldPtr world);
    static signed char defaultMoveToCell(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj,
                                         LongPoint* cellPos, unsigned long loopCount);
    static void defaultPopZfocus(long* count);
    static void defaultPopZAutofocus(long* count);
    static long defaultPopRetry();
    static void defaultGainPending(long* count, int type);
    static void defaultBrevanderBlock(long* count, int type);
    static void defaultTargetFrames(OBJ** judge);
    static Boolean defaultEndOfInspects(WindowRef window);
    static long defaultGetNGObj(long* total, long* ng, double* average, unsigned char mode);
    static void defaultClearCellAid();
    static void defaultSetCellAidNGFlag();
    static void defaultEnableSubAid(short on);
    static void defaultRegistSubAid(short block);
    static CGContextRef defaultViewMapLayer();
    static long defaultCurrentMovePointZ();
    static UInt8 defaultMoveUpDownCam(long height);
    static void defaultRedrawViewMapLayer();
};

inline RunStepHooks& runStepHooks() {
    return hooks::Hooks<RunStepHooks>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::RunStepHooks>;
