// The inspection run: the difference-cell grid, the result-message table, the pixel kernels and
// colour analysis of markers, the marker records, the view and zoom conversions, real board
// positions, the upright copy of turned objects and the per-object check of packs.
#pragma once

#include "inspection/angle_world.h"
#include "inspection/board_position.h"
#include "inspection/cell_aid.h"
#include "inspection/check_one.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/marker_color.h"
#include "inspection/marker_kernels.h"
#include "inspection/view_zoom.h"
