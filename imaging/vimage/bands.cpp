// Band work on a small set of persistent std::threads: started on first use, reused by every call
// (starting threads per call would cost more than a conversion of a whole picture), left running
// until the process ends. One job runs at a time; a band job that itself splits work runs the
// inner split on its own thread.
#include "imaging/vimage/bands_impl.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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
thread_local bool tInsideBand = false;

class Workers {
public:
    static Workers& shared() {
        // Never destroyed: the threads wait for work until the process ends.
        static Workers* w = new Workers;
        return *w;
    }

    void run(int top, int height, int n, const std::function<void(Band)>& job) {
        std::lock_guard<std::mutex> one(jobLock_);
        ensure(n - 1);
        {
            std::lock_guard<std::mutex> g(m_);
            job_ = &job;
            top_ = top;
            height_ = height;
            count_ = n;
            pending_ = n - 1;
            ++generation_;
        }
        cv_.notify_all();
        runOne(0);
        std::unique_lock<std::mutex> g(m_);
        done_.wait(g, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

private:
    void ensure(int workers) {
        while (int(threads_.size()) < workers) {
            int index = int(threads_.size()) + 1;
            threads_.emplace_back([this, index] { loop(index); });
            threads_.back().detach();
        }
    }

    void runOne(int index) {
        Band b = bandOf(top_, height_, count_, index);
        if (b.bottom > b.top) {
            tInsideBand = true;
            (*job_)(b);
            tInsideBand = false;
        }
    }

    void loop(int index) {
        unsigned long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [&] { return generation_ != seen; });
                seen = generation_;
                if (index >= count_) continue;
            }
            runOne(index);
            std::lock_guard<std::mutex> g(m_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::mutex jobLock_;
    std::mutex m_;
    std::condition_variable cv_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(Band)>* job_ = nullptr;
    int top_ = 0, height_ = 0, count_ = 0, pending_ = 0;
    unsigned long generation_ = 0;
};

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
    if (n == 1 || tInsideBand) {
        job(Band{top, top + height});
        return;
    }
    Workers::shared().run(top, height, n, job);
}

} // namespace q7n::vimage
