#include "imaging/vimage/bands_impl.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace q7n::vimage {

namespace {

constexpr int kMaxTasks = 8;

int defaultTaskCount() {
    unsigned n = std::thread::hardware_concurrency();
    return std::clamp(int(n), 1, kMaxTasks);
}

std::atomic<int> gTaskCount{defaultTaskCount()};

} // namespace

Band bandOf(int top, int height, int count, int index) {
    if (count < 1 || height <= 0) return Band{top, top};
    long long h = height;
    return Band{top + int(index * h / count), top + int((index + 1) * h / count)};
}

int bandTaskCount() { return gTaskCount.load(); }

void setBandTaskCount(int count) { gTaskCount.store(std::clamp(count, 1, kMaxTasks)); }

void runBands(int top, int height, const std::function<void(Band)>& job, int taskCount) {
    if (height <= 0) return;
    int n = std::clamp(taskCount > 0 ? taskCount : bandTaskCount(), 1, kMaxTasks);
    if (n == 1) {
        job(Band{top, top + height});
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(n - 1));
    for (int i = 1; i < n; ++i) {
        Band b = bandOf(top, height, n, i);
        if (b.bottom > b.top) workers.emplace_back([&job, b] { job(b); });
    }
    Band first = bandOf(top, height, n, 0);
    if (first.bottom > first.top) job(first);
    for (auto& t : workers) t.join();
}

} // namespace q7n::vimage
