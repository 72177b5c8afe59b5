// The pictures of an object cut out of an image world (straightened when the object is turned),
// stored as new pictures of the object (and a second one turned by half a turn when asked), with
// the red-content warning of colour pick-up objects and the stamp's shared pictures kept in step;
// the first picture of an object that has none, as every check takes it before it judges; and the
// analysis overlay put away when a check's own drawing takes over. The editors teach with the same
// functions the run learns with. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Set by a caller that changes an object's size only for one capture: the next picture added then
// leaves the stamp's picture alone, and the flag is cleared.
extern UInt8 gIsTempSizeChange;

namespace q7n::inspection {

// The area an object's picture is cut from: its frame (or its polygon's bounds), grown so that
// the frame turned by its angle fits when the picture is to be straightened.
struct PictureArea {
    Rect area;
    Rect frame;
    bool turned;
};
PictureArea pictureArea(OBJ** obj);

// Cuts the object's area out of world and appends it as a new picture (and the half-turned one
// with with180 or flag bit 17); false when no picture was appended.
Boolean addObjPicture(GWorldPtr world, OBJ** obj, Boolean with180);
// Appends the picture of the object's frame in world turned by half a turn.
Boolean add180Pic(GWorldPtr world, OBJ** obj);

} // namespace q7n::inspection

// Gives the object its first picture when it has none: its stamp's pictures turned to the object,
// or the capture itself (then the object is taught, not judged, and marked finished). False when
// no picture could be had; the running stopwatch's time becomes the object's inspection time.
Boolean GetObjectPicture(GWorldPtr world, OBJ** obj);
// Hides the analysis overlay window when it is shown and the analysis was not started from the
// stamp debugger panel (which keeps its overlay); true when it was hidden.
Boolean HideOverLayTVWin();
