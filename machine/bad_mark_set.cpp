#include "machine/bad_mark_set.h"

#include "platform/base/not_yet.h"

Q7N_HOOK_BAG(q7n::machine::BadMarkSetHooks)

namespace q7n::machine {

BadMarkSetHooks& badMarkSetHooks() {
    return hooks::Hooks<BadMarkSetHooks>::get();
}

Boolean Open_BadMarkSet() {
    Q7N_NOT_YET("Open_BadMarkSet");
    return false;
}

} // namespace q7n::machine
