// The first-object phase is not built yet: the tick stops.
#include "inspection/run/first_object.h"

#include "platform/base/not_yet.h"

unsigned char CheckFirstObject(OBJ**, WindowRef, GWorldPtr) {
    Q7N_NOT_YET("CheckFirstObject");
    return 0;
}
