// Seed fills and regions made from images.
#pragma once

#include "imaging/fill/image_regions.h"
#include "imaging/fill/seed_fill.h"
