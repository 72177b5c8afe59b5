// The measurement checks' windows.
#pragma once

#include "checks/measure/panels/area_equal.h"
#include "checks/measure/panels/measure_panels_registration.h"
#include "checks/measure/panels/solder_ball_panel.h"
