#include "platform/system/memory_budget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/system/clock.h"

namespace q7n::memory {
namespace {

std::atomic<std::int64_t> gBudget{0};
// The installed source is shared, not copied, by each question: the guard asks before every
// allocation of a load, and copying the function each time was a tenth of the load. A source
// replaced while another thread is asking it stays alive until that question is answered.
std::mutex gSourceMu;
std::shared_ptr<const MemorySource> gSource;
// Whether a source is installed: without one the question skips the lock.
std::atomic<bool> gHasSource{false};
// Each thread keeps the source it last asked, and takes the installed one again (under the lock)
// only when it was replaced: the lock and the shared count were a twentieth of a program load.
std::atomic<std::uint64_t> gSourceGeneration{1};
thread_local std::shared_ptr<const MemorySource> tSource;
thread_local std::uint64_t tSourceGeneration = 0;

// The figure is asked for on every guarded allocation, so the file stays open (a fresh read at
// offset 0 gives fresh values) and a reading serves for one millisecond.
std::optional<ProcessMemory> readStatmNow() {
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return std::nullopt;
    text[n] = '\0';
    unsigned long long pagesVirtual = 0, pagesResident = 0;
    if (std::sscanf(text, "%llu %llu", &pagesVirtual, &pagesResident) != 2) return std::nullopt;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return std::nullopt;
    return ProcessMemory{pagesResident * std::uint64_t(page), pagesVirtual * std::uint64_t(page)};
}

std::int64_t environmentBudget() {
    const char* e = std::getenv("Q7N_MEMORY_BUDGET");
    if (!e || !*e) return 0;
    char* end = nullptr;
    const long long v = std::strtoll(e, &end, 10);
    return (end && *end == '\0' && v > 0) ? std::int64_t(v) : 0;
}

// The sizes from /proc/self/statm and the budget the environment gives, read together and kept
// for one millisecond: looking the variable up in the environment on every question cost as
// much as the clock.
struct Reading {
    std::optional<ProcessMemory> memory;
    std::int64_t environment = 0;
};

// Whether a reading is still fresh, told by the processor's cycle counter where the system keeps
// its own time by that counter: the guard is asked before every allocation of a load, and the
// clock's call cost five times the counter's (a twentieth of a program load). The counter's rate is
// learnt from the clock readings themselves, over at least 20 ms; until then, and with a clock
// other than the system's (tests set their own), every question reads the clock.
class CycleCounter {
public:
    // The count now, or 0 when the counter cannot tell the time.
    std::uint64_t now() const {
#if defined(__x86_64__) || defined(__i386__)
        return ticksPerMs_ > 0 ? __rdtsc() : 0;
#else
        return 0;
#endif
    }
    bool fresh(std::uint64_t lastTicks, std::uint64_t nowTicks) const {
        return ticksPerMs_ > 0 && lastTicks != 0 && nowTicks >= lastTicks &&
               nowTicks - lastTicks < ticksPerMs_;
    }
    // A clock reading taken for a new figure, with the count at that moment.
    std::uint64_t learn(std::int64_t micros) {
#if defined(__x86_64__) || defined(__i386__)
        if (!usable()) return 0;
        const std::uint64_t ticks = __rdtsc();
        // Learnt over 20 ms to 10 s: a longer span starts again (and cannot overflow the sum).
        if (baseTicks_ == 0 || micros < baseMicros_ || ticks < baseTicks_ ||
            (ticksPerMs_ == 0 && micros - baseMicros_ > 10'000'000)) {
            baseTicks_ = ticks;
            baseMicros_ = micros;
        } else if (ticksPerMs_ == 0 && micros - baseMicros_ >= 20000) {
            ticksPerMs_ = (ticks - baseTicks_) * 1000 / std::uint64_t(micros - baseMicros_);
        }
        return ticks;
#else
        (void)micros;
        return 0;
#endif
    }
    // A clock other than the system's: the counter says nothing about its time.
    void forget() {
        ticksPerMs_ = 0;
        baseTicks_ = 0;
    }

private:
    static bool usable() {
        static const bool tsc = [] {
            char name[32] = {};
            bool found = false;
            if (FILE* f =
                    std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r")) {
                if (std::fgets(name, sizeof name, f)) found = std::strncmp(name, "tsc", 3) == 0;
                std::fclose(f);
            }
            return found;
        }();
        return tsc;
    }
    std::uint64_t baseTicks_ = 0;
    std::int64_t baseMicros_ = 0;
    std::uint64_t ticksPerMs_ = 0;
};

// Bumped by forgetReadings: a thread whose reading is older reads afresh.
std::atomic<std::uint64_t> gReadingGeneration{0};

// Each thread keeps its own reading (and learns the counter's rate itself): no lock on a question.
Reading readStatm() {
    thread_local Reading last;
    thread_local bool read = false;
    thread_local std::uint64_t generation = 0;
    if (const std::uint64_t g = gReadingGeneration.load(std::memory_order_relaxed); g != generation) {
        generation = g;
        read = false;
    }
    thread_local std::int64_t lastAt = 0;
    thread_local std::uint64_t lastTicks = 0;
    thread_local CycleCounter counter;
    const bool systemClock = &q7n::time::clock() == &q7n::time::systemClock();
    if (!systemClock) counter.forget();
    if (read && last.memory && systemClock && counter.fresh(lastTicks, counter.now())) return last;
    const std::int64_t now = q7n::time::clock().monotonicMicros();
    if (!read || !last.memory || now - lastAt >= 1000 || now < lastAt) {
        last.memory = readStatmNow();
        last.environment = environmentBudget();
        read = true;
        lastAt = now;
        lastTicks = systemClock ? counter.learn(now) : 0;
    }
    return last;
}

} // namespace

std::int64_t budget() {
    if (const std::int64_t b = gBudget.load(); b > 0) return b;
    if (const std::int64_t b = environmentBudget(); b > 0) return b;
    return kDefaultBudget;
}

void setBudget(std::int64_t bytes) {
    gBudget.store(bytes > 0 ? bytes : 0);
}

void setMemorySource(MemorySource source) {
    auto shared = source ? std::make_shared<const MemorySource>(std::move(source)) : nullptr;
    std::lock_guard lock(gSourceMu);
    gSource = std::move(shared);
    gHasSource.store(gSource != nullptr, std::memory_order_release);
    gSourceGeneration.fetch_add(1, std::memory_order_release);
}

std::optional<ProcessMemory> processMemory() {
    if (!gHasSource.load(std::memory_order_acquire)) return readStatm().memory;
    static thread_local int asking = 0;
    if (asking > 0) {
        // A source that asks (or replaces itself) while it answers: the kept one stays as it is.
        std::shared_ptr<const MemorySource> source;
        {
            std::lock_guard lock(gSourceMu);
            source = gSource;
        }
        return source ? (*source)() : readStatm().memory;
    }
    if (tSourceGeneration != gSourceGeneration.load(std::memory_order_acquire)) {
        std::lock_guard lock(gSourceMu);
        tSource = gSource;
        tSourceGeneration = gSourceGeneration.load(std::memory_order_relaxed);
    }
    if (!tSource) return readStatm().memory;
    ++asking;
    const std::optional<ProcessMemory> m = (*tSource)();
    --asking;
    return m;
}

void forgetReadings() {
    gReadingGeneration.fetch_add(1, std::memory_order_relaxed);
}

std::int64_t freeBytes() {
    if (!gHasSource.load(std::memory_order_acquire)) {
        const Reading r = readStatm();
        std::int64_t b = gBudget.load();
        if (b <= 0) b = r.environment > 0 ? r.environment : kDefaultBudget;
        return r.memory ? b - std::int64_t(r.memory->resident) : b;
    }
    const std::int64_t b = budget();
    const auto m = processMemory();
    if (!m) return b;
    return b - std::int64_t(m->resident);
}

} // namespace q7n::memory
