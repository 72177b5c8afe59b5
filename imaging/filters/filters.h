// Pixel filters of the image layer: smoothing, the HSL model, hole filling and symmetry.
#pragma once

#include "imaging/filters/grade.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/pooled_filters.h"
