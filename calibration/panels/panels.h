// The calibration's windows.
#pragma once

#include "calibration/panels/calibration_panels_registration.h"
#include "calibration/panels/closing_dialog.h"
#include "calibration/panels/focus_adjust_window.h"
#include "calibration/panels/fw_calib_vuzo.h"
#include "calibration/panels/input_num_vuzo.h"
#include "calibration/panels/lut_setup10.h"
#include "calibration/panels/pci_dma_window.h"
#include "calibration/panels/rorgorb_window.h"
#include "calibration/panels/temp_calib_vuzo.h"
#include "calibration/panels/video_set_vuzo.h"
