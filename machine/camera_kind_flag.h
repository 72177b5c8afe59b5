// The FireWire camera's kind, decided once while the camera path opens. It lives here, below the
// camera layer, because the controller's waits read it too: a FireWire camera keeps its own live
// video running, so a wait does not turn the idle step. One writer: camera/ (the camera path as it
// opens and closes); every other layer only reads it.
#pragma once

#include "platform/base/mac_types.h"

// FireWire digitiser kind: 0 none; 1 a camera of IIDC format 0 (640 x 480 class); 3 a camera of
// IIDC format 1; 4 a camera of IIDC format 2 (also used by the large display modes).
extern UInt8 isFWVideo;
