// Seed fills, regions made from images, two-tone runs, block finding and colour markers.
#pragma once

#include "imaging/fill/block_finding.h"
#include "imaging/fill/color_markers.h"
#include "imaging/fill/image_regions.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/fill/shape_measures.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/fill/two_tone.h"
