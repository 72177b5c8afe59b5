/*
 * Defines the ShellHooks bag that its header declares as an extern template.
 */
#include "ui/shell_hooks.h"

Q7N_HOOK_BAG(q7n::ui::ShellHooks);
