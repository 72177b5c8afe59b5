// What the machine and the checks above it ask of the camera calibration: the temporary calibration
// dropped when the stage goes home or to a fixed place, the camera-setting template window and the
// side lamp's level in 255 steps. Until the calibration registers, there is no temporary
// calibration to drop, no template window to open and no lamp level to send.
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
    // Opens the camera-setting template window for the owner window with the set's index and the
    // dialog number; answers the set chosen, -1 when there is no window to open.
    Slot<int(WindowRef owner, int index, short dialog)> Open_TempCalibVuzo{
        "Open_TempCalibVuzo", [](WindowRef, int, short) { return -1; }};
    // Sends a side-lamp level of 0..255 to the lamp.
    Slot<void(long level)> setSideLampLevel255{"setSideLampLevel255", [](long) {}};
    // Applies the user's current gain set to a rectangle of a world as a brightness preview. No
    // calibration: the pixels stay as they are.
    Slot<void(GWorldPtr world, Rect rect)> SimulationTempGain{"SimulationTempGain", [](GWorldPtr, Rect) {}};
};

inline CalibrationPort& calibrationPort() {
    return q7n::hooks::Hooks<CalibrationPort>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::CalibrationPort>;
