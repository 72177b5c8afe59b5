// Subsystem 12, colour and solder-fillet inspection.
#pragma once

#include "checks/color/color_filters.h"
#include "checks/color/fillet_red.h"
#include "checks/color/pool_jobs.h"
#include "checks/color/spuit_paint.h"
