// The measurement checks: the solder-paste area.
#pragma once

#include "checks/measure/area_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_mem_info.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "checks/measure/histogram_check.h"
#include "checks/measure/measure_registration.h"
#include "checks/measure/object_picture.h"
#include "checks/measure/pack_judge.h"
#include "checks/measure/right_angle_turn.h"
