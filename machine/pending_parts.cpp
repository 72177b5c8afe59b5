// Bodies of machine operations whose own parts are not built yet: each logs its name once and
// answers its failure result.
#include "machine/controller_setup.h"
#include "machine/loader_channel.h"
#include "platform/base/not_yet.h"

bool WriteMMCBPenUpStroke() {
    Q7N_NOT_YET("WriteMMCBPenUpStroke");
    return false;
}
