/*
 * Answers free-memory queries by funnelling them all into FreeMem, which alone reads the budget.
 */
#include "platform/toolbox/memory_wrappers.h"

#include <algorithm>

#include "platform/system/memory_budget.h"

long FreeMem() {
    // Resident size 4096 bytes over budget gives -4096, reported as 0.
    return long(std::max<std::int64_t>(q7n::memory::freeBytes(), 0));
}
long MaxBlock() {
    return FreeMem();
}
long TempFreeMem() {
    return FreeMem();
}
Size CompactMem(Size /*cbNeeded*/) {
    return MaxBlock();
}

long xTempFreeMem() {
    return TempFreeMem();
}
Size xCompactMem(Size cbNeeded) {
    return CompactMem(cbNeeded);
}
