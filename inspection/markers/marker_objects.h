// Marker objects: their block-marker records (not built yet).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// Gives a marker object its block marker when it has none; the handle, or null.
Handle markerVerUp25(OBJ** object);
