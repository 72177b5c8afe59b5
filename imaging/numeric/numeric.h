// Numerical image measures: the image difference and its cell grid.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "imaging/numeric/image_difference.h"
