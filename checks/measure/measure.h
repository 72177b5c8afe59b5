// The measurement checks: the solder-paste area and the solder balls.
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
#include "checks/measure/picture_sharpen.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/solder_ball_drawing.h"
#include "checks/measure/solder_ball_measures.h"
#include "checks/measure/solder_ball_stamp.h"
