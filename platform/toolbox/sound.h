// The alert sound. The sound layer registers a player at start-up; without one (headless runs,
// tests) a beep is silent.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n {

struct SoundHooks {
    static constexpr const char* kHookBag = "platform.sound";
    // Plays the user's alert sound once.
    q7n::hooks::Slot<void()> playAlertSound{"playAlertSound", [] {}};
};

} // namespace q7n

extern template class q7n::hooks::Hooks<q7n::SoundHooks>;

// Plays the alert sound once; the duration of the old beep is ignored.
void SysBeep(short duration);
void xSysBeep(short duration);
