#include "imaging/cache/sleep_queue.h"

#include "platform/base/not_yet.h"

void SetSleepQ() {
    Q7N_NOT_YET("SetSleepQ");
}
