/*
 * Connects the Extra Part check's hooks to the panel functions, so that the check can start the
 * panels, edit a node's parameters and paint its mask.
 */
#include "checks/learndiff/panels/learndiff_panels_registration.h"

#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"

namespace q7n::learndiff {

void registerLearnDiffPanels() {
    auto& hooks = epCheckHooks();
    hooks.initializeCocoa = [] { initializeCocoa(nullptr); };
    hooks.ParamSetup = [](ULearnDiff* node) { return short(ParamSetup(node)); };
    // Without a callback the panel is modal, so the hook returns after it has closed.
    hooks.PaintDiffPanel = [](ULearnDiff* node) { return short(PaintDiffPanel(node, nullptr, nullptr)); };
}

} // namespace q7n::learndiff
