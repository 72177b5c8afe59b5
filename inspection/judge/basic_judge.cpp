// The ordinary object check is not built yet: it is broken off, so the run stops.
#include "inspection/judge/basic_judge.h"

#include "platform/base/not_yet.h"

Boolean checkObjOneBasic(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("checkObjOneBasic");
    return false;
}
