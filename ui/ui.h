// The window and dialog toolkit, and the interfaces through which it and the application shell
// reach the subsystems above them.
#pragma once

#include "ui/main_window.h"
#include "ui/services/camera_services.h"
#include "ui/services/color_services.h"
#include "ui/services/config_services.h"
#include "ui/services/edit_tool_services.h"
#include "ui/services/global_view_services.h"
#include "ui/services/histogram_services.h"
#include "ui/services/inspection_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/matching_services.h"
#include "ui/services/measure_services.h"
#include "ui/services/review_services.h"
#include "ui/services/service_tool_services.h"
#include "ui/services/shell_state.h"
#include "ui/services/stamp_editor_services.h"
#include "ui/shell_hooks.h"
#include "ui/window.h"
