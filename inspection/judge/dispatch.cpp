// The judgement hooks, and the parts of the per-object dispatch not built yet. The group checks
// live in group_checks.cpp.
#include "inspection/judge/dispatch.h"

#include "platform/base/not_yet.h"

OBJ** linkedObjectOf(OBJ**) {
    Q7N_NOT_YET("linkedObjectOf");
    return nullptr;
}

bool packNoFlash(OBJ**) {
    Q7N_NOT_YET("packNoFlash");
    return false;
}

void resetSolderAreaResult(OBJ**) {
    Q7N_NOT_YET("resetSolderAreaResult");
}

Q7N_HOOK_BAG(q7n::inspection::JudgeHooks)
