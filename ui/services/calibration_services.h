// What the application shell asks of the camera and lighting calibration. The calibration layer
// fills the bag at start-up; until then each entry answers as a machine without side-lamp
// calibration does.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {
class Digitiser;
}

namespace q7n::services {

struct CalibrationServices {
    static constexpr const char* kHookBag = "services.calibration";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Resets the temporary shutter.
    Slot<void(long value)> SetTempShutter{"SetTempShutter", [](long) {}};
    // Whether the FireWire calibration window is open.
    Slot<bool()> IsOpenedFWCalib{"IsOpenedFWCalib", [] { return false; }};
    // The side lamp (HML red): 0 off, 1 steady, 2 flip-flop; its level; its level in 255 steps.
    Slot<void(long mode)> setSideLamp{"setSideLamp", [](long) {}};
    Slot<void(long level)> setSideLampLevel{"setSideLampLevel", [](long) {}};
    Slot<long()> getSideLampLevel2{"getSideLampLevel2", [] { return 0L; }};
    // Resets the temporary camera calibration and switches the side lamps off.
    Slot<void()> ResetTempCalibrate{"ResetTempCalibrate", [] {}};
    // Calibrates the camera over the rectangle of the window.
    Slot<void(WindowRef window, const Rect* rect)> Calibrate{"Calibrate", [](WindowRef, const Rect*) {}};
    // Clears the temporary gain sets; how many were in use.
    Slot<long()> ClearFWTempGainMyGain{"ClearFWTempGainMyGain", [] { return 0L; }};
    // Chooses and sets the FireWire camera's video mode through its digitiser: 0 when no FireWire
    // camera answers, 1 or 2 for a format-0 camera, 3 format 1, 4 format 2, 104 format 2 at 15
    // frames per second on a 1394b link.
    Slot<short(camera::Digitiser* digitiser)> choiceFWModes{"choiceFWModes",
                                                            [](camera::Digitiser*) { return short(0); }};
    // A 32-bit word of stored temporary gain set `set` (0 to 7): word 0 its mode (0 not in use, 2
    // fillet lighting), word 1 its flags (bit 12: the set only switches the free-flash lighting
    // off). Every set reads as not in use until the calibration layer registers.
    Slot<SInt32(long set, long word)> tempGainSetWord{"tempGainSetWord",
                                                      [](long, long) { return SInt32(0); }};
    // The number-entry panel under a title: true with the number entered, false when cancelled.
    // Until the panel is built it cannot be shown, as if cancelled.
    Slot<bool(long* value, const char* title)> inputNumVuzoWithTitle{"inputNumVuzoWithTitle",
                                                                     [](long*, const char*) {
                                                                         Q7N_NOT_YET("inputNumVuzoWithTitle");
                                                                         return false;
                                                                     }};
};

inline CalibrationServices& calibrationServices() {
    return hooks::Hooks<CalibrationServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::CalibrationServices>;
