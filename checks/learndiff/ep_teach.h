// Teaching an Extra Part object from good boards as its operator teaches it, without the windows:
// the parameter panel's learn start count set for the good boards the operator has (the first
// board's image starts the learned image, the count is of the boards learned into it after), then
// on each good board, with the camera over the object's field, the board view's learn command
// (the last board's learning accepted within the difference limit, then this board's image
// learned with full weight and the object judged good). After the last board the node has learned
// them all and judges the next one.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

// The object (kind EP) given its node and the learn start count of `boards` good boards (at least
// two: the first only starts the learned image); false when it has no node.
bool startExtraPartTeaching(OBJ** obj, int boards);
// One good board learned by the learn command, `field` the live world of the object's field; false
// when its learning was refused or the object has no node.
bool learnExtraPartBoard(OBJ** obj, GWorldPtr field);

} // namespace q7n::learndiff
