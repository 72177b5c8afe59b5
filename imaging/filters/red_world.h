// The red world: of two successive camera frames under alternating lighting, the one with more red
// (more blue while the side LEDs are blue) is the one the fillet checks judge.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"

struct OBJ;

// The frame world last chosen by GetRedWorld; none until it first runs.
extern GWorldPtr gRedWorldPtr;

// Over a's bounds (b read from its own top-left, over the part both worlds hold) the sum of a's
// red minus b's red (blue while gSideLedIsBlue is set): the masked 16-bit fields as they stand or
// the 32-bit bytes. a when the sum is positive, else b (ties go to b).
GWorldPtr CPUGetRedWorld(GWorldPtr a, GWorldPtr b);
GWorldPtr GetRedWorld(GWorldPtr a, GWorldPtr b);

// Keeps the current frame and view in gVDWorld2 and gWorld2 (made on first use), takes a new frame
// through the capture hook, copies it into the view (half scale when half is set, else at the
// digital zoom), and answers the frame whose view is redder: gVDWorld, or gVDWorld2 when the kept
// view is at least as red. Without a camera the new frame is the previous one, and so is the
// answer. None while the live worlds do not exist.
GWorldPtr GetRedWorld(Boolean half);
// GetRedWorld(true); the camera frame for an object judged on the zoomed frame (bit 20 of its flag
// word), otherwise the view world that goes with the frame (gWorld2 with gVDWorld2, else gWorld).
GWorldPtr GetRedWorld(OBJ** obj);

namespace q7n::filters {

struct RedWorldHooks {
    static constexpr const char* kHookBag = "imaging.redWorld";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Grabs a new frame into gVDWorld through the current camera path; false (the frame is the
    // previous one) while no camera is registered.
    Slot<Boolean()> capture{"capture", [] { return Boolean(false); }};
};

} // namespace q7n::filters

extern template class q7n::hooks::Hooks<q7n::filters::RedWorldHooks>;
