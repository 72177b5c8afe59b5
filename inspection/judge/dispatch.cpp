// The judgement hooks, and the parts of the per-object dispatch not built yet. The group checks
// live in group_checks.cpp.
#include "inspection/judge/dispatch.h"

#include "model/objects/obj_count_fields.h"
#include "platform/base/not_yet.h"

OBJ** linkedObjectOf(OBJ**) {
    Q7N_NOT_YET("linkedObjectOf");
    return nullptr;
}

bool packNoFlash(OBJ** pack) {
    return pack && (**pack).kind == kKindPACK &&
           q7n::obj::get<SInt16>(pack, q7n::obj::count::kPackNoFlash) != 0;
}

void resetSolderAreaResult(OBJ**) {
    Q7N_NOT_YET("resetSolderAreaResult");
}

Q7N_HOOK_BAG(q7n::inspection::JudgeHooks)
