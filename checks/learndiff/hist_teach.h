// Teaching a histogram object as the histogram editor teaches it, without its window: opened on the
// object (a new object gets its attachment and the preferences' search settings), one rectangle
// frame drawn over its picture, which takes the automatic level window of the picture's dominant
// channel (every channel's with the preferences' all-colours option) widened by the editor's
// margin and the editor's OK percentage, and OK writing the frames back into the object and its
// stamp. The editor window runs these steps for its object; the demo boards and the tests teach
// with the same ones, so an object taught either way holds the same bytes.
//
// The picture is the one the editor's opening captures: the caller has the camera over the
// object's field, in the object's lighting world.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

// A new histogram object taught with one rectangle frame at `frame`, given in the object's own
// coordinates (0, 0 its rectangle's top left). False when the object is missing, the editor's
// opening found no picture, or the frame was refused (too few pixels).
bool teachHistObj(OBJ** obj, const Rect& frame);

} // namespace q7n::learndiff
