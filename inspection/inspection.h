// The inspection run: the difference-cell grid, the result-message table, the pixel kernels and
// colour analysis of markers, the marker records, the view and zoom conversions, real board
// positions, the upright copy of turned objects and the per-object check of packs.
#pragma once

#include "inspection/angle_world.h"
#include "inspection/board_position.h"
#include "inspection/cell_aid.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/check_one.h"
#include "inspection/diff_cell_drawing.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/fillet/fillet_lighting.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/judge/code_reading.h"
#include "inspection/judge/dispatch.h"
#include "inspection/marker_color.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/marker_buttons.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
