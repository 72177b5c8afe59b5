#include "platform/system/memory_budget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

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

Reading readStatm() {
    static std::mutex mu;
    static Reading last;
    static bool read = false;
    static std::int64_t lastAt = 0;
    const std::int64_t now = q7n::time::clock().monotonicMicros();
    std::lock_guard lock(mu);
    if (!read || !last.memory || now - lastAt >= 1000 || now < lastAt) {
        last.memory = readStatmNow();
        last.environment = environmentBudget();
        read = true;
        lastAt = now;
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
}

std::optional<ProcessMemory> processMemory() {
    if (!gHasSource.load(std::memory_order_acquire)) return readStatm().memory;
    std::shared_ptr<const MemorySource> source;
    {
        std::lock_guard lock(gSourceMu);
        source = gSource;
    }
    return source ? (*source)() : readStatm().memory;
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
