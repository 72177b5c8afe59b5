#include "app/ports_measure.h"

#include "camera/live_hooks.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_record.h"
#include "checks/measure/histogram_check.h"
#include "checks/measure/pack_judge.h"
#include "checks/measure/right_angle_turn.h"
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
    // The pack judgement after a pack's children, the histogram check in place of the difference
    // check, and the turn the cell aid straightens its area by, with its limit from the preferences.
    inspection::checksPort().CheckPackJudgeVuzo = [](OBJ** pack) { return ::CheckPackJudgeVuzo(pack); };
    inspection::checksPort().HistogramCheckObj = [](GWorldPtr world, OBJ** obj) {
        ::HistogramCheckObj(world, obj);
    };
    inspection::measurePort().Turn2RightAngle = [](GWorldPtr world, Rect rect, short qualityOnly) {
        return ::Turn2RightAngle(world, rect, qualityOnly);
    };
    hooks::Hooks<model::SettingsHooks>::get().setTurn2RightAngleLimit = [](float limit) {
        ::setTurn2RightAngleLimit(limit);
    };
    inspection::judgeHooks().resetSolderAreaResult = [](OBJ** obj) { measure::resetSolderAreaResult(obj); };
    // The live view closes the overlay of the checks outside a run with its next refresh.
    hooks::Hooks<camera::LiveViewHooks>::get().ifNeedCloseOverlayWindow = [] {
        ::ifNeedCloseOverlayWindow();
    };
}

} // namespace q7n::app
