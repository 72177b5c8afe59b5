#include "inspection/step_pictures.h"

#include "platform/system/hooks.h"

#include <algorithm>
#include <vector>

namespace q7n::inspection {
namespace {

std::vector<StepPictureWatcher*>& tables() {
    static std::vector<StepPictureWatcher*> registered;
    return registered;
}

} // namespace

void watchStepPictures(StepPictureWatcher* watcher) {
    auto& all = tables();
    if (watcher != nullptr && std::find(all.begin(), all.end(), watcher) == all.end()) all.push_back(watcher);
}

void stopWatchingStepPictures(StepPictureWatcher* watcher) {
    auto& all = tables();
    all.erase(std::remove(all.begin(), all.end(), watcher), all.end());
}

void setRoboTypeImage(OBJ** obj) {
    if (tables().empty()) return;
    // A copy: a table may go while it is told.
    const std::vector<StepPictureWatcher*> now = tables();
    for (StepPictureWatcher* t : now) {
        q7n::hooks::countListenerCall("stepPictures.setRoboTypeImage");
        t->setRoboTypeImage(obj);
    }
}

} // namespace q7n::inspection
