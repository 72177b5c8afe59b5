// Pixel filters of the image layer: so far hole filling and symmetry.
#pragma once

#include "imaging/filters/hole_filling.h"
