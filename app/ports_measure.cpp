#include "app/ports_measure.h"

#include "checks/measure/area_check.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/checks_port.h"

namespace q7n::app {

void registerMeasurePorts() {
    // The solder-paste area check of the run, and the reset of its result for a passed object.
    inspection::checksPort().InspectAreaMeasure = [](OBJ** obj, GWorldPtr world) {
        ::InspectAreaMeasure(obj, world);
    };
    inspection::judgeHooks().resetSolderAreaResult = [](OBJ** obj) { measure::resetSolderAreaResult(obj); };
}

} // namespace q7n::app
