#include "app/ports_stampkinds.h"

#include "checks/stampkinds/bump_area.h"
#include "checks/stampkinds/bump_check.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/panels/doughnut_overlay.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "checks/stampkinds/through_hole_check.h"
#include "imaging/labelling/bump_objects.h"
#include "inspection/shell_port.h"

namespace q7n::app {

void registerStampKindCheckPorts() {
    // The bump labelling shortens its analysis pause while the bump panel runs its trials.
    labelling::labellingHooks().openedC4Bump = [] { return stampkinds::Opened_C4Bump() ? 1 : 0; };
    // The analysis overlay over the camera view is the one the Doughnut check opens for a turned
    // object: the run hides it before the next object and the other checks before they show.
    inspection::shellPort().overlayTVWindowShown = [] { return stampkinds::doughnutOverlayShown(); };
    inspection::shellPort().hideOverlayTVWindow = [] { stampkinds::hideDoughnutOverlay(); };
}

} // namespace q7n::app
