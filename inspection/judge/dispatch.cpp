// The judgement hooks, and the parts of the per-object dispatch not built yet. The group checks
// live in group_checks.cpp.
#include "inspection/judge/dispatch.h"

#include <cstring>

#include "inspection/fillet/short_points.h"
#include "model/objects/obj_count_fields.h"
#include "platform/toolbox/memory.h"

OBJ** linkedObjectOf(OBJ** obj) {
    if (!obj) return nullptr;
    Handle list = q7n::obj::pointMem(obj);
    if (!list) return nullptr;
    // the list's entries are the lead-gap object's point records; an included object judged NG
    // (type 4) names the object the gap is linked to
    const long count = GetHandleSize(list) / long(sizeof(q7n::inspection::fillet::LegShortInfo));
    for (long i = 0; i < count; ++i) {
        q7n::inspection::fillet::LegShortInfo e;
        std::memcpy(&e, *list + i * long(sizeof e), sizeof e);
        if (e.type == 4 && e.obj) return e.obj;
    }
    return nullptr;
}

bool packNoFlash(OBJ** pack) {
    return pack && (**pack).kind == kKindPACK &&
           q7n::obj::get<SInt16>(pack, q7n::obj::count::kPackNoFlash) != 0;
}

Q7N_HOOK_BAG(q7n::inspection::JudgeHooks)
