// The colour checks' Qt windows.
#pragma once

#include "checks/color/panels/color_panels_registration.h"
#include "checks/color/panels/colour_code_setting.h"
#include "checks/color/panels/colour_code_window.h"
#include "checks/color/panels/colour_extraction_editor.h"
#include "checks/color/panels/colour_picker.h"
#include "checks/color/panels/colour_strip.h"
#include "checks/color/panels/hist_level_view.h"
#include "checks/color/panels/hsv_plot.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/color/panels/replace_colour_window.h"
#include "checks/color/panels/solder_bridge_setting.h"
#include "checks/color/panels/threshold_graph.h"
