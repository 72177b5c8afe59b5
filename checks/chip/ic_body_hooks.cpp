#include "checks/chip/ic_body_hooks.h"

Q7N_HOOK_BAG(q7n::chip::ICBodyHooks)

namespace q7n::chip {

ICBodyHooks& icBodyHooks() {
    return hooks::Hooks<ICBodyHooks>::get();
}

} // namespace q7n::chip
