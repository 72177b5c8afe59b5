// Subsystem 9, the inspection run: so far the difference-cell grid, the result-message table, the
// pixel kernels of the marker analysis that the image layers use and the marker records.
#pragma once

#include "inspection/diff_cell_grid.h"
#include "inspection/marker_kernels.h"
#include "inspection/marker_record.h"
