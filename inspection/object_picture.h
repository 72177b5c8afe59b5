// The first picture of an object that has none, as every check takes it before it judges, and
// the analysis overlay put away when a check's own drawing takes over.
// Main thread only, inside one idle step.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Gives the object its first picture when it has none: its stamp's pictures turned to the object,
// or the capture itself (then the object is taught, not judged, and marked finished). False when
// no picture could be had; the running stopwatch's time becomes the object's inspection time.
Boolean GetObjectPicture(GWorldPtr world, OBJ** obj);
// Hides the analysis overlay window when it is shown and the analysis was not started from the
// stamp debugger panel (which keeps its overlay); true when it was hidden.
Boolean HideOverLayTVWin();
