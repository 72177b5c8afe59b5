// What the camera reaches above its own layer: the board alignment of the inspection run, which
// converts a stage position into board coordinates. Until filled, a position needs no alignment.
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

struct BoardPositionHooks {
    static constexpr const char* kHookBag = "camera.boardPosition";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Converts a machine (aided) position into board coordinates in place.
    Slot<void(LongPoint* point)> unAidPosition{"unAidPosition", [](LongPoint*) {}};
};

inline BoardPositionHooks& boardPositionHooks() {
    return hooks::Hooks<BoardPositionHooks>::get();
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::BoardPositionHooks>;
