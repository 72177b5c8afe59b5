// Camera and lighting calibration.
#pragma once

#include "calibration/calibration_registration.h"
#include "calibration/fw_modes.h"
#include "calibration/temp_gain.h"
