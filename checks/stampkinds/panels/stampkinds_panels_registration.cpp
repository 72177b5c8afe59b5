#include "checks/stampkinds/panels/stampkinds_panels_registration.h"

#include <memory>

#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/stampkinds/panels/doughnut_overlay.h"
#include "checks/stampkinds/panels/mask_edit.h"
#include "checks/stampkinds/panels/path_editor_adapter.h"
#include "checks/stampkinds/panels/through_hole_panel.h"
#include "checks/stampkinds/through_hole_check.h"
#include "editor/boardview/view_hooks.h"

namespace q7n::stampkinds {

void registerStampKindPanels() {
    throughHoleHooks().ThroughHole_isWindowVisible = [] {
        const ThroughHole* panel = ThroughHole::shared();
        return panel && panel->isWindowVisible();
    };
    // The board view's picture editing paints the object's mask.
    boardview::viewHooks().Open_MaskEdit_Win = ::Open_MaskEdit_Win;
    // The IC lead editor draws its body traps in the path editor.
    auto& chipPorts = chip::chipPartsPorts();
    chipPorts.makePathEditor = [](QWidget* parent) -> std::unique_ptr<ui::PathEditor> {
        return std::make_unique<PathEditorAdapter>(parent);
    };
    // The Doughnut check shows a turned object's picture on its overlay over the camera view.
    registerDoughnutOverlay();
}

} // namespace q7n::stampkinds
