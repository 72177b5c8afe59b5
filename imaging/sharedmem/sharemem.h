// Shared-memory image worlds: the largest worlds keep their pixels in POSIX named shared-memory
// segments ("/velkoraShareMem%d") that are mapped into the process only while the world is locked.
// An unmapped world's pixel map carries the base address -1 (the not-mapped mark).
//
// When creating or mapping a segment fails, every other segment not in use is unmapped and the step
// is tried once more. Lock and unlock run inside one process-wide critical region and count nested
// holds, so pool tasks may hold the same world at once; the last hold unmaps it.
//
// Also here: the plain segment primitives other subsystems use with names of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolbox/quickdraw.h"

struct ShareMemRec {
    SInt32 index;    // position in the record list (refreshed when looked up)
    GWorldPtr world; // none marks a free record
    PixMapHandle pixMap;
    Ptr mapAddr;   // where the segment is mapped now; none when unmapped
    UInt32 length; // row bytes × height
    UInt8 mapped;
    UInt8 locked;
    SInt32 lockCount;
    char name[128];
};

// The not-mapped mark in an unmapped world's base address.
inline Ptr const kShareMemNotMapped = reinterpret_cast<Ptr>(~std::uintptr_t(0));

// Error codes kept for callers that ask.
enum : SInt32 {
    kShareMemNoPixMap = 0x10000,
    kShareMemSizeFailed = 0x20000, // + low 16 bits of the result
    kShareMemOpenFailed = 0x40000, // + low 16 bits of the descriptor
    kShareMemMapFailed = 0x80000,
};

// World layer.
OSErr ShareMem_NewGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle cTable = nullptr,
                         GDHandle device = nullptr, GWorldFlags flags = 0);
// The one disposal call for worlds that may be shared or ordinary.
void ShareMem_DisposeGWorld(GWorldPtr world);
void ShareMem_Lock(GWorldPtr world);
OSErr ShareMem_Unlock(GWorldPtr world);
void ShareMem_LockPix(PixMapHandle pixMap);
void ShareMem_UnlockPix(PixMapHandle pixMap);
Boolean ShareMem_SwapCopyWorld(GWorldPtr a, GWorldPtr b, Boolean swap);
void ShareMem_CopyBits(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                       short mode, RgnHandle mask);
ShareMemRec* FoundShareMemRec(GWorldPtr world);
GWorldPtr FoundShareMemGWorld(PixMapHandle pixMap);
ShareMemRec* GetNewShareMemRec();
int CountUsedShareMem();
Boolean UnmapShareMemAll();
void unmapSharedMemory(ShareMemRec* rec);
// Removes the names with the numbers 0 to 9999 left over by an earlier run.
void ShareMem_CleanAll();
SInt32 ShareMem_Error();
void ShareMem_ErrorClear();

// Segment primitives (read-write, permission bits 0666, lengths taken up to whole pages).
int createSharedMemory(const char* name, unsigned long long length);
void* mapSharedMemory(const char* name, unsigned long length);
void* mapSharedMemoryWithOffset(const char* name, unsigned long long length, long long offset,
                                unsigned long long* rest);
void* malloc_SM(const char* name, unsigned long long length);
void free_SM(const char* name, void* address, unsigned long long length);
int sharemem_create(const char* name, unsigned long long length);
void* sharemem_map(const char* name, unsigned long long length);
void sharemem_unmap(void* address, unsigned long long length);
void* sharemem_map_offset(const char* name, unsigned long long length, long long offset);
void sharemem_unmap_offset(void* address, unsigned long long length, long long offset);
int sharemem_unlink(const char* name);

namespace q7n::sharemem {

// The name every world segment starts with, followed by its number; until one is set, a name of
// this process's own.
void setNamePrefix(std::string_view prefix);
std::string namePrefix();

// Removes the segments named prefix, a process id, separator and a counter whose process no
// longer runs: what killed processes left behind. Answers how many went.
std::size_t removeSegmentsOfEndedProcesses(std::string_view prefix, char separator);

// The prefix of this installation: "/velkoraShareMem" for the machine's own installation (no
// Q7N_ROOT), else that name followed by a digest of the root, so that a copy of another
// installation running beside this one neither uses nor cleans away this one's segments.
std::string installationNamePrefix();

} // namespace q7n::sharemem
