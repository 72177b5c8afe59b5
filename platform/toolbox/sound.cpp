/*
 * Plays the alert sound through the registered hook, ignoring the duration.
 */
#include "platform/toolbox/sound.h"

Q7N_HOOK_BAG(q7n::SoundHooks)

void SysBeep(short /*duration*/) {
    q7n::hooks::Hooks<q7n::SoundHooks>::get().playAlertSound();
}

void xSysBeep(short duration) {
    SysBeep(duration);
}
