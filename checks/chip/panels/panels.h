// The chip editor's Qt windows.
#pragma once

#include "checks/chip/panels/chip_draw_image_view.h"
#include "checks/chip/panels/chip_panels_registration.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/chip_parts_config.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/ic_body_adjust.h"
#include "checks/chip/panels/line_graph.h"
#include "checks/chip/panels/pick_up_lead.h"
