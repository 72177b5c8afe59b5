// The four-corner marker map of a side and the layout checks of its markers (not built yet: the
// position aid runs without a map).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

// Maps the point from the source corners to the destination corners; nonzero when it was mapped.
short aidDistortion_MapMode(LongPoint* p, const LongPoint* source, const LongPoint* destination);
