// The window and dialog toolkit, and the interfaces through which it and the application shell
// reach the subsystems above them.
#pragma once

#include "ui/main_window.h"
#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/calibration_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/service_tools_services.h"
#include "ui/services/shell_state.h"
#include "ui/shell_hooks.h"
#include "ui/window.h"
