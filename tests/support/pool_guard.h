// The worker pool opened with a chosen number of tasks for one scope, for tests that compare a
// pooled job with one call. Header only: the test programs that use it link the imaging layer.
#pragma once

#include "imaging/tasks/mp_tasks.h"

namespace q7n::test {

// Opens the worker pool with the given number of tasks for the object's life (0 or 1: no pool) and
// closes it afterwards, also when an assertion leaves the test early. Kernels of higher layers must
// be registered before the guard opens the pool.
struct PoolOf {
    explicit PoolOf(int tasks) {
        StopMPTasks();
        tasks::setScheduledProcessors(tasks < 1 ? 1 : tasks);
        OpenMPTasks();
    }
    ~PoolOf() {
        StopMPTasks();
        tasks::setScheduledProcessors(0);
    }
    PoolOf(const PoolOf&) = delete;
    PoolOf& operator=(const PoolOf&) = delete;
};

} // namespace q7n::test
