// The main thread's run loop timers.
#include "platform/system/run_loop.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system/clock.h"

namespace q7n::runloop {

namespace {

// Runs the main thread's deferred work in rounds: fireDueTimers first empties the posted queue,
// then polls the descriptors, then calls the timers that are due. Timers and sources live in maps
// keyed by increasing ids, and each round looks an id up again before calling it, because a
// callback may change the maps or start a nested round. Callbacks are held by shared pointers, so
// one can remove its own entry while it runs. Only the posted queue is locked; the rest relies on
// staying on one thread.
std::int64_t toMicros(double seconds) {
    return std::int64_t(std::llround(seconds * 1e6));
}

} // namespace

// Named, not anonymous: the run loop's Impl (a class with linkage) holds it.
struct Timer {
    std::int64_t interval; // microseconds
    std::int64_t due;      // on the monotonic clock
    bool repeats;
    std::shared_ptr<std::function<void()>> fire; // shared: kept alive while it runs
};

struct FdSource {
    int fd;
    unsigned events;
    bool running; // its callback is on the stack: nested rounds leave it alone
    std::shared_ptr<std::function<void(unsigned)>> ready;
};

struct RunLoop::Impl {
    std::map<TimerId, Timer> timers;
    std::map<FdSourceId, FdSource> fdSources;
    FdSourceId nextFdId = 1;
    TimerId nextId = 1;
    // Posted work: the only state of the loop that other threads touch, guarded by postedMu.
    std::mutex postedMu;
    std::deque<std::function<void()>> posted;
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

TimerId RunLoop::addTimer(double intervalSeconds, double firstDelaySeconds, bool repeats,
                          std::function<void()> fire) {
    TimerId id = impl_->nextId++;
    std::int64_t now = time::clock().monotonicMicros();
    // A repeating timer of no interval would fire on every round without end; one microsecond is
    // the shortest interval it gets.
    std::int64_t interval = std::max<std::int64_t>(toMicros(intervalSeconds), repeats ? 1 : 0);
    // A negative first delay counts as 0. With a 0.1 s interval, no delay and the clock at 5000,
    // the timer is due at 5000 and, fired then, next at 105000.
    impl_->timers[id] = Timer{interval, now + std::max<std::int64_t>(toMicros(firstDelaySeconds), 0), repeats,
                              std::make_shared<std::function<void()>>(std::move(fire))};
    return id;
}

void RunLoop::invalidate(TimerId id) {
    impl_->timers.erase(id);
}

bool RunLoop::isValid(TimerId id) const {
    return impl_->timers.count(id) != 0;
}

std::size_t RunLoop::timerCount() const {
    return impl_->timers.size();
}

void RunLoop::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(impl_->postedMu);
    impl_->posted.push_back(std::move(work));
}

int RunLoop::runPosted() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(impl_->postedMu);
        // Taking the whole queue lets the callbacks run without the lock, so they can call post
        // without deadlocking.
        work.swap(impl_->posted);
    }
    for (auto& w : work)
        if (w) w();
    return int(work.size());
}

FdSourceId RunLoop::addFdSource(int fd, unsigned events, std::function<void(unsigned)> ready) {
    FdSourceId id = impl_->nextFdId++;
    impl_->fdSources[id] =
        FdSource{fd, events, false, std::make_shared<std::function<void(unsigned)>>(std::move(ready))};
    return id;
}

void RunLoop::setFdEvents(FdSourceId id, unsigned events) {
    auto it = impl_->fdSources.find(id);
    if (it != impl_->fdSources.end()) it->second.events = events;
}

void RunLoop::removeFdSource(FdSourceId id) {
    impl_->fdSources.erase(id);
}

std::size_t RunLoop::fdSourceCount() const {
    return impl_->fdSources.size();
}

int RunLoop::pollFdSources() {
    std::vector<pollfd> fds;
    std::vector<FdSourceId> ids;
    for (const auto& [id, s] : impl_->fdSources) {
        // A source with no events set is still polled, since poll reports errors and hang-ups
        // regardless.
        if (s.running || s.fd < 0) continue;
        short wanted = 0;
        if (s.events & kFdReadable) wanted |= POLLIN;
        if (s.events & kFdWritable) wanted |= POLLOUT;
        fds.push_back(pollfd{s.fd, wanted, 0});
        ids.push_back(id);
    }
    // A failed poll is treated like nothing ready; the sources stay registered for the next round.
    if (fds.empty() || ::poll(fds.data(), nfds_t(fds.size()), 0) <= 0) return 0;
    int called = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        // An earlier callback of this round may have removed or changed the source.
        auto it = impl_->fdSources.find(ids[i]);
        if (it == impl_->fdSources.end() || it->second.running || it->second.fd != fds[i].fd) continue;
        unsigned ready = 0;
        if (fds[i].revents & POLLIN) ready |= kFdReadable;
        if (fds[i].revents & POLLOUT) ready |= kFdWritable;
        if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= kFdError;
        // Uses the events as they are now: if an earlier callback narrowed a source to readable, a
        // writable-only result gives 2 & (1 | 4) = 0 and is skipped.
        ready &= it->second.events | kFdError;
        if (ready == 0) continue;
        auto callback = it->second.ready;
        it->second.running = true;
        ++called;
        if (*callback) (*callback)(ready);
        // The callback may have erased the source, which would leave the old iterator dangling.
        it = impl_->fdSources.find(ids[i]);
        if (it != impl_->fdSources.end()) it->second.running = false;
    }
    return called;
}

int RunLoop::fireDueTimers() {
    runPosted();
    pollFdSources();
    // Read after the posted work and the polling, so a timer they add without delay can fire in
    // this round.
    std::int64_t now = time::clock().monotonicMicros();
    // Ids are collected first because callbacks may add or erase timers. They fire in order of
    // creation, not of due time, and a timer added by one waits for a later round.
    std::vector<TimerId> due;
    for (const auto& [id, t] : impl_->timers)
        if (t.due <= now) due.push_back(id);
    int fired = 0;
    for (TimerId id : due) {
        auto it = impl_->timers.find(id);
        if (it == impl_->timers.end()) continue; // removed by an earlier timer of this round
        auto fire = it->second.fire;
        if (it->second.repeats) {
            Timer& t = it->second;
            std::int64_t late = now - t.due;
            // Moves ahead in whole intervals to stay on the original beat: due 1000, interval 300,
            // now 1700 gives late 700, 700 / 300 = 2, so 1000 + 3 * 300 = 1900. Done before the
            // call, so a nested round doesn't find the timer still due. The interval of at least 1
            // set in addTimer keeps the division valid.
            t.due += (late / t.interval + 1) * t.interval;
        } else {
            impl_->timers.erase(it);
        }
        ++fired;
        if (*fire) (*fire)();
    }
    return fired;
}

std::optional<std::int64_t> RunLoop::microsUntilNextTimer() const {
    if (impl_->timers.empty()) return std::nullopt;
    std::int64_t now = time::clock().monotonicMicros();
    std::int64_t next = INT64_MAX;
    for (const auto& [id, t] : impl_->timers) next = std::min(next, t.due);
    // An overdue timer gives 0, not a negative wait. Posted work and descriptors don't shorten the
    // result.
    return std::max<std::int64_t>(next - now, 0);
}

} // namespace q7n::runloop
