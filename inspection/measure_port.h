// What the cell aid and the fillet judgement ask of the measurement checks, which are built on
// the inspection layer: the angle measure and the brightness band of an area (the turn of a
// picture is the matching checks': checks/matching/right_angle_turn.h).
//
// Each question is a slot here that the measurement's owner fills at start-up. Until then no angle
// is measured and the brightness band is not measured: the area counts as below it, so that an
// object is not passed unseen.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct MeasurePort {
    static constexpr const char* kHookBag = "inspection.measure";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Measures the object's angle: not 0 when measured (the measured angle and offset are set).
    Slot<short(OBJ** obj, GWorldPtr world, int analysis)> Send_Angle_Measure_Image{
        "Send_Angle_Measure_Image", [](OBJ**, GWorldPtr, int) { return short(0); }};
    // The results asked for at once (the run, above the measurement checks, asks with a plain call).
    Slot<void()> Send_Angle_Measure_Result{"Send_Angle_Measure_Result", [] {}};
    // The brightness band of the object's area: 0 inside, 28 above, 29 below (the score written
    // only then). Without the measurement checks the band is not measured: below it, so that the
    // object is not passed unseen.
    Slot<short(OBJ** obj, GWorldPtr world, Rect area, long* score)> VolumeCheck{
        "VolumeCheck", [](OBJ**, GWorldPtr, Rect, long*) { return short(29); }};
};

inline MeasurePort& measurePort() {
    return q7n::hooks::Hooks<MeasurePort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::MeasurePort>;
