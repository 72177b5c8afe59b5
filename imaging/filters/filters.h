// Pixel filters of the image layer: smoothing, the HSL model, hole filling and symmetry, contrast
// curves, edge-preserving smoothing and the edge operators.
#pragma once

#include "imaging/filters/contrast.h"
#include "imaging/filters/edges.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/hi_class_grade.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/noise.h"
#include "imaging/filters/pooled_filters.h"
