/*
 * Supplies the single definition of the hook bag declared extern there.
 */
#include "imaging/cache/cache_hooks.h"

Q7N_HOOK_BAG(q7n::cache::CacheHooks)
