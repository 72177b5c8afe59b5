// Numerical image measures: the image difference and its cell grid, the two-dimensional FFT
// measures and picture dumps, and the optimisers with their small matrix library.
#pragma once

#include "imaging/numeric/diff_cell.h"
#include "imaging/numeric/fft2d.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/numeric/optimisers.h"
