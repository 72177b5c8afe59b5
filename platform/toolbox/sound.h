// The alert sound. The sound layer registers a player at start-up; without one (headless runs,
// tests) a beep is silent.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n {

class SoundHooks {
public:
    virtual ~SoundHooks() = default;
    // Plays the user's alert sound once.
    virtual void playAlertSound() = 0;
};

void setSoundHooks(SoundHooks* hooks);
SoundHooks* soundHooks();

} // namespace q7n

// Plays the alert sound once; the duration of the old beep is ignored.
void SysBeep(short duration);
void xSysBeep(short duration);
