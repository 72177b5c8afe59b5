// The free-memory figure of the system.
//
// The old program ran in a 32-bit address space and judged its headroom as a fixed budget minus
// the process's resident size; the object store keeps a reserve of 921,600 bytes below that
// figure and refuses allocations that would eat into it. On Linux the budget is a setting
// (default 2,095,054,848 bytes, or $Q7N_MEMORY_BUDGET in bytes), the resident size comes from
// /proc/self/statm, and both can be replaced so that the reserve logic can be tested.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace q7n::memory {

// The budget when neither a setting nor the environment gives one: 0x7CE00000 bytes.
constexpr std::int64_t kDefaultBudget = 2'095'054'848;

// Sizes of the process in bytes.
struct ProcessMemory {
    std::uint64_t resident = 0;
    std::uint64_t virtualSize = 0;
};

// The budget in bytes: the value set by setBudget, else $Q7N_MEMORY_BUDGET, else the default.
std::int64_t budget();
// Sets the budget; 0 or less returns to the environment or the default.
void setBudget(std::int64_t bytes);

// Reads the process's sizes; nothing when they cannot be read.
using MemorySource = std::function<std::optional<ProcessMemory>()>;
// Installs another source (tests); an empty function restores /proc/self/statm.
void setMemorySource(MemorySource source);
std::optional<ProcessMemory> processMemory();

// Budget minus the resident size; the whole budget when the resident size cannot be read.
// Negative once the process has grown past the budget. Without an installed source, the resident
// size and $Q7N_MEMORY_BUDGET are read together at most once a millisecond.
std::int64_t freeBytes();
// The process gave memory back at once (or took it): the next figure on every thread reads the
// resident size afresh instead of the one kept for the millisecond.
void forgetReadings();

} // namespace q7n::memory
