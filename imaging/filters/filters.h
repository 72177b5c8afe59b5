// Pixel filters of the image layer: smoothing, the HSL model, hole filling and symmetry, contrast
// curves, edge-preserving smoothing, the edge operators, colour statistics, mirrors, the masked
// template search and the red world.
#pragma once

#include "imaging/filters/binarise.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/edges.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/hi_class_grade.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/mirror.h"
#include "imaging/filters/noise.h"
#include "imaging/filters/pooled_filters.h"
#include "imaging/filters/red_world.h"
#include "imaging/filters/template_search.h"
