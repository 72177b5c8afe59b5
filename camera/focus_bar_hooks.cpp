/*
 * Defines the focus bar's hook bag that the header declares extern.
 */
#include "camera/focus_bar_hooks.h"

Q7N_HOOK_BAG(q7n::camera::FocusBarHooks)
