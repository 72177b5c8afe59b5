// Subsystem 9, the inspection run: so far the difference-cell grid, the result-message table and
// the pixel kernels of the marker analysis that the image layers use.
#pragma once

#include "inspection/diff_cell_grid.h"
#include "inspection/marker_kernels.h"
