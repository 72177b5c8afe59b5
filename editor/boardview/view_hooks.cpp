/*
 * Provides the one instantiation of the hook bag declared extern in the header.
 */
#include "editor/boardview/view_hooks.h"

Q7N_HOOK_BAG(q7n::boardview::BoardViewHooks)
