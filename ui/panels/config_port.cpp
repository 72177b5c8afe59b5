/*
 * Provides the ConfigPort hook bag that the header declares extern.
 */
#include "ui/panels/config_port.h"

Q7N_HOOK_BAG(q7n::ui::ConfigPort)
