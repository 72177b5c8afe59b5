// What the model's windows ask of the camera above them: one live-view step while a setting is
// previewed.
//
// The model's windows may not include the camera, so the call is a slot here that the camera's
// owner fills at start-up. Until then it answers as a machine without a camera does: there is no
// live view to step.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::model {

struct CameraPort {
    static constexpr const char* kHookBag = "model.panels.camera";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // One live-view step of the window for the working command.
    Slot<void(WindowRef window, short job)> doSGIdle{"doSGIdle", [](WindowRef, short) {}};
};

inline CameraPort& cameraPort() {
    return hooks::Hooks<CameraPort>::get();
}

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::CameraPort>;
