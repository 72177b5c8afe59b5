// What the inspection run asks of the camera and lighting calibration above it: the temporary
// calibration reset and the side lamp. Until the calibration answers, a machine without side-lamp
// calibration: nothing to reset or light.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct CalibrationPort {
    static constexpr const char* kHookBag = "inspection.run.calibration";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Resets the temporary camera calibration and switches the side lamps off.
    Slot<void()> ResetTempCalibrate{"ResetTempCalibrate", [] {}};
    // The side lamp (HML red): 0 off, 1 steady, 2 flip-flop; its level; its level in 255 steps.
    Slot<void(long mode)> setSideLamp{"setSideLamp", [](long) {}};
};

inline CalibrationPort& calibrationPort() {
    return hooks::Hooks<CalibrationPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::CalibrationPort>;
