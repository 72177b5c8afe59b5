// The field capture as the marker search and the joint check still reach it, until their tests
// drive the simulated camera and the calls become plain calls to camera/field_capture.h.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct BoardViewServices {
    static constexpr const char* kHookBag = "services.boardView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Capture at a move point. A move that fails answers false without a grab; the zoom form sets
    // the digital zoom first. Without the board view nothing moves and nothing is grabbed.
    Slot<Boolean(WindowRef window, GWorldPtr world, LongPoint target)> moveAndCaptre{
        "moveAndCaptre", [](WindowRef, GWorldPtr, LongPoint) -> Boolean { return false; }};
    Slot<Boolean(WindowRef window, GWorldPtr world, LongPoint target, Boolean zoom)> moveAndCaptreZoom{
        "moveAndCaptreZoom", [](WindowRef, GWorldPtr, LongPoint, Boolean) -> Boolean { return false; }};
};

inline BoardViewServices& boardViewServices() {
    return hooks::Hooks<BoardViewServices>::get();
}

} // namespace q7n::services
