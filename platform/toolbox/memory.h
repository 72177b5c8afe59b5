// Memory blocks of the toolbox: relocatable handles and non-relocatable pointers.
//
// A Handle is a pointer to a master pointer: *h is the block, which may move when the block is
// resized; h itself never moves while the handle lives. Every handle also has a 32-bit id in the
// process-wide HandleTable, because stored and packed records keep 32-bit handle fields that
// cannot hold a 64-bit address. Ids are 1-based (0 is the null handle) and are reused after a
// handle is disposed of.
//
// Invariants guarded by the table:
//  - a live handle's master pointer is null only for a zero-sized block;
//  - a locked block never moves: growing it past its capacity fails with memFullErr, as the
//    toolbox did, instead of leaving the locker with a dangling pointer;
//  - the table's slots never move, so master pointers stay valid until disposal.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base/mac_types.h"

// Handle state bits as HGetState returns them.
enum : SInt8 {
    kHandleIsResourceBit = 5,
    kHandlePurgeableBit = 6,
    kHandleLockedBit = 7,
};
constexpr SInt8 kHandleLockedMask = SInt8(0x80);
constexpr SInt8 kHandlePurgeableMask = 0x40;
constexpr SInt8 kHandleIsResourceMask = 0x20;

namespace q7n {
namespace detail {

// One slot per handle, 32 bytes, so that two share a cache line. `block` must stay the first
// member: a Handle is the address of it. The id is not stored: it is the slot's index plus one.
// The layout is here so that the lookups every record walk makes (an id to its handle, a handle
// to its id or size) are inline: out of line they were a fifth of a program load.
struct HandleSlot {
    char* block = nullptr;
    Size size = 0;
    Size capacity = 0;
    std::uint32_t kind = 0;
    std::uint16_t arena = 0; // the arena chunk holding the block, 0 for a heap block
    SInt8 state = 0;
    bool live = false;
};
static_assert(offsetof(HandleSlot, block) == 0);
static_assert(sizeof(HandleSlot) == 32);

// The table's slots, in id order, in one reserved range: set once before the first slot is
// committed, and `gCommittedSlots` published after the slots it counts.
extern HandleSlot* gSlotBase;
extern std::atomic<std::size_t> gCommittedSlots;
// constinit: no dynamic initialisation, so inline readers need no guard on each access.
extern thread_local constinit OSErr tMemErr;

// The slot of a handle, or null when h is not a live slot of the table. A stray pointer is
// refused before its memory is trusted: only the start of a committed slot counts.
inline HandleSlot* liveSlot(Handle h) {
    const auto at = reinterpret_cast<std::uintptr_t>(h);
    const auto from = reinterpret_cast<std::uintptr_t>(gSlotBase);
    const std::uintptr_t offset = at - from;
    if (at < from || offset % sizeof(HandleSlot) != 0 ||
        offset / sizeof(HandleSlot) >= gCommittedSlots.load(std::memory_order_acquire))
        return nullptr;
    HandleSlot* s = gSlotBase + offset / sizeof(HandleSlot);
    return s->live ? s : nullptr;
}

// The slot of an id, live or not; null for 0 and for an id beyond the table (ids come from
// stored records too: one beyond the table is no handle, not an index).
inline HandleSlot* slotOfId(std::uint32_t id) {
    const std::size_t index = std::size_t(id) - 1;
    if (id == 0 || index >= gCommittedSlots.load(std::memory_order_acquire)) return nullptr;
    return gSlotBase + index;
}

} // namespace detail
} // namespace q7n

OSErr MemError();

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle TempNewHandle(Size byteCount, OSErr* resultCode);
void DisposeHandle(Handle h);
// Inline: record code asks a block's size on every step of its walks.
inline Size GetHandleSize(Handle h) {
    const q7n::detail::HandleSlot* s = q7n::detail::liveSlot(h);
    if (!s) {
        q7n::detail::tMemErr = nilHandleErr;
        return 0;
    }
    q7n::detail::tMemErr = noErr;
    return s->size;
}
void SetHandleSize(Handle h, Size newSize);
void EmptyHandle(Handle h);
void ReallocateHandle(Handle h, Size byteCount);
void HLock(Handle h);
void HLockHi(Handle h);
void HUnlock(Handle h);
void HPurge(Handle h);
void HNoPurge(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void MoveHHi(Handle h);
Handle RecoverHandle(Ptr p);

OSErr HandToHand(Handle* theHndl);
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size);
OSErr HandAndHand(Handle hand1, Handle hand2);
OSErr PtrAndHand(const void* ptr1, Handle hand2, long size);
long Munger(Handle h, long offset, const void* ptr1, long len1, const void* ptr2, long len2);

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size newSize);

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount);
void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount);
void BlockZero(void* destPtr, Size byteCount);

namespace q7n {

using HandleId = std::uint32_t;
using HandleKind = std::uint32_t;

// The process-wide table of handles. Thread-safe: workers of the task pool allocate too.
class HandleTable {
public:
    static HandleTable& instance() {
        static HandleTable t; // no state: constant-initialised, no guard on each call
        return t;
    }

    // The handle's id, 0 for a null or unknown handle.
    HandleId idOf(Handle h) const {
        const detail::HandleSlot* s = detail::liveSlot(h);
        return s ? HandleId(s - detail::gSlotBase + 1) : 0;
    }
    // The live handle of an id, null for 0, an id out of range or a disposed handle.
    Handle fromId(HandleId id) const {
        detail::HandleSlot* s = detail::slotOfId(id);
        return s && s->live ? reinterpret_cast<Handle>(s) : nullptr;
    }
    // Whether h is a live handle of this table.
    bool isLive(Handle h) const;
    // What a block holds, as the code that made or read it records it (a four-character code of
    // the block's owner); 0 for a block nobody described. The kind lives and dies with its handle:
    // a new handle, also one with a reused id, starts at 0, and copies do not take it over. Code
    // that must know what a block is asks its kind, never guesses from its size or bytes.
    void setKind(Handle h, HandleKind kind);
    HandleKind kindOf(Handle h) const;
    std::size_t liveCount() const;

private:
    HandleTable() = default;
};

inline HandleId HandleToId(Handle h) {
    return HandleTable::instance().idOf(h);
}
inline Handle IdToHandle(HandleId id) {
    return HandleTable::instance().fromId(id);
}

// Typed view of a handle: (**as<Rec>(h)).field, as the record code reads.
template <typename T> inline T** handleAs(Handle h) {
    return reinterpret_cast<T**>(h);
}

// Owns a handle and disposes of it at scope end.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }
    Handle get() const { return h_; }
    Handle release() {
        Handle h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(Handle h = nullptr) {
        if (h_ != h && h_) DisposeHandle(h_);
        h_ = h;
    }
    explicit operator bool() const { return h_ != nullptr; }

private:
    Handle h_ = nullptr;
};

} // namespace q7n
