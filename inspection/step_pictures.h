// The robot layout's step table keeps the picture grabbed at each step of a board: once a field is
// grabbed (with its first object) and once a marker search has grabbed its window (with the
// marker's filter object, or none), the run tells it. The table registers here while the main
// window shows the robot layout and unregisters when it goes; with none registered nothing is
// called, so a run without that layout pays nothing per field. The table is not built yet, so
// nothing registers.
//
// Registered, called and unregistered on the main thread (the window's and the run's).
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::inspection {

class StepPictureWatcher {
public:
    virtual ~StepPictureWatcher() = default;
    // The board world holds the picture grabbed at obj's step (null: the step has no object).
    virtual void setRoboTypeImage(OBJ** obj) = 0;
};

// Registers a table (once however often it is given) until it is taken off again.
void watchStepPictures(StepPictureWatcher* watcher);
void stopWatchingStepPictures(StepPictureWatcher* watcher);

// Tells every registered table of the picture just grabbed at obj's step; nothing with none.
void setRoboTypeImage(OBJ** obj);

} // namespace q7n::inspection
