// Free memory as the toolbox reported it, from the memory budget of
// platform/system/memory_budget.h (budget minus resident size), and the wrappers.
//
// Handles live on the C++ heap, so there is no heap to compact and no difference between the
// application's and the temporary memory: every call gives the same free figure (never below 0).
#pragma once

#include "platform/base/mac_types.h"

long FreeMem();
long MaxBlock();
long TempFreeMem();
Size CompactMem(Size cbNeeded);

long xTempFreeMem();
Size xCompactMem(Size cbNeeded);
