// The special stamp kinds' Qt windows.
#pragma once

#include "checks/stampkinds/panels/bump_panel.h"
#include "checks/stampkinds/panels/cie_xy_edit_view.h"
#include "checks/stampkinds/panels/doughnut_overlay.h"
#include "checks/stampkinds/panels/doughnut_panel.h"
#include "checks/stampkinds/panels/mask_edit.h"
#include "checks/stampkinds/panels/mask_edit_view.h"
#include "checks/stampkinds/panels/matrix_panel.h"
#include "checks/stampkinds/panels/path_commands_qt.h"
#include "checks/stampkinds/panels/path_editor_adapter.h"
#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/panels/path_object.h"
#include "checks/stampkinds/panels/screen_capture.h"
#include "checks/stampkinds/panels/slit_width_panel.h"
#include "checks/stampkinds/panels/stampkinds_panels_registration.h"
#include "checks/stampkinds/panels/test_win.h"
#include "checks/stampkinds/panels/through_hole_panel.h"
