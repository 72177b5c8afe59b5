// The step machine's calls start as the real functions of their owners.
#include "inspection/run/run_steps.h"

#include "camera/up_down_cam.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/first_object.h"
#include "inspection/run/run_queues.h"
#include "platform/qd/snapshot_files.h"

namespace q7n::inspection {

unsigned char RunStepHooks::defaultFirstObject(OBJ** start, WindowRef window, GWorldPtr world) {
    return ::CheckFirstObject(start, window, world);
}
signed char RunStepHooks::defaultMoveToCell(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj,
                                            LongPoint* cellPos, unsigned long loopCount) {
    return ::moveToCell(window, world, start, cellObj, cellPos, loopCount);
}
void RunStepHooks::defaultPopZfocus(long* count) {
    ::popZfocusObj(count);
}
void RunStepHooks::defaultPopZAutofocus(long* count) {
    ::popZAutofocusObj(count);
}
long RunStepHooks::defaultPopRetry() {
    return ::popRetryObj();
}
void RunStepHooks::defaultGainPending(long* count, int type) {
    ::CheckFwGainIndexPendeing(count, type);
}
void RunStepHooks::defaultBrevanderBlock(long* count, int type) {
    ::popBrevanderBlock(count, type);
}
void RunStepHooks::defaultTargetFrames(OBJ** judge) {
    ::TragetFrames_NG_Job(judge);
}
Boolean RunStepHooks::defaultEndOfInspects(WindowRef window) {
    return ::endOfInspects(window);
}
long RunStepHooks::defaultGetNGObj(long* total, long* ng, double* average, unsigned char mode) {
    return ::getNGObj(total, ng, average, mode);
}
void RunStepHooks::defaultClearCellAid() {
    ::clearCellAid();
}
void RunStepHooks::defaultSetCellAidNGFlag() {
    ::setCellAidNGFlag();
}
void RunStepHooks::defaultEnableSubAid(short on) {
    ::enableSubAid(on);
}
void RunStepHooks::defaultRegistSubAid(short block) {
    ::registSubAid(block);
}
CGContextRef RunStepHooks::defaultViewMapLayer() {
    return ::getCGImageContext(3);
}
long RunStepHooks::defaultCurrentMovePointZ() {
    return ::getCurrentMovePointZ();
}
UInt8 RunStepHooks::defaultMoveUpDownCam(long height) {
    return ::moveUpDownCam(height);
}
void RunStepHooks::defaultRedrawViewMapLayer() {
    ::drawLayerItem(3);
}

} // namespace q7n::inspection

Q7N_HOOK_BAG(q7n::inspection::RunStepHooks)
