// What the application shell asks of the measurement and special checks: the angle-measurement
// companion and the area measure.
#pragma once

#include "model/objects/unconfigured_check.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/find_program_file.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct MeasureServices {
    static constexpr const char* kHookBag = "services.measure";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Tells the angle-measurement companion its window order (-1 close, 0 normal); without the
    // companion nothing is told.
    Slot<void(short order)> Send_Angle_Measure_WindowOrder{"Send_Angle_Measure_WindowOrder", [](short) {}};
    // Dispose of the area-measure class and its worlds (none made: nothing to do).
    Slot<void()> DisposeAreaMeasureClass{"DisposeAreaMeasureClass", [] {}};
    Slot<void()> DisposeAreaMeasureWorlds{"DisposeAreaMeasureWorlds", [] {}};
    // Launches the measurement companion.
    Slot<void()> Launch_measurementq7n{"Launch_measurementq7n", [] {}};
    // The checks of the per-object judgement. Without the measurement checks an object they would
    // judge comes out NG (never passed unseen), no angle is measured, no pack judgement accepts a
    // pack and no object holds length-measurement data.
    Slot<void(OBJ** obj, GWorldPtr world)> InspectAreaMeasure{
        "InspectAreaMeasure", [](OBJ** obj, GWorldPtr) { markUncheckedNG(obj); }};
    Slot<void(GWorldPtr world, OBJ** obj)> HistogramCheckObj{
        "HistogramCheckObj", [](GWorldPtr, OBJ** obj) { markUncheckedNG(obj); }};
    Slot<void(OBJ** obj, unsigned char mode)> SloderBallCheck{
        "SloderBallCheck", [](OBJ** obj, unsigned char) { markUncheckedNG(obj); }};
    Slot<void(OBJ** obj)> FlexiPCBCheck{"FlexiPCBCheck", [](OBJ** obj) { markUncheckedNG(obj); }};
    // The corner reference by its edge: the edge offset in pixels (0 none), good and vertical out.
    Slot<long(OBJ** obj, GWorldPtr world, Rect r, unsigned char* good, unsigned char* vertical)>
        RazuRuv_By_edge{"RazuRuv_By_edge",
                        [](OBJ**, GWorldPtr, Rect, unsigned char* good, unsigned char* vertical) {
                            if (good) *good = 0;
                            if (vertical) *vertical = 0;
                            return 0L;
                        }};
    // Measures the object's angle: not 0 when measured (the measured angle and offset are set).
    Slot<short(OBJ** obj, GWorldPtr world, int analysis)> Send_Angle_Measure_Image{
        "Send_Angle_Measure_Image", [](OBJ**, GWorldPtr, int) { return short(0); }};
    // The angle of a picture in degrees, -360.0 when none was found.
    Slot<float(GWorldPtr world)> Send_Angle_Measure_ImageOf{"Send_Angle_Measure_ImageOf",
                                                            [](GWorldPtr) { return -360.0f; }};
    Slot<void()> Send_Angle_Measure_Result{"Send_Angle_Measure_Result", [] {}};
    // The turn of the picture in rect of world from its dominant edges, in degrees, 0 when there is
    // no clear result (with qualityOnly the coarse edge ratio instead). Not built yet: no turn is
    // measured.
    Slot<float(GWorldPtr world, Rect rect, short qualityOnly)> Turn2RightAngle{
        "Turn2RightAngle", [](GWorldPtr, Rect, short) {
            Q7N_NOT_YET("Turn2RightAngle");
            return 0.0f;
        }};
    Slot<Boolean(OBJ** pack)> CheckPackJudgeVuzo{"CheckPackJudgeVuzo", [](OBJ**) { return Boolean(false); }};
    // The brightness band of the object's area: 0 inside, 28 above, 29 below (the score written
    // only then). Without the measurement checks the band is not measured: below it, so that the
    // object is not passed unseen.
    Slot<short(OBJ** obj, GWorldPtr world, Rect area, long* score)> VolumeCheck{
        "VolumeCheck", [](OBJ**, GWorldPtr, Rect, long*) {
            Q7N_NOT_YET("VolumeCheck");
            return short(29);
        }};
    Slot<Boolean(OBJ** obj)> hasLengthMeasureData{"hasLengthMeasureData",
                                                  [](OBJ**) { return Boolean(false); }};
    // The corner reference measured at the start of a side: true when it was found. Until the
    // measurement registers, the side stops (the corner cannot be measured).
    Slot<bool(OBJ** obj, WindowRef window, GWorldPtr world)> CheckRazuRuv{"CheckRazuRuv",
                                                                          [](OBJ**, WindowRef, GWorldPtr) {
                                                                              Q7N_NOT_YET("CheckRazuRuv");
                                                                              return false;
                                                                          }};
    // The file-search window for a program file that moved, searching by the file's name: 1 with
    // the chosen file in `file` (its name empty when no row was chosen), 2 when the operator
    // cancelled, 0 when the window cannot be shown.
    Slot<short(FSSpec* file)> OpenFindQ7NFileWin{"OpenFindQ7NFileWin", [](FSSpec* file) {
                                                     FindQ7NFile finder;
                                                     return finder.openFindQ7NFileWin(file);
                                                 }};
};

inline MeasureServices& measureServices() {
    return hooks::Hooks<MeasureServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::MeasureServices>;
