#include "app/ports_stampkinds.h"

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/through_hole_check.h"
#include "inspection/run/checks_port.h"

namespace q7n::app {

void registerStampKindCheckPorts() {
    inspection::checksPort().ThroughHole_Check = [](WindowRef window, GWorldPtr world, OBJ** obj,
                                                    int analysis) {
        return ::ThroughHole_Check(window, world, obj, analysis);
    };
    inspection::checksPort().CheckDoughnut = [](WindowRef window, GWorldPtr world, OBJ** obj, int analysis) {
        return ::CheckDoughnut(window, world, obj, analysis);
    };
}

} // namespace q7n::app
