/*
 * Hands out the through-hole hooks by mutable reference, obtained from the Hooks template.
 */
#include "checks/stampkinds/through_hole_check.h"

Q7N_HOOK_BAG(q7n::stampkinds::ThroughHoleHooks)

namespace q7n::stampkinds {

ThroughHoleHooks& throughHoleHooks() {
    return hooks::Hooks<ThroughHoleHooks>::get();
}

} // namespace q7n::stampkinds
