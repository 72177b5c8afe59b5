// Subsystem 9, the inspection run: so far the difference-cell grid, the result-message table, the
// pixel kernels and colour analysis of markers, the view and zoom conversions, real board
// positions and the upright copy of turned objects.
#pragma once

#include "inspection/angle_world.h"
#include "inspection/board_position.h"
#include "inspection/check_one.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/marker_colour.h"
#include "inspection/marker_kernels.h"
#include "inspection/view_zoom.h"
