#include "app/ports_measure.h"

#include "checks/measure/area_display.h"
#include "checks/measure/area_record.h"
#include "files/file_hooks.h"
#include "inspection/results/result_hooks.h"
#include "model/settings/settings_hooks.h"

namespace q7n::app {

void registerMeasurePorts() {
    hooks::Hooks<model::SettingsHooks>::get().initSolPasteParam = [] { ::InitSolPasteParam(); };
    hooks::Hooks<files::MeasurementFileHooks>::get().areaTypeUniVersionUp = [] { ::AreaTypeUniVersionUp(); };
    inspection::resultHooks().DispRgnResult = [](Point at, OBJ** obj, Rect bounds) {
        ::DispRgnResult(at, obj, bounds);
    };
}

} // namespace q7n::app
