#include "checks/stampkinds/panels/stampkinds_panels_registration.h"

#include "checks/stampkinds/panels/through_hole_panel.h"
#include "checks/stampkinds/through_hole_check.h"

namespace q7n::stampkinds {

void registerStampKindPanels() {
    throughHoleHooks().ThroughHole_isWindowVisible = [] {
        const ThroughHole* panel = ThroughHole::shared();
        return panel && panel->isWindowVisible();
    };
}

} // namespace q7n::stampkinds
