/*
 * Guards the install with a single flag, so a repeated SetSleepQ returns false until RemoveSleepQ
 * clears it.
 */
#include "imaging/cache/sleep_notice.h"

Boolean gSleepWakeUp = false;

namespace {
Boolean gSleepQInstalled = false;
}

Boolean SetSleepQ() {
    if (gSleepQInstalled) return false;
    gSleepQInstalled = true;
    return true;
}

void RemoveSleepQ() {
    gSleepQInstalled = false;
}

Boolean isSleepQInstalled() {
    return gSleepQInstalled;
}
