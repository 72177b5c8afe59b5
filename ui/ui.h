// The window and dialog toolkit, and the interfaces through which it and the application shell
// reach the subsystems above them.
#pragma once

#include "ui/main_window.h"
#include "ui/services/machine_services.h"
#include "ui/services/shell_state.h"
#include "ui/shell_hooks.h"
#include "ui/window.h"
