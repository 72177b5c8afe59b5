// The measurement checks' windows.
#pragma once

#include "checks/measure/panels/area_equal.h"
#include "checks/measure/panels/flexi_panel.h"
#include "checks/measure/panels/length_measurement.h"
#include "checks/measure/panels/measure_panels_registration.h"
#include "checks/measure/panels/pack_sheets.h"
#include "checks/measure/panels/solder_ball_panel.h"
#include "checks/measure/panels/upper_lower_slider.h"
#include "checks/measure/panels/volume_setting.h"
