#include "app/ports_ic.h"
#include "checks/chip/ic_drawing.h"
#include "inspection/marking/recheck_hooks.h"

namespace q7n::app {

void registerICDrawingPorts() {
    // The review view of an NG IC object shows its NG leads, gaps and body traps over its place.
    marking::recheckHooks().DrawICType = [](OBJ** obj, Rect viewRect, int angle, int dh, int dv, int ngOnly) {
        ::DrawICType(obj, viewRect, angle, dh, dv, ngOnly);
    };
}

} // namespace q7n::app
