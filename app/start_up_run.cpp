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
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"

namespace q7n::app {

void registerJudgementStartUp() {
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
    led::lotControlHooks().invalgMainRect = [] { boardview::invalgMainRect(); };
    led::lotControlHooks().OpenFromBarcodeInput = [](const char* code) {
        short count = 0;
        return OpenFromBarcodeInput(gMainWin, code, &count);
    };
}

} // namespace q7n::app
