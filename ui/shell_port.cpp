/*
 * Defines the ShellPort bag that its header declares as an extern template.
 */
#include "ui/shell_port.h"

Q7N_HOOK_BAG(q7n::ui::ShellPort);
