// The memory guard of the extra-part check and of the in-memory program list.
//
// Sizes come from the process's memory probe (platform/system/memory_budget.h: /proc/self/statm
// unless a test installs another source). Only the resident size is judged: the virtual size of a
// 64-bit process says nothing about the memory left, so it is written to the log only. Both
// limits are settings.
#pragma once

#include <cstdint>

#include "checks/learndiff/learndiff_node.h"
#include "platform/base/mac_types.h"

namespace q7n::learndiff {

// How many more low-memory warnings the check may give; back to kEPMemWarnings whenever a check
// finds memory sufficient.
extern SInt32 checkEPMem;
inline constexpr SInt32 kEPMemWarnings = 3;

struct EPMemoryLimits {
    // The check's test: the resident size in whole MiB may be at most this.
    std::uint64_t checkResidentMiB = 1900;
    // The program loader's guard: memory is short above this many resident bytes.
    std::uint64_t loadResidentBytes = 1ULL << 30;
};
EPMemoryLimits epMemoryLimits();
void setEPMemoryLimits(const EPMemoryLimits& limits);

inline constexpr char kWillCrashFormat[] = "Free memory shortage warning :physical %0.2fG virtual %0.2fG\n";
inline constexpr char kWillCrashMessageKey[] = "It approaches a limit of the memory that use is possible.";

// The check's memory test after the calculation of node. It passes when the resident size is
// within the limit and the node reports no calculation error; then checkEPMem is restored and the
// result given back. A failure presses the run's stop button and shows the low-memory alert while
// checkEPMem lasts (counting it down); the result is the calculation's in every case.
short EPMemoryTest(const ULearnDiff* node, short result);

// True when memory is short before a program load; it then sends "NG2" to an in-line loader,
// logs the sizes, shows the alert, sends "NG-2" and discards pending controller input.
Boolean will_crash();
// The low-memory error alert.
void will_crash_message_out();

} // namespace q7n::learndiff
