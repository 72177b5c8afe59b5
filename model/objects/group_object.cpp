#include "model/objects/group_object.h"

#include "platform/base/not_yet.h"

OBJ** MakeGroupObject(OBJ**, Boolean) {
    Q7N_NOT_YET("MakeGroupObject");
    return nullptr;
}

void UpDateGroupCenter() {
    Q7N_NOT_YET("UpDateGroupCenter");
}
