/*
 * Passes the object of a grabbed step to the registered tables, through one list that registering,
 * removing and telling share.
 */
#include "inspection/step_pictures.h"

#include "platform/system/listener_list.h"

namespace q7n::inspection {
namespace {

q7n::hooks::ListenerList<StepPictureWatcher>& tables() {
    // Built on the first call, so a table can register even during another file's static
    // initialisation.
    static q7n::hooks::ListenerList<StepPictureWatcher> registered;
    return registered;
}

} // namespace

void watchStepPictures(StepPictureWatcher* watcher) {
    tables().add(watcher);
}

void stopWatchingStepPictures(StepPictureWatcher* watcher) {
    tables().remove(watcher);
}

void setRoboTypeImage(OBJ** obj) {
    tables().tellAll("stepPictures.setRoboTypeImage",
                     [obj](StepPictureWatcher& t) { t.setRoboTypeImage(obj); });
}

} // namespace q7n::inspection
