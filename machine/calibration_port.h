// What the machine and the checks above it ask of the camera calibration: the temporary calibration
// dropped when the stage goes home or to a fixed place. Until the calibration registers, there is
// no temporary calibration to drop.
#pragma once

#include "platform/base/not_configured.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::machine {

struct CalibrationPort {
    static constexpr const char* kHookBag = "machine.calibration";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Resets the temporary camera calibration and switches the side lamps off.
    Slot<void()> ResetTempCalibrate{
        "ResetTempCalibrate",
        [] { q7n::notConfigured("ResetTempCalibrate", "no temporary camera setting is put back"); }};
    // The camera-setting template window is asked of the setting panels' port
    // (checks/matching/panels/barcode_gray_panel.h: Open_TempCalibVuzo).
    // Applies the user's current gain set to a rectangle of a world as a brightness preview. No
    // calibration: the pixels stay as they are.
    Slot<void(GWorldPtr world, Rect rect)> SimulationTempGain{"SimulationTempGain", [](GWorldPtr, Rect) {}};
};

inline CalibrationPort& calibrationPort() {
    return q7n::hooks::Hooks<CalibrationPort>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::CalibrationPort>;
