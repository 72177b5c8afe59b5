// Geometry of the system: its own point and rectangle records, the rectangle algebra, stage
// units and their texts, fixed-point texts, rotation and the DDA line walker.
#pragma once

#include "platform/geometry/dda_line.h"
#include "platform/geometry/fixed_point.h"
#include "platform/geometry/geometry_types.h"
#include "platform/geometry/long_rect.h"
#include "platform/geometry/quad_remap.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/geometry/units.h"
