// Band work of the vector image layer, run on the one worker task pool: each pool task takes the
// bands whose index is its own modulo the pool's size, so any band count (1 to 8) gives the same
// bytes on any number of tasks. The pool is opened on first use when nobody opened it before.
#include "imaging/vimage/bands_impl.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "imaging/tasks/mp_tasks.h"

namespace q7n::vimage {

namespace {

constexpr int kMaxTasks = 8;

int defaultTaskCount() {
    unsigned n = std::thread::hardware_concurrency();
    return std::clamp(int(n), 1, kMaxTasks);
}

std::atomic<int> gTaskCount{defaultTaskCount()};
std::once_flag gOpened;

struct BandJob {
    const std::function<void(Band)>* job;
    int top, height, count;
};

SInt32 runBandsOfTask(MPTaskRec* rec) {
    const auto* j = static_cast<const BandJob*>(rec->ptrParam);
    for (int i = rec->param1; i < j->count; i += rec->param2) {
        Band b = bandOf(j->top, j->height, j->count, i);
        if (b.bottom > b.top) (*j->job)(b);
    }
    return 0;
}

} // namespace

Band bandOf(int top, int height, int count, int index) {
    if (count < 1 || height <= 0) return Band{top, top};
    long long h = height;
    return Band{top + int(index * h / count), top + int((index + 1) * h / count)};
}

int bandTaskCount() {
    return gTaskCount.load();
}

void setBandTaskCount(int count) {
    gTaskCount.store(std::clamp(count, 1, kMaxTasks));
}

void runBands(int top, int height, const std::function<void(Band)>& job, int taskCount) {
    if (height <= 0) return;
    int n = std::clamp(taskCount > 0 ? taskCount : bandTaskCount(), 1, kMaxTasks);
    if (n > 1 && !tasks::insideTask()) {
        std::call_once(gOpened, [] {
            if (!myTaskData && numProcessors == 0) OpenMPTasks();
        });
        BandJob bj{&job, top, height, n};
        bool pooled = tasks::runJob(kMPJobCallback, [&](MPTaskRec& rec, int i) {
            rec.callback = runBandsOfTask;
            rec.ptrParam = &bj;
            rec.param1 = i;
            rec.param2 = SInt32(numProcessors);
        });
        if (pooled) return;
    }
    job(Band{top, top + height});
}

} // namespace q7n::vimage
