#include "platform/toolbox/sound.h"

#include <atomic>

namespace q7n {
namespace {
std::atomic<SoundHooks*> gSound{nullptr};
} // namespace

void setSoundHooks(SoundHooks* hooks) {
    gSound.store(hooks);
}
SoundHooks* soundHooks() {
    return gSound.load();
}

} // namespace q7n

void SysBeep(short /*duration*/) {
    if (q7n::SoundHooks* s = q7n::soundHooks()) s->playAlertSound();
}

void xSysBeep(short duration) {
    SysBeep(duration);
}
