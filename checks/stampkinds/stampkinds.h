// The special stamp kinds: the through-hole objects (parameters, blowhole detectors, check and
// drawing), the paths (record, check and editing commands) and the image utilities shared with the
// chip check and the editors.
#pragma once

#include "checks/stampkinds/bump_area.h"
#include "checks/stampkinds/bump_check.h"
#include "checks/stampkinds/cie_chart.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_content.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/ic_body_ports.h"
#include "checks/stampkinds/image_utilities.h"
#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/path_check.h"
#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/path_view_geometry.h"
#include "checks/stampkinds/pipette.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_detectors.h"
#include "checks/stampkinds/through_hole_drawing.h"
#include "checks/stampkinds/through_hole_params.h"
