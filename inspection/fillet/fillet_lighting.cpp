#include "inspection/fillet/fillet_lighting.h"

#include "platform/base/not_yet.h"

OBJ** SetFilletObjCondition(LongPoint, short) {
    Q7N_NOT_YET("SetFilletObjCondition");
    return nullptr;
}
