/*
 * Defines the board view's two drawing hook bags.
 */
#include "editor/boardview/draw_hooks.h"

// The header's extern templates need one instantiation, made here.
Q7N_HOOK_BAG(q7n::boardview::DrawKindHooks)
Q7N_HOOK_BAG(q7n::boardview::DrawPassHooks)
