/*
 * Hands out the chip check's hook slots through one accessor.
 */
#include "checks/chip/chip_hooks.h"

Q7N_HOOK_BAG(q7n::chip::ChipHooks)

namespace q7n::chip {

ChipHooks& chipHooks() {
    return hooks::Hooks<ChipHooks>::get();
}

} // namespace q7n::chip
