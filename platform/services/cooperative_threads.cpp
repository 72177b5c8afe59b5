/*
 * Keeps a table of tasks and runs each unfinished one once per pass. newThread enters a task under
 * a fresh id, stepCooperativeThreads calls its entry until that returns null, and disposeThread
 * removes it. Finished tasks stay in the table, and in threadCount, until disposed of. Nothing is
 * locked, so all calls must come from one thread.
 */
#include "platform/services/cooperative_threads.h"

#include <map>
#include <vector>

#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"

namespace {

struct Task {
    ThreadEntry entry;
    void* argument;
    bool done;
};

std::map<UInt32, Task> gTasks; // ordered by id: the oldest task first
UInt32 gNextId = 1;

short fail(const char* message) {
    Write2Log(message);
    unsigned char text[256];
    q7n::toPascal(message, text);
    doStopAlert2(text);
    return -1;
}

} // namespace

short newThread(Thread* thread, ThreadEntry entry, void* argument) {
    if (!thread) return -1;
    *thread = Thread{0, nullptr};
    thread->entry = entry;
    if (!entry) return fail("Failed to create thread");
    UInt32 id = gNextId++;
    if (gNextId == 0) gNextId = 1; // 0 means no thread
    gTasks[id] = Task{entry, argument, false};
    thread->threadId = id;
    return 0;
}

short disposeThread(Thread* thread) {
    if (!thread) return 0;
    if (thread->threadId != 0) gTasks.erase(thread->threadId);
    *thread = Thread{0, nullptr};
    return 0;
}

namespace q7n::threads {

int stepCooperativeThreads() {
    // The ids are collected first because an entry may start or dispose of tasks, which would
    // upset a walk over the map itself.
    std::vector<UInt32> ids;
    for (const auto& [id, task] : gTasks)
        if (!task.done) ids.push_back(id);
    int stepped = 0;
    for (UInt32 id : ids) {
        auto it = gTasks.find(id);
        if (it == gTasks.end()) continue; // disposed of by an earlier task of this pass
        // A copy, since the entry may erase its own record while running.
        Task task = it->second;
        ++stepped;
        void* more = task.entry(task.argument);
        it = gTasks.find(id); // the entry may have disposed of itself
        if (it != gTasks.end() && !more) it->second.done = true;
    }
    return stepped;
}

std::size_t threadCount() {
    return gTasks.size();
}

} // namespace q7n::threads
