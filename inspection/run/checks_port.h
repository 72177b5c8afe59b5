// What the per-object judgement of the run asks of the checks that the application registers: the
// chip and IC checks, the measurement checks, the learned-difference (histogram) checks, the
// special stamp kinds and the solder-bridge check. Until one answers, an object it would judge
// comes out NG (never passed unseen), nothing is measured or read, and the matrix check, which
// judges nothing itself, reports success.
#pragma once

#include "model/objects/obj_record.h"
#include "model/objects/unconfigured_check.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ChecksPort {
    static constexpr const char* kHookBag = "inspection.run.checks";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    using Check = Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);

    // The chip and IC checks: false when the part failed.
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> CheckChipParts{
        "CheckChipParts", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(false); }};
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> Check_IC{
        "Check_IC", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(false); }};
    // The IC lead-gap check: 0 good, -1 broken off by the operator, any other value NG (32,767:
    // the leads could not be measured). Its counts stay in the object.
    Slot<short(WindowRef window, GWorldPtr world, OBJ** obj)> checkLegShort{
        "checkLegShort", [](WindowRef, GWorldPtr, OBJ**) { return short(32767); }};
    // The solder-bridge check of the per-object judgement (checks/color/solder_bridge.h); it sets
    // the object's NG itself. Unregistered, the object comes out NG (never passed unseen).
    Slot<void(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> CheckSolderBridge{
        "CheckSolderBridge", [](WindowRef, GWorldPtr, OBJ** obj, int) { services::markUncheckedNG(obj); }};
    Slot<short(OBJ** obj, GWorldPtr world, Boolean show)> EPNoise{
        "EPNoise", [](OBJ**, GWorldPtr, Boolean) { return short(-1); }};
    // The checks of the per-object judgement. Without the learned-difference checks a histogram
    // object comes out NG (never passed unseen) and the extra-part check has no result (-1).
    Slot<void(GWorldPtr world, OBJ** obj)> HistDeCheck{
        "HistDeCheck", [](GWorldPtr, OBJ** obj) { services::markUncheckedNG(obj); }};
    Slot<void(OBJ** obj, GWorldPtr world)> RegistEP_ErrorPic{"RegistEP_ErrorPic", [](OBJ**, GWorldPtr) {}};
    Slot<Boolean(OBJ** pack)> CheckPackJudgeVuzo{"CheckPackJudgeVuzo", [](OBJ**) { return Boolean(false); }};
    // The corner reference measured at the start of a side: true when it was found. Unregistered,
    // the side stops (the corner cannot be measured, and a side moved by an unknown offset would
    // be judged in the wrong places).
    Slot<bool(OBJ** obj, WindowRef window, GWorldPtr world)> CheckRazuRuv{
        "CheckRazuRuv", [](OBJ**, WindowRef, GWorldPtr) { return false; }};
    Slot<void(OBJ** obj)> FlexiPCBCheck{"FlexiPCBCheck", [](OBJ** obj) { services::markUncheckedNG(obj); }};
    Slot<void(GWorldPtr world, OBJ** obj)> HistogramCheckObj{
        "HistogramCheckObj", [](GWorldPtr, OBJ** obj) { services::markUncheckedNG(obj); }};
    // The checks of the per-object judgement. Without the measurement checks an object they would
    // judge comes out NG (never passed unseen), no angle is measured, no pack judgement accepts a
    // pack and no object holds length-measurement data.
    Slot<void(OBJ** obj, GWorldPtr world)> InspectAreaMeasure{
        "InspectAreaMeasure", [](OBJ** obj, GWorldPtr) { services::markUncheckedNG(obj); }};
    // The corner reference by its edge: the edge offset in pixels (0 none), good and vertical out.
    Slot<long(OBJ** obj, GWorldPtr world, Rect r, unsigned char* good, unsigned char* vertical)>
        RazuRuv_By_edge{"RazuRuv_By_edge",
                        [](OBJ**, GWorldPtr, Rect, unsigned char* good, unsigned char* vertical) {
                            if (good) *good = 0;
                            if (vertical) *vertical = 0;
                            return 0L;
                        }};
    Slot<void(OBJ** obj, unsigned char mode)> SloderBallCheck{
        "SloderBallCheck", [](OBJ** obj, unsigned char) { services::markUncheckedNG(obj); }};
    Slot<Boolean(OBJ** obj)> hasLengthMeasureData{"hasLengthMeasureData",
                                                  [](OBJ**) { return Boolean(false); }};
    // Doughnut, slit-width and scratch checks: false when the object failed (its NG is set).
    Slot<Check> CheckDoughnut{"CheckDoughnut", notConfigured};
    Slot<Check> CheckMatrix{"CheckMatrix", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(true); }};
    Slot<Check> CheckScratch{"CheckScratch", notConfigured};
    Slot<Check> CheckSlitWidth{"CheckSlitWidth", notConfigured};
    Slot<Check> ThroughHole_Check{"ThroughHole_Check", notConfigured};
    // The labelling check of its blobs; it sets the object's NG itself.
    Slot<void(GWorldPtr world, OBJ** obj)> labeling_test{
        "labeling_test", [](GWorldPtr, OBJ** obj) { services::markUncheckedNG(obj); }};

    static Boolean notConfigured(WindowRef, GWorldPtr, OBJ** obj, int) {
        services::markUncheckedNG(obj);
        return false;
    }
};

inline ChecksPort& checksPort() {
    return hooks::Hooks<ChecksPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ChecksPort>;
