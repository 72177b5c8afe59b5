#include "inspection/judgement_watchers.h"

#include "platform/system/hooks.h"

#include <algorithm>
#include <vector>

namespace q7n::inspection {
namespace {

std::vector<JudgementWatcher*>& watchers() {
    static std::vector<JudgementWatcher*> registered;
    return registered;
}

} // namespace

void watchJudgements(JudgementWatcher* watcher) {
    auto& all = watchers();
    if (watcher != nullptr && std::find(all.begin(), all.end(), watcher) == all.end()) all.push_back(watcher);
}

void stopWatchingJudgements(JudgementWatcher* watcher) {
    auto& all = watchers();
    all.erase(std::remove(all.begin(), all.end(), watcher), all.end());
}

int judgementWatcherCount() {
    return int(watchers().size());
}

bool debuggingStamp() {
    for (JudgementWatcher* w : watchers()) {
        q7n::hooks::countListenerCall("judgementWatchers.debuggingStamp");
        if (w->debuggingStamp()) return true;
    }
    return false;
}

void tellJudged(OBJ** obj, GWorldPtr world, Rect rect) {
    if (watchers().empty()) return;
    // A copy: a window may stop watching while it is told.
    const std::vector<JudgementWatcher*> now = watchers();
    for (JudgementWatcher* w : now) {
        q7n::hooks::countListenerCall("judgementWatchers.judged");
        w->judged(obj, world, rect);
    }
}

} // namespace q7n::inspection
