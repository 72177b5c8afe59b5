// The chip check.
#pragma once

#include "checks/chip/chip_check.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_param.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/chip_record.h"
#include "checks/chip/ic_param.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/lead_gap.h"
#include "checks/chip/lead_gap_entry.h"
#include "checks/chip/lead_gap_hooks.h"
#include "checks/chip/lead_gap_settings.h"
