/*
 * Keeps one list of judgement watchers for the whole program, through which judgements are
 * announced and the watchers are asked about stamp debugging.
 */
#include "inspection/judgement_watchers.h"

#include "platform/system/listener_list.h"

namespace q7n::inspection {
namespace {

q7n::hooks::ListenerList<JudgementWatcher>& watchers() {
    // Built on the first call, so registering during another file's static initialisation still
    // finds a constructed list.
    static q7n::hooks::ListenerList<JudgementWatcher> registered;
    return registered;
}

} // namespace

void watchJudgements(JudgementWatcher* watcher) {
    watchers().add(watcher);
}

// Needs the pointer given to watchJudgements, which returns no other handle.
void stopWatchingJudgements(JudgementWatcher* watcher) {
    watchers().remove(watcher);
}

int judgementWatcherCount() {
    return watchers().size();
}

bool debuggingStamp() {
    return watchers().anyAnswers("judgementWatchers.debuggingStamp",
                                 [](JudgementWatcher& w) { return w.debuggingStamp(); });
}

void tellJudged(OBJ** obj, GWorldPtr world, Rect rect) {
    watchers().tellAll("judgementWatchers.judged", [&](JudgementWatcher& w) { w.judged(obj, world, rect); });
}

} // namespace q7n::inspection
