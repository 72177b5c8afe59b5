// The camera's Qt windows: the up-down camera's windows, the capture board's curve view and
// side-lamp standard panel, the video settings dialog, and the DOAL pane and item selector.
#pragma once

#include "camera/panels/doal_pane.h"
#include "camera/panels/fhd_ctl_window.h"
#include "camera/panels/gamma_disp_view.h"
#include "camera/panels/kpdf_debug_window.h"
#include "camera/panels/lut_setup_window.h"
#include "camera/panels/main_led_window.h"
#include "camera/panels/select_doal_item.h"
#include "camera/panels/side_lamp_std_window.h"
#include "camera/panels/up_down_cam_window.h"
#include "camera/panels/video_settings_dialog.h"
#include "camera/panels/z_axis_window.h"
#include "camera/panels/z_focus_stamp_window.h"
#include "camera/panels/z_limit_window.h"
#include "camera/panels/z_windows.h"

namespace q7n::camera {

// Fills the slots through which the camera layer and the board view open these windows; the
// application calls it at start-up.
void registerCameraPanels();

} // namespace q7n::camera
