// The manual marker adjustment: the operator brings the marker under the cross lines by walking
// the stage, and accepts or cancels (the block queue of the run is inspection/block_queue.h).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The manual marker adjustment as a state machine on the input-state service: start() sets the
// live view up and puts where at the centre of the TV picture; each step() waits a tick, asks for
// the cross lines, lets the live view idle and reads the mouse, and answers the button pressed
// (6 OK, 7 cancel) once the operator clicks one, else 0; finish() puts the view back and, for
// button 6, moves where by the stage change in pixels.
class MarkerAdjustment {
public:
    MarkerAdjustment(WindowRef window, Point* where) : window_(window), where_(where) {}
    void start();
    short step();
    short finish(short button);

private:
    WindowRef window_;
    Point* where_;
    LongPoint startStage_{};
};
short manualAdjustMarker(WindowRef window, Point* where);

} // namespace q7n::boardview
