#include "app/ports_ic.h"

#include "checks/chip/ic_check.h"
#include "inspection/run/checks_port.h"
#include "inspection/run/run_arming.h"

namespace q7n::app {

void registerICCheckPorts() {
    // The run's per-object judgement of IC objects: the check itself marks the object NG and keeps
    // its NG picture, so the run never does it twice.
    inspection::checksPort().Check_IC = [](WindowRef window, GWorldPtr world, OBJ** obj, int mode) {
        return Boolean(::Check_IC(window, world, obj, mode) != 0);
    };
    // Every run starts without recorded IC images.
    inspection::armingHooks().startUp_IC_DB_Clear = [] { ::startUp_IC_DB_Clear(); };
}

} // namespace q7n::app
