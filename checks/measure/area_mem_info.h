// The process's memory figures as the memory checks ask for them: the resident and the virtual
// size in bytes, through the process's memory probe (platform/system/memory_budget.h), so that a
// test can install its own figures.
#pragma once

#include "platform/base/mac_types.h"

// The status answered when the figures cannot be read (the kernel's general failure code).
inline constexpr int kMemInfoFailure = 5;

// Writes the resident size to *resident and the virtual size to *virtualSize, each only when its
// pointer is given, and answers 0. When the figures cannot be read nothing is written and the
// answer is kMemInfoFailure.
int GetMemInfo(UInt64* resident, UInt64* virtualSize);
