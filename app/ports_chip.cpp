#include "app/ports_chip.h"

#include "checks/chip/chip_check.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/run/checks_port.h"
#include "machine/marker_services.h"

namespace q7n::app {

void registerChipRecordPorts() {}

void registerChipCheckPorts() {
    // The run's per-object judgement of chip objects.
    inspection::checksPort().CheckChipParts = [](WindowRef window, GWorldPtr world, OBJ** obj, int analysis) {
        return ::CheckChipParts(window, world, obj, analysis);
    };
    // The capture set of a field grabs the chip's lighting worlds for every chip object.
    cellaid::cellAidWorldHooks().getCellAidWorldForChipType = [](OBJ** obj) {
        return ::getCellAidWorldForChipType(obj);
    };
    // The move-point adjustment searches a member's pictures as the chip check does.
    machine::markerServices().FindChipPicture = [](GWorldPtr world, OBJ** obj, long* score) {
        return ::FindChipPicture(world, obj, score);
    };
}

} // namespace q7n::app
