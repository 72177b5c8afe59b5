#include "app/idle_step.h"
#include "app/program_commands.h"
#include "app/start_up_areas.h"
#include "camera/live_capture.h"
#include "checks/led/lot_hooks.h"
#include "editor/boardview/frame_colors.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/red_world.h"
#include "inspection/judge/code_reading.h"
#include "inspection/judge/group_checks.h"
#include "inspection/marker_color.h"
#include "inspection/marker_kernels.h"
#include "inspection/run/check_obj_one.h"
#include "machine/loader_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"

namespace q7n::app {

namespace {

// The customer code of the trace system's variant V.
constexpr UInt8 kCustomerTraceSystemV = 4;

} // namespace

void registerJudgementStartUp() {
    // The loader and the end of the board ask whether the trace system's variant V is selected:
    // asked with 1, it is when the line-interface type of the preference record is 4; asked with
    // anything else, never.
    machine::loaderHooks().IsBTQ_V_SettingFlag = [](long which) {
        return which == 1 && prefs::read<UInt8>(kPrefCustomerCode) == kCustomerTraceSystemV;
    };
    // Closing the member edit of a group instance rebuilds the group.
    hooks::Hooks<model::ObjectEditHooks>::get().modifyGroup2 = [](OBJ** obj) { ModifyGroup2(obj); };
    // The hardest contrast curve is the run's band binarisation.
    filters::contrastHooks().toBandWhite = toBandWhite;
    // The colour-marker search's analysis is the run's.
    inspection::installMarkerAnalysis();
    // The red world's new frame is a grab of the live capture.
    hooks::Hooks<filters::RedWorldHooks>::get().capture = [] { return Boolean(capture() == 1); };
}

void registerLotControlStartUp() {
    led::lotControlHooks().inspectionRunning = [] { return gNowRun != 0; };
    led::lotControlHooks().invalgMainRect = [] { boardview::invalgMainRect(); };
    led::lotControlHooks().OpenFromBarcodeInput = [](const char* code) {
        short count = 0;
        return OpenFromBarcodeInput(gMainWin, code, &count);
    };
}

} // namespace q7n::app
