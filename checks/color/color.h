// Colour and solder-fillet inspection: grey and brightness filters, DOAL measures, the DOAL
// unevenness file and colour balance, the red-scale colour pick, the colour boost and emphasis, the
// fillet red count, percentage and red spectrum, rejection, spuit and world painting, the live
// channel-pick view, picture import, the solder-bridge check, the pipette (its colour arithmetic
// and its tool on the live view), the geometry of the reference-colour plots, and their pool
// jobs; and the resistor colour-code calculator.
#pragma once

#include "checks/color/channel_pick.h"
#include "checks/color/color_filters.h"
#include "checks/color/color_hooks.h"
#include "checks/color/color_up.h"
#include "checks/color/colour_code.h"
#include "checks/color/colour_code_hist.h"
#include "checks/color/colour_extraction.h"
#include "checks/color/doal_main_white.h"
#include "checks/color/doal_uneven.h"
#include "checks/color/fillet_red.h"
#include "checks/color/fillet_red_measure.h"
#include "checks/color/fillet_spectrum.h"
#include "checks/color/gradation.h"
#include "checks/color/hsv_plot_geometry.h"
#include "checks/color/pick_up_color.h"
#include "checks/color/picture_import.h"
#include "checks/color/pool_jobs.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/color/scratch_detect.h"
#include "checks/color/scratch_point_list.h"
#include "checks/color/scratch_points.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/solder_bridge_params.h"
#include "checks/color/spuit_color.h"
#include "checks/color/spuit_paint.h"
#include "checks/color/spuit_tool.h"
#include "checks/color/view_layer.h"
