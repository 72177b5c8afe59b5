// What the camera object and the bulk trigger reach outside their own files: the live capture's
// grab and refresh steps, which the live-capture part of this layer fills when it registers, and
// the board alignment of the inspection run above, which converts a stage position into board
// coordinates. Until filled, each slot answers as a machine without that part: no grab happens
// (no frame), nothing is refreshed, and a position needs no alignment.
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

struct LiveCaptureHooks {
    static constexpr const char* kHookBag = "camera.live";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // One grab with the DOAL world chosen; 1 when a frame arrived.
    Slot<short()> sgidle{"sgidle", [] { return short(0); }};
    // One grab copied into the board world at the zoom centre; 1 when a frame arrived.
    Slot<short()> CaptureCenter{"CaptureCenter", [] { return short(0); }};
    // One refresh of a window with a job (the live view's idle refresh is camera/live_view.h's
    // doSGIdleIdle).
    Slot<void(WindowRef window, short job)> doSGIdle{"doSGIdle", [](WindowRef, short) {}};
};

struct BoardPositionHooks {
    static constexpr const char* kHookBag = "camera.boardPosition";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Converts a machine (aided) position into board coordinates in place.
    Slot<void(LongPoint* point)> unAidPosition{"unAidPosition", [](LongPoint*) {}};
};

inline LiveCaptureHooks& liveCaptureHooks() {
    return hooks::Hooks<LiveCaptureHooks>::get();
}
inline BoardPositionHooks& boardPositionHooks() {
    return hooks::Hooks<BoardPositionHooks>::get();
}

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::LiveCaptureHooks>;
extern template class q7n::hooks::Hooks<q7n::camera::BoardPositionHooks>;
