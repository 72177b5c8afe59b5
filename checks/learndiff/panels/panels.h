// The learned-difference node's setting panels.
#pragma once

#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/hist_extra_sheet.h"
#include "checks/learndiff/panels/hist_frame_tables.h"
#include "checks/learndiff/panels/hist_picture_list.h"
#include "checks/learndiff/panels/hist_pool_panel.h"
#include "checks/learndiff/panels/histogram_view.h"
#include "checks/learndiff/panels/learndiff_edit_view.h"
#include "checks/learndiff/panels/learndiff_mask_panel.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"
#include "checks/learndiff/panels/learndiff_panels_registration.h"
#include "checks/learndiff/panels/learndiff_param_panel.h"
#include "checks/learndiff/panels/learndiff_replace_colour.h"
#include "checks/learndiff/panels/mask_image_view.h"
