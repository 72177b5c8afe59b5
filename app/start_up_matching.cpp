#include "app/cell_buttons.h"
#include "app/start_up_areas.h"
#include "checks/matching/auto_paste.h"
#include "checks/matching/change_pic.h"
#include "checks/matching/joint_tv.h"
#include "checks/matching/panels/focus_bar_widget.h"
#include "checks/matching/pool_jobs.h"
#include "model/panels/update_stamp_window.h"

namespace q7n::app {

void registerMatchingStartUp() {
    // Pool kernels, before the pool's first job (OpenMPTasks).
    matching::registerPoolJobs();
    matching::registerFocusBar();
    // The stamp merge asks the operator through the stamp update window.
    panels::registerUpDateStampWindow();
    // Frame joining, bar-code and change-picture defaults of the settings.
    matching::registerJointAndBarcodeDefaults();
    matching::registerChangePicDefaults();
    // The paste over the whole board redraws the map when it is done.
    matching::autoPasteHooks().updateMap = [] { updateMap(); };
}

} // namespace q7n::app
