// Guarded allocation with the free-memory reserve, and the low-memory stop.
#include "model/objects/obj_memory.h"

#include <cstdio>

#include "model/objects/store_hooks.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/memory_budget.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/handle_arena.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/memory_wrappers.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"

short gQuit = 0;

namespace {
thread_local long tGrantedRoom = 0;
} // namespace

GrantedRoom::GrantedRoom(long bytes) : outer_(tGrantedRoom) {
    tGrantedRoom = bytes > 0 ? bytes : 0;
}
GrantedRoom::~GrantedRoom() {
    tGrantedRoom = outer_;
}

Boolean memOverCheck(long size) {
    if (size < 0) {
        Str255 text;
        q7n::toPascal("minus allocation memory error", text);
        doStopAlert2(text);
        return false;
    }
    // Asked already, together with the allocations around it.
    if (tGrantedRoom > 0 && size <= tGrantedRoom) {
        tGrantedRoom -= size;
        return true;
    }
    const long freeMem = FreeMem();
    long left = freeMem - size - kMemoryReserve;
    if (left >= 0) return true;
    // The arenas' spare chunks are resident but free for the asking: let go, they are the room,
    // and the figures after this one count the process without them.
    if (const std::size_t released = q7n::HandleArena::releaseSpares(); released > 0) {
        q7n::memory::forgetReadings();
        left += long(released);
        if (left >= 0) return true;
    }
    DebugPrintfWithTime("leftsize:%ld freeMem:%ld addsize:%ld", left, freeMem, size);
    memLessMsg();
    return false;
}

short memLessMsg() {
    if (gQuit == 1) return 0;
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    char text[1024];
    GetCStringsByKey("very little memory. Abort the operation and exit the application.", text);
    q7n::hooks::Hooks<q7n::ui::AlertServices>::get().hsEmergency(0);
    if (myAlertWithNoEvent(text) == 1) {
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
    return FreeMem() - kMemoryReserve;
}
