/*
 * Defines the learned-difference hook bag and hands out its one shared instance.
 */
#include "checks/learndiff/learndiff_hooks.h"

Q7N_HOOK_BAG(q7n::learndiff::LearnDiffHooks)

namespace q7n::learndiff {

LearnDiffHooks& learnDiffHooks() {
    return hooks::Hooks<LearnDiffHooks>::get();
}

} // namespace q7n::learndiff
