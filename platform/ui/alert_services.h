// What the alerts need of the subsystems above them, reached through hooks that the
// application registers at start-up.
//
// - the idle step (one pass of the program's idle step in a mode; mode 1 is used while an alert
//   is open: it polls the controller's serial line and runs the camera idle and the roll
//   printer's steps; the result is the command character after a controller line's 0x14 marker,
//   0 when none, negative for error and stop events);
// - emptying the controller's serial receive buffer (nothing while the port is closed);
// - the side-camera link's emergency call before a caution without idle step.
// Until they are registered there is no idle step (it answers 0), no controller port and no
// side-camera link, which is how the machine behaves without those features.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::ui {

struct AlertServices {
    static constexpr const char* kHookBag = "platform.alertServices";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<short(short mode)> idling{"idling", [](short) { return short(0); }};
    Slot<void()> clearModemBuffer{"clearModemBuffer", [] {}};
    Slot<int(int)> hsEmergency{"hsEmergency", [](int) { return 0; }};
};

// The code of the idle step that closes an open alert: the command character C.
inline constexpr short kIdleCodeCloseAlert = 67;
// What an alert panel returns when the idle step closed it.
inline constexpr int kAlertClosedByIdle = 1000;

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::AlertServices>;
