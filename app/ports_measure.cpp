#include "app/ports_measure.h"

#include "camera/live_hooks.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_record.h"
#include "checks/measure/volume_check.h"
#include "files/file_hooks.h"
#include "inspection/judge/dispatch.h"
#include "inspection/measure_port.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/checks_port.h"
#include "model/settings/settings_hooks.h"

namespace q7n::app {

void registerMeasurePorts() {
    hooks::Hooks<model::SettingsHooks>::get().initSolPasteParam = [] { ::InitSolPasteParam(); };
    hooks::Hooks<files::MeasurementFileHooks>::get().areaTypeUniVersionUp = [] { ::AreaTypeUniVersionUp(); };
    inspection::resultHooks().DispRgnResult = [](Point at, OBJ** obj, Rect bounds) {
        ::DispRgnResult(at, obj, bounds);
    };
    // The solder-paste area check of the run, and the reset of its result for a passed object.
    inspection::checksPort().InspectAreaMeasure = [](OBJ** obj, GWorldPtr world) {
        ::InspectAreaMeasure(obj, world);
    };
    // The brightness band of the basic and fillet checks.
    inspection::measurePort().VolumeCheck = [](OBJ** obj, GWorldPtr world, Rect area, long* score) {
        return ::VolumeCheck(obj, world, area, score);
    };
    inspection::judgeHooks().resetSolderAreaResult = [](OBJ** obj) { measure::resetSolderAreaResult(obj); };
    // The live view closes the overlay of the checks outside a run with its next refresh.
    hooks::Hooks<camera::LiveViewHooks>::get().ifNeedCloseOverlayWindow = [] {
        ::ifNeedCloseOverlayWindow();
    };
}

} // namespace q7n::app
