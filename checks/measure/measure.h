// The measurement checks: the solder-paste area.
#pragma once

#include "checks/measure/area_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_mem_info.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "checks/measure/limit_slider_geometry.h"
#include "checks/measure/volume_check.h"
#include "checks/measure/measure_registration.h"
