// What the up-down camera's button and height menu ask of the camera's own windows (the Z axis
// panel and the movement-limit window), which sit above this layer with the window toolkit, and
// what the focus windows ask of the inspection run. Until the windows register, the panel answers
// as cancelled and no window opens.
#pragma once

#include "camera/z_scale.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

struct ZWindowsPort {
    static constexpr const char* kHookBag = "camera.zWindows";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The Z axis panel for a height (standardMode 1: the program's standard height): the reply
    // (0 cancelled, 1 confirmed, 3 switch to standard mode, 4 the movement limits asked for), the
    // chosen value in result (kNoMovePoint when none).
    Slot<short(long height, long standardMode, long* result)> NewMovePointZ_Block{
        "NewMovePointZ_Block", [](long, long, long* result) {
            if (result) *result = kNoMovePoint;
            return short(0);
        }};
    // The movement-limit window in an expand state.
    Slot<long(long state)> setZAxisMoveLimit{"setZAxisMoveLimit", [](long) { return 0L; }};
    // The inspection run's conversion of a live-frame rectangle into zoomed image coordinates
    // (the focus windows measure in the zoomed picture when the digital zoom is on). Without the
    // run the rectangle stays as it is.
    Slot<void(Rect* rect)> UnZoomToZoomRect{"UnZoomToZoomRect", [](Rect*) {}};
};

inline ZWindowsPort& zWindowsPort() {
    return hooks::Hooks<ZWindowsPort>::get();
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::ZWindowsPort>;
