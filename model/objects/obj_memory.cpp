// Guarded allocation with the free-memory reserve, and the low-memory stop.
#include "model/objects/obj_memory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

#include "model/objects/store_hooks.h"
#include "platform/toolbox/memory.h"

short gQuit = 0;

namespace q7n::model {
namespace {

// The figure the system has always judged its headroom by: a fixed budget less the resident
// size of the process. $Q7N_MEMORY_BUDGET moves the budget.
// Kept here until the platform's memory budget service is merged; it then replaces this body.
constexpr std::int64_t kBudget = 2'095'054'848;

std::int64_t processFreeMemory() {
    std::int64_t budget = kBudget;
    if (const char* env = std::getenv("Q7N_MEMORY_BUDGET")) {
        char* end = nullptr;
        long long v = std::strtoll(env, &end, 10);
        if (end != env && v > 0) budget = v;
    }
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return budget;
    unsigned long long pages = 0, resident = 0;
    int n = std::fscanf(f, "%llu %llu", &pages, &resident);
    std::fclose(f);
    if (n != 2) return budget;
    return budget - std::int64_t(resident) * std::int64_t(sysconf(_SC_PAGESIZE));
}

std::mutex gSourceMu;
std::function<std::int64_t()> gSource;

} // namespace

std::int64_t freeMemory() {
    std::function<std::int64_t()> s;
    {
        std::lock_guard lock(gSourceMu);
        s = gSource;
    }
    return s ? s() : processFreeMemory();
}

void setFreeMemorySource(std::function<std::int64_t()> source) {
    std::lock_guard lock(gSourceMu);
    gSource = std::move(source);
}

} // namespace q7n::model

using q7n::model::storeHooks;

Boolean memOverCheck(long size) {
    if (size < 0) {
        storeHooks().stopAlert("minus allocation memory error");
        return false;
    }
    std::int64_t freeMem = q7n::model::freeMemory();
    std::int64_t left = freeMem - size - kMemoryReserve;
    if (left >= 0) return true;
    char line[128];
    std::snprintf(line, sizeof line, "leftsize:%lld freeMem:%lld addsize:%ld", static_cast<long long>(left),
                  static_cast<long long>(freeMem), size);
    q7n::model::storeDebugLine(line);
    memLessMsg();
    return false;
}

short memLessMsg() {
    if (gQuit == 1) return 0;
    auto& hooks = storeHooks();
    // The localised text of this key; the key itself reads as English.
    const std::string text = "very little memory. Abort the operation and exit the application.";
    hooks.emergency();
    if (hooks.alertNoEvent(text) == 1) {
        hooks.forceQuit();
    } else {
        hooks.terminateReview();
        gQuit = 1;
    }
    return 0;
}

Handle newHandleClear(long size) {
    return memOverCheck(size) ? NewHandleClear(size) : nullptr;
}
Handle newHandle(long size) {
    return memOverCheck(size) ? NewHandle(size) : nullptr;
}
Ptr newPtrClear(long size) {
    return memOverCheck(size) ? NewPtrClear(size) : nullptr;
}
Ptr newPtr(long size) {
    return memOverCheck(size) ? NewPtr(size) : nullptr;
}

Boolean setHandleSize(char** h, long size) {
    if (!h || size < 0) return false;
    if (size > GetHandleSize(h) && !memOverCheck(size)) return false;
    SetHandleSize(h, size);
    if (GetHandleSize(h) != size) {
        // The toolbox sometimes needed a second try once its memory error was cleared.
        (void)MemError();
        SetHandleSize(h, size);
    }
    return GetHandleSize(h) == size;
}

long getHandleSize(char** h) {
    return h ? GetHandleSize(h) : 0;
}

long getLeftMemorySize() {
    return long(q7n::model::freeMemory() - kMemoryReserve);
}
