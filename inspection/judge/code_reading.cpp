// Code reading during the run is not built yet: it is broken off, so the run stops.
#include "inspection/judge/code_reading.h"

#include "platform/base/not_yet.h"

Boolean checkCodeObj(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("checkCodeObj");
    return false;
}
