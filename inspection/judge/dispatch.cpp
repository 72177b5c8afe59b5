// The group checks of the run are not built yet: a group's judgement is broken off, so the run
// stops.
#include "inspection/judge/dispatch.h"

#include "model/objects/obj_count_fields.h"
#include "platform/base/not_yet.h"

OBJ** checkObjGroupFind(WindowRef, GWorldPtr, OBJ** obj) {
    Q7N_NOT_YET("checkObjGroupFind");
    return obj;
}

OBJ** checkObjGroup(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("checkObjGroup");
    return nullptr;
}

OBJ** linkedObjectOf(OBJ**) {
    Q7N_NOT_YET("linkedObjectOf");
    return nullptr;
}

long HideObj(OBJ**) {
    Q7N_NOT_YET("HideObj");
    return 0;
}

bool packNoFlash(OBJ** pack) {
    return pack && (**pack).kind == kKindPACK &&
           q7n::obj::get<SInt16>(pack, q7n::obj::count::kPackNoFlash) != 0;
}

void resetSolderAreaResult(OBJ**) {
    Q7N_NOT_YET("resetSolderAreaResult");
}

Q7N_HOOK_BAG(q7n::inspection::JudgeHooks)
