// Guarded allocation of the model: every allocation leaves a reserve of 921,600 bytes of free
// memory, so that the program can still show the low-memory alert and quit cleanly.
//
// The free-memory figure is FreeMem: the memory budget less the process's resident size (tests
// replace either through platform/system/memory_budget.h).
#pragma once

#include "platform/base/mac_types.h"

constexpr long kMemoryReserve = 921600;

Boolean memOverCheck(long size);

// Room asked for once for several allocations together (a stored object and all its parts):
// while one lives on a thread, the guarded allocations of that thread take their bytes from it
// without asking again, until it is used up; then they ask as before. Nested grants stack.
class GrantedRoom {
public:
    // `bytes`: what memOverCheck has just let through for the allocations to come (0 for none).
    explicit GrantedRoom(long bytes);
    ~GrantedRoom();
    GrantedRoom(const GrantedRoom&) = delete;
    GrantedRoom& operator=(const GrantedRoom&) = delete;

private:
    long outer_;
};
Handle newHandleClear(long size);
Handle newHandle(long size);
Ptr newPtrClear(long size);
Ptr newPtr(long size);
Boolean setHandleSize(char** h, long size);
long getHandleSize(char** h);
long getLeftMemorySize();
short memLessMsg();

// The quit request of the low-memory stop: set once memLessMsg has run, so that the
// application quits at its next idle step (the application shell reads and may clear it).
extern short gQuit;
