#include "app/ports_stampkinds.h"

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/through_hole_check.h"
#include "inspection/run/checks_port.h"
#include "inspection/shell_port.h"

namespace q7n::app {

void registerStampKindCheckPorts() {
    inspection::checksPort().ThroughHole_Check = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                    int analysis) {
        return ::ThroughHole_Check(window, world, obj, analysis);
    };
    inspection::checksPort().CheckDoughnut = [](WindowRef window, GWorldPtr world, OBJ** obj, int analysis) {
        return ::CheckDoughnut(window, world, obj, analysis);
    };
    // The analysis overlay over the camera view is the one the Doughnut check opens for a turned
    // object: the run hides it before the next object and the other checks before they show.
    inspection::shellPort().overlayTVWindowShown = [] {
        return stampkinds::doughnutHooks().overLayTVWinShown();
    };
    inspection::shellPort().hideOverlayTVWindow = [] { stampkinds::doughnutHooks().hideOverLayTVWin(); };
}

} // namespace q7n::app
