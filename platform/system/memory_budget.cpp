#include "platform/system/memory_budget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace q7n::memory {
namespace {

std::atomic<std::int64_t> gBudget{0};
std::mutex gSourceMu;
MemorySource gSource;

std::optional<ProcessMemory> readStatm() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return std::nullopt;
    unsigned long long pagesVirtual = 0, pagesResident = 0;
    const int n = std::fscanf(f, "%llu %llu", &pagesVirtual, &pagesResident);
    std::fclose(f);
    if (n != 2) return std::nullopt;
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
