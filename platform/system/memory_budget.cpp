#include "platform/system/memory_budget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "platform/system/clock.h"

namespace q7n::memory {
namespace {

std::atomic<std::int64_t> gBudget{0};
std::mutex gSourceMu;
MemorySource gSource;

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

std::optional<ProcessMemory> readStatm() {
    static std::mutex mu;
    static std::optional<ProcessMemory> last;
    static std::int64_t lastAt = 0;
    const std::int64_t now = q7n::time::clock().monotonicMicros();
    std::lock_guard lock(mu);
    if (!last || now - lastAt >= 1000 || now < lastAt) {
        last = readStatmNow();
        lastAt = now;
    }
    return last;
}

std::int64_t environmentBudget() {
    const char* e = std::getenv("Q7N_MEMORY_BUDGET");
    if (!e || !*e) return 0;
    char* end = nullptr;
    const long long v = std::strtoll(e, &end, 10);
    return (end && *end == '\0' && v > 0) ? std::int64_t(v) : 0;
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
    std::lock_guard lock(gSourceMu);
    gSource = std::move(source);
}

std::optional<ProcessMemory> processMemory() {
    MemorySource source;
    {
        std::lock_guard lock(gSourceMu);
        source = gSource;
    }
    return source ? source() : readStatm();
}

std::int64_t freeBytes() {
    const std::int64_t b = budget();
    const auto m = processMemory();
    if (!m) return b;
    return b - std::int64_t(m->resident);
}

} // namespace q7n::memory
