// What the machine asks of the camera calibration above it: the temporary calibration dropped when
// the stage goes home or to a fixed place. Until the calibration registers, there is no temporary
// calibration to drop.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::machine {

struct CalibrationPort {
    static constexpr const char* kHookBag = "machine.calibration";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Resets the temporary camera calibration and switches the side lamps off.
    Slot<void()> ResetTempCalibrate{"ResetTempCalibrate", [] {}};
};

inline CalibrationPort& calibrationPort() {
    return q7n::hooks::Hooks<CalibrationPort>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::CalibrationPort>;
