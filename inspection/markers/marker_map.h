// The four-corner marker map of a side and the layout checks of its markers (not built yet: the
// position aid runs without a map).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Maps the point from the source corners to the destination corners; nonzero when it was mapped.
short aidDistortion_MapMode(LongPoint* p, const LongPoint* source, const LongPoint* destination);
// -1 when the two marker objects lie closer than 25 mm (2,500 stage units) in x or in y, else 0.
short checkMarkersPoints_forSub(OBJ** first, OBJ** second);
// Builds the side's map from the measured markers (the second's pixel deviation d); 1 when the map
// can be used.
short buildMarkerMap(OBJ** master, OBJ** second, OBJ** third, Point deviation);
