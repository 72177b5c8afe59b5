// The memory guard as a benchmark wants it: a process whose memory use reads as a fixed figure, so
// that the guard never refuses work for the state of the machine the benchmark happens to run on,
// and no reading of the process's memory is timed with the code under measure.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/system/memory_budget.h"

namespace q7n::bench {

// The process reads as using `used` bytes, resident and virtual.
inline void fixProcessMemory(std::uint64_t used = 0) {
    q7n::memory::setMemorySource([used] {
        return std::optional<q7n::memory::ProcessMemory>(q7n::memory::ProcessMemory{used, used});
    });
}

// A budget of `budget` bytes, and the process reading as using `used` of them.
inline void fixMemory(std::int64_t budget, std::uint64_t used = 0) {
    q7n::memory::setBudget(budget);
    fixProcessMemory(used);
}

// The guard back on the process's real figures and the usual budget.
inline void releaseMemory() {
    q7n::memory::setMemorySource(nullptr);
    q7n::memory::setBudget(0);
}

} // namespace q7n::bench
