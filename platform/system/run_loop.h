// The main thread's run loop: the timers that keep work going while the program waits, for
// example the 0.1 s timer that runs the idle step while an alert is open.
//
// Whoever runs the main thread's loop fires the due timers: the Qt event loop of the application
// and of every modal panel, or a headless driver. Timers fire in all modes, inside modal loops
// too. Times come from the clock of platform/system/clock.h, so a fake clock drives them in
// tests. Main thread only, except post: work handed over from other threads runs on the main
// thread at the next firing round, before the timers, in the order it was posted.
//
// File-descriptor sources (sockets, pipes) are polled without waiting in every firing round, after
// the posted work and before the timers, so that their callbacks run inside every wait and modal
// loop that fires the timers, and no socket call has to block the main thread. A source whose
// callback is running is skipped by the rounds that callback runs in turn (a callback that waits
// is not re-entered for the same descriptor).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace q7n::runloop {

using TimerId = std::uint64_t;
using FdSourceId = std::uint64_t;

// The readiness a source asks for and is told of (poll's readable, writable; errors and hang-ups
// are always told, as kFdError).
inline constexpr unsigned kFdReadable = 1;
inline constexpr unsigned kFdWritable = 2;
inline constexpr unsigned kFdError = 4;

class RunLoop {
public:
    // The main thread's run loop.
    static RunLoop& main();

    // Adds a timer that fires first after firstDelaySeconds (0: at the next firing round) and
    // then, when it repeats, every intervalSeconds. Returns its id (never 0).
    TimerId addTimer(double intervalSeconds, double firstDelaySeconds, bool repeats,
                     std::function<void()> fire);
    // Stops and removes a timer; an unknown or already removed id is ignored. A timer may remove
    // itself or others while it fires.
    void invalidate(TimerId id);
    bool isValid(TimerId id) const;
    std::size_t timerCount() const;

    // Fires every timer that is due on the clock in use, each at most once; a repeating timer is
    // then due again one interval after the time it was due (rounds it missed are skipped, not
    // made up). Returns how many fired.
    int fireDueTimers();
    // Hands work to the main thread without waiting for it (any thread).
    void post(std::function<void()> work);
    // Runs the work posted so far, in order (work it posts in turn waits for the next round);
    // returns how much ran. fireDueTimers does this first.
    int runPosted();

    // Watches fd for the events (kFdReadable, kFdWritable) and calls ready with what it found,
    // in every firing round in which the descriptor is ready. The caller keeps the descriptor
    // open until it removes the source. Returns its id (never 0).
    FdSourceId addFdSource(int fd, unsigned events, std::function<void(unsigned ready)> ready);
    // Changes what a source waits for (0: only errors and hang-ups); an unknown id is ignored.
    void setFdEvents(FdSourceId id, unsigned events);
    // Removes a source; an unknown or removed id is ignored. A callback may remove any source.
    void removeFdSource(FdSourceId id);
    std::size_t fdSourceCount() const;
    // Polls the sources without waiting and calls the ready ones; how many were called.
    // fireDueTimers does this after the posted work.
    int pollFdSources();

    // Microseconds until the next timer is due (0 when one is due now); nothing without timers.
    std::optional<std::int64_t> microsUntilNextTimer() const;

    ~RunLoop();

private:
    RunLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace q7n::runloop
