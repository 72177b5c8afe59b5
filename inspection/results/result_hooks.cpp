/*
 * Keeps one shared set of result hooks behind a single accessor.
 */
#include "inspection/results/result_hooks.h"

namespace q7n::inspection {

ResultHooks& resultHooks() {
    return q7n::hooks::Hooks<ResultHooks>::get();
}

} // namespace q7n::inspection

Q7N_HOOK_BAG(q7n::inspection::ResultHooks)
