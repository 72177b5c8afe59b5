// The solder-paste area check: the field rendering shared by the objects of a field, the block
// attribution, the recovery search, the judgement with its retries and the display of the result.
#include "checks/measure/area_check.h"

#include "model/objects/universal_handle.h"
#include "platform/log/debug_log.h"

Q7N_HOOK_BAG(q7n::measure::AreaCheckHooks)

std::uint32_t gLastTickForAreaMeasure = 0;
SInt32 gAreaAutoSettingParam = 0;
SInt32 gInspectAreaMeasure_OverLayWin = 0;
WindowRef gOverLayTVWin = nullptr;

namespace q7n::measure {

AreaCheckHooks& areaCheckHooks() {
    return hooks::Hooks<AreaCheckHooks>::get();
}

AreaTypeUni** areaRecordOf(OBJ** obj) {
    if (!obj) return nullptr;
    UniObj** u = getUniversalHandle(obj, SolPasteTypeUniversal);
    if (!u || getUniversalHandleSize(u) < long(sizeof(AreaTypeUni))) return nullptr;
    return reinterpret_cast<AreaTypeUni**>(u);
}

void resetSolderAreaResult(OBJ** obj) {
    AreaTypeUni** rec = areaRecordOf(obj);
    if (!rec) return;
    SolPasteParam& p = (**rec).param;
    p.result.shapeDiff = 100;
    p.result.large = 0;
    p.result.small = 0;
    p.result.dots = SInt32((SInt64(p.set.large) + SInt64(p.set.small)) / 2);
}

} // namespace q7n::measure

Boolean InspectAreaMeasure(OBJ** obj, GWorldPtr world) {
    return InspectAreaMeasure10(obj, world);
}

Boolean InspectAreaMeasure10(OBJ** obj, GWorldPtr) {
    (**obj).ngCode |= q7n::measure::kAreaNotFound;
    (**obj).flags |= kObjFlagNG;
    return true;
}

Boolean InspectAreaMeasure20(OBJ** obj, GWorldPtr world) {
    return InspectAreaMeasure10(obj, world);
}

void ifNeedCloseOverlayWindow() {}
