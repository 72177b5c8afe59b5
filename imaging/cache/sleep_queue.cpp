#include "imaging/cache/sleep_queue.h"

Boolean gSleepWakeUp = false;

namespace {
Boolean gSleepQInstalled = false;
}

void SetSleepQ() {
    gSleepQInstalled = true;
}

void RemoveSleepQ() {
    gSleepQInstalled = false;
}

Boolean isSleepQInstalled() {
    return gSleepQInstalled;
}
