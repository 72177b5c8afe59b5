// Camera and lighting calibration.
#pragma once

#include "calibration/calib_meter.h"
#include "calibration/calibration_registration.h"
#include "calibration/fw_calib.h"
#include "calibration/fw_calib_auto.h"
#include "calibration/fw_modes.h"
#include "calibration/temp_gain.h"
