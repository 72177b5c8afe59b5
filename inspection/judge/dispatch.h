// The per-object judgement by object kind, and the group checks during the run.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The judgement of one object by its kind, checkObjOne(window, world, obj), lives with the run
// above (inspection/run/check_obj_one.h), which fills JudgeHooks::checkObjOneInWorld at start-up.
// The object itself, or the group's last member when the group was judged NG here.
OBJ** checkObjGroupFind(WindowRef window, GWorldPtr world, OBJ** obj);
// Judges the object's group: its last member, or none when the judgement was broken off.
OBJ** checkObjGroup(WindowRef window, GWorldPtr world, OBJ** obj);
// The object an IC lead-gap object is linked to (held in its point memory), or none.
OBJ** linkedObjectOf(OBJ** obj);
// Hides an object, or every member of its group; how many were hidden.
long HideObj(OBJ** obj);
// Whether a pack is judged without flash (its no-flash word).
bool packNoFlash(OBJ** pack);

namespace q7n::inspection {

// The judgement of one object as the run and the one-object check reach it. It sits in the run's
// library above this one: until the run registers it (registerObjectChecks), a judgement is
// broken off, so that no object passes unjudged.
struct JudgeHooks {
    static constexpr const char* kHookBag = "inspection.judge";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // checkObjOne(window, world, obj): the judgement in a given world (the pack port's
    // checkObjOne judges in the current image world).
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj)> checkObjOneInWorld{
        "checkObjOneInWorld", [](WindowRef, GWorldPtr, OBJ**) { return Boolean(false); }};
};

inline JudgeHooks& judgeHooks() {
    return hooks::Hooks<JudgeHooks>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::JudgeHooks>;
