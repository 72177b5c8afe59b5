// What the fillet lighting asks of the camera calibration above the inspection layer: the stored
// temporary gain sets.
//
// The question is a slot here that the calibration fills at start-up. Until then every gain set
// reads as not in use.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::inspection::fillet {

struct CalibrationPort {
    static constexpr const char* kHookBag = "inspection.fillet.calibration";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // A 32-bit word of stored temporary gain set `set` (0 to 7): word 0 its mode (0 not in use, 2
    // fillet lighting), word 1 its flags (bit 12: the set only switches the free-flash lighting
    // off). Every set reads as not in use until the calibration layer registers.
    Slot<SInt32(long set, long word)> tempGainSetWord{"tempGainSetWord",
                                                      [](long, long) { return SInt32(0); }};
};

inline CalibrationPort& calibrationPort() {
    return q7n::hooks::Hooks<CalibrationPort>::get();
}

} // namespace q7n::inspection::fillet

extern template class q7n::hooks::Hooks<q7n::inspection::fillet::CalibrationPort>;
