/*
 * Routes the run's lead-gap judgement to checkLegShort, whose result goes back to the run
 * unchanged.
 */
#include "app/ports_lead_gap.h"

#include "checks/chip/lead_gap.h"
#include "inspection/run/checks_port.h"

namespace q7n::app {

void registerLeadGapPorts() {
    inspection::checksPort().checkLegShort = [](WindowRef window, GWorldPtr world, OBJ** obj) {
        return ::checkLegShort(window, world, obj);
    };
}

} // namespace q7n::app
