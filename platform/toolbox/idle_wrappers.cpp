/*
 * Keeps one atomic count of idle-sleep disables and passes control idling to the window toolkit's
 * hooks; the x-prefixed calls only forward.
 */
#include "platform/toolbox/idle_wrappers.h"

#include <atomic>

#include "platform/toolbox/window_toolkit.h"

namespace {
std::atomic<int> gDisableCount{0};
} // namespace

void DisableIdle() {
    ++gDisableCount;
}

void EnableIdle() {
    int n = gDisableCount.load();
    // A failed exchange reloads n, so racing enables cannot push the count below zero.
    while (n > 0 && !gDisableCount.compare_exchange_weak(n, n - 1)) {
    }
}

void IdleControls(WindowRef inWindow) {
    q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().idleControls(inWindow);
}

void xDisableIdle() {
    DisableIdle();
}
void xEnableIdle() {
    EnableIdle();
}
void xIdleControls(WindowRef inWindow) {
    IdleControls(inWindow);
}

int q7n::idleSleepDisableCount() {
    return gDisableCount.load();
}
