// The one instance of the stamp store's hooks.
#include "model/stamps/stamp_hooks.h"

Q7N_HOOK_BAG(q7n::model::StampHooks)
