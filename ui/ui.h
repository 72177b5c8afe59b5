// The window and dialog toolkit, and the interfaces through which it and the application shell
// reach the subsystems above them.
#pragma once

#include "ui/services/machine_services.h"
#include "ui/services/shell_state.h"
