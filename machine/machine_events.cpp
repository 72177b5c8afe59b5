#include "machine/machine_events.h"

#include "platform/base/not_yet.h"

long eventOut(long) {
    Q7N_NOT_YET("eventOut");
    return 0;
}
