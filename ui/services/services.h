// The switchboard of the window toolkit: every bag of services in one header.
#pragma once

#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/matching_services.h"
#include "ui/services/platform_services.h"
#include "ui/services/program_services.h"
#include "ui/services/review_services.h"
#include "ui/services/service_tools_services.h"
