/*
 * Takes one reading of the process's memory and serves both sizes from it, so they belong
 * together.
 */
#include "checks/measure/area_mem_info.h"

#include "platform/system/memory_budget.h"

int GetMemInfo(UInt64* resident, UInt64* virtualSize) {
    const auto sizes = q7n::memory::processMemory();
    if (!sizes) return kMemInfoFailure;
    if (resident) *resident = sizes->resident;
    if (virtualSize) *virtualSize = sizes->virtualSize;
    return 0;
}
