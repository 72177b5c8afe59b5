// What the camera's setting files reach above the camera layer: the KP-FD32F camera's offset
// registers, written through the digitiser by the calibration tools. Until filled, nothing is
// written (a machine without that camera).
#pragma once

#include "platform/system/hooks.h"

namespace q7n::camera {

struct KPFD32FPort {
    static constexpr const char* kHookBag = "camera.kpfd32f";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Sets the offset register `offset` of setting row `row` to `level`.
    Slot<void(int row, int level, int offset)> set_KP_FD32F_offset{"set_KP_FD32F_offset",
                                                                   [](int, int, int) {}};
};

inline KPFD32FPort& kpfd32fPort() {
    return hooks::Hooks<KPFD32FPort>::get();
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::KPFD32FPort>;
