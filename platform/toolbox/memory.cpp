// The handle table and the pointer blocks behind the toolbox memory calls.
#include "platform/toolbox/memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

namespace {

thread_local OSErr tMemErr = noErr;

// One slot per handle. `block` must stay the first member: a Handle is the address of it.
struct Slot {
    char* block = nullptr;
    Size size = 0;
    Size capacity = 0;
    q7n::HandleId id = 0;
    SInt8 state = 0;
    bool live = false;
    std::uint32_t kind = 0;
};
static_assert(offsetof(Slot, block) == 0);

constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;
constexpr std::size_t kMaxChunks = 1u << 16; // 268 million handles

class Table {
public:
    Slot* allocate() {
        std::lock_guard lock(mu_);
        if (free_.empty() && !grow()) return nullptr;
        q7n::HandleId id = free_.back();
        free_.pop_back();
        Slot* s = slotOf(id);
        s->id = id;
        s->live = true;
        s->state = 0;
        s->kind = 0;
        ++live_;
        return s;
    }
    void release(Slot* s) {
        std::lock_guard lock(mu_);
        s->live = false;
        s->block = nullptr;
        s->size = s->capacity = 0;
        s->state = 0;
        s->kind = 0;
        free_.push_back(s->id);
        --live_;
    }
    Slot* slotOf(q7n::HandleId id) const {
        if (id == 0) return nullptr;
        std::size_t index = id - 1;
        // Ids come from stored records too: one beyond the table is no handle, not an index.
        if ((index >> kChunkBits) >= kMaxChunks) return nullptr;
        Slot* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
        return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
    }
    // The slot of a handle, or null when h is not a slot of this table. A stray pointer is
    // refused before its memory is trusted: only an address inside one of the chunks counts.
    // The chunks are kept sorted by address, so the search stays logarithmic in the number of
    // handles (a program holds hundreds of thousands).
    Slot* slotOfHandle(Handle h) const {
        if (!h) return nullptr;
        auto* s = reinterpret_cast<Slot*>(h);
        std::less<const Slot*> before;
        // Chunks are never freed, so a chunk found once can be checked again without the lock;
        // neighbouring handles mostly share one.
        thread_local Slot* lastChunk = nullptr;
        if (lastChunk && !before(s, lastChunk) && before(s, lastChunk + kChunkSize)) return s;
        // Each thread searches its own copy of the chunk list, taken again only after the table
        // grew: a lock on every look-up costs more than the search when handles of many chunks
        // are used in turn, as a list walk does. A handle this thread was given was made before
        // it was given, so its chunk's growth is already seen here.
        thread_local std::vector<Slot*> known;
        thread_local std::uint64_t knownGrowth = ~std::uint64_t(0);
        if (const std::uint64_t growth = growth_.load(std::memory_order_acquire); growth != knownGrowth) {
            std::shared_lock lock(rangesMu_);
            known = sorted_;
            knownGrowth = growth_.load(std::memory_order_relaxed);
        }
        auto it = std::upper_bound(known.begin(), known.end(), s, before);
        if (it == known.begin()) return nullptr;
        Slot* chunk = *(it - 1);
        if (!before(s, chunk + kChunkSize)) return nullptr;
        lastChunk = chunk;
        return s;
    }
    std::size_t liveCount() const {
        std::lock_guard lock(mu_);
        return live_;
    }

private:
    bool grow() {
        std::size_t n = chunkCount_.load(std::memory_order_relaxed);
        if (n == kMaxChunks) return false;
        auto* chunk = new (std::nothrow) Slot[kChunkSize];
        if (!chunk) return false;
        chunks_[n].store(chunk, std::memory_order_release);
        chunkCount_.store(n + 1, std::memory_order_release);
        {
            std::unique_lock lock(rangesMu_);
            sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), chunk, std::less<const Slot*>()),
                           chunk);
            growth_.fetch_add(1, std::memory_order_release);
        }
        // Hand out low ids first.
        for (std::size_t i = kChunkSize; i > 0; --i) free_.push_back(q7n::HandleId(n * kChunkSize + i));
        return true;
    }

    mutable std::mutex mu_;
    std::array<std::atomic<Slot*>, kMaxChunks> chunks_{};
    std::atomic<std::size_t> chunkCount_{0};
    mutable std::shared_mutex rangesMu_;
    std::vector<Slot*> sorted_;            // chunk starts in address order
    std::atomic<std::uint64_t> growth_{0}; // times sorted_ changed
    std::vector<q7n::HandleId> free_;
    std::size_t live_ = 0;
};

Table& table() {
    static Table* t = new Table; // never destroyed: handles may be disposed of during exit
    return *t;
}

Slot* liveSlot(Handle h) {
    Slot* s = table().slotOfHandle(h);
    return (s && s->live) ? s : nullptr;
}

Size roundCapacity(Size n) {
    return n <= 0 ? 0 : n + n / 8 + 16;
}

Handle newHandle(Size byteCount, bool clear) {
    if (byteCount < 0) {
        tMemErr = paramErr;
        return nullptr;
    }
    char* block = nullptr;
    Size cap = roundCapacity(byteCount);
    if (cap > 0) {
        block = static_cast<char*>(clear ? std::calloc(1, std::size_t(cap)) : std::malloc(std::size_t(cap)));
        if (!block) {
            tMemErr = memFullErr;
            return nullptr;
        }
    }
    Slot* s = table().allocate();
    if (!s) {
        std::free(block);
        tMemErr = memFullErr;
        return nullptr;
    }
    s->block = block;
    s->size = byteCount;
    s->capacity = cap;
    tMemErr = noErr;
    return reinterpret_cast<Handle>(s);
}

// Pointer blocks carry their size in a header just before the data.
struct PtrHeader {
    Size size;
    Size pad;
};
static_assert(sizeof(PtrHeader) == 16);

PtrHeader* headerOf(Ptr p) {
    return reinterpret_cast<PtrHeader*>(p) - 1;
}

Ptr newPtr(Size byteCount, bool clear) {
    if (byteCount < 0) {
        tMemErr = paramErr;
        return nullptr;
    }
    std::size_t total = sizeof(PtrHeader) + std::size_t(byteCount);
    auto* h = static_cast<PtrHeader*>(clear ? std::calloc(1, total) : std::malloc(total));
    if (!h) {
        tMemErr = memFullErr;
        return nullptr;
    }
    h->size = byteCount;
    tMemErr = noErr;
    return reinterpret_cast<Ptr>(h + 1);
}

} // namespace

OSErr MemError() {
    return tMemErr;
}

Handle NewHandle(Size byteCount) {
    return newHandle(byteCount, false);
}
Handle NewHandleClear(Size byteCount) {
    return newHandle(byteCount, true);
}

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
    Handle h = newHandle(byteCount, false);
    if (resultCode) *resultCode = tMemErr;
    return h;
}

void DisposeHandle(Handle h) {
    Slot* s = liveSlot(h);
    if (!s) {
        tMemErr = h ? nilHandleErr : noErr;
        return;
    }
    std::free(s->block);
    table().release(s);
    tMemErr = noErr;
}

Size GetHandleSize(Handle h) {
    Slot* s = liveSlot(h);
    if (!s) {
        tMemErr = nilHandleErr;
        return 0;
    }
    tMemErr = noErr;
    return s->size;
}

void SetHandleSize(Handle h, Size newSize) {
    Slot* s = liveSlot(h);
    if (!s) {
        tMemErr = nilHandleErr;
        return;
    }
    if (newSize < 0) {
        tMemErr = paramErr;
        return;
    }
    if (newSize <= s->capacity && (s->block || newSize == 0)) {
        s->size = newSize;
        tMemErr = noErr;
        return;
    }
    if (s->state & kHandleLockedMask) {
        tMemErr = memFullErr;
        return;
    }
    Size cap = roundCapacity(newSize);
    auto* block = static_cast<char*>(std::malloc(std::size_t(cap)));
    if (!block) {
        tMemErr = memFullErr;
        return;
    }
    if (s->block) std::memcpy(block, s->block, std::size_t(std::min(s->size, newSize)));
    std::free(s->block);
    s->block = block;
    s->capacity = cap;
    s->size = newSize;
    tMemErr = noErr;
}

void EmptyHandle(Handle h) {
    Slot* s = liveSlot(h);
    if (!s) {
        tMemErr = nilHandleErr;
        return;
    }
    if (s->state & kHandleLockedMask) {
        tMemErr = memLockedErr;
        return;
    }
    std::free(s->block);
    s->block = nullptr;
    s->size = s->capacity = 0;
    tMemErr = noErr;
}

void ReallocateHandle(Handle h, Size byteCount) {
    EmptyHandle(h);
    if (tMemErr == noErr) SetHandleSize(h, byteCount);
}

static void changeState(Handle h, SInt8 set, SInt8 clear) {
    Slot* s = liveSlot(h);
    if (!s) {
        tMemErr = nilHandleErr;
        return;
    }
    s->state = SInt8((s->state | set) & ~clear);
    tMemErr = noErr;
}

void HLock(Handle h) {
    changeState(h, kHandleLockedMask, 0);
}
void HLockHi(Handle h) {
    changeState(h, kHandleLockedMask, 0);
}
void HUnlock(Handle h) {
    changeState(h, 0, kHandleLockedMask);
}
void HPurge(Handle h) {
    changeState(h, kHandlePurgeableMask, 0);
}
void HNoPurge(Handle h) {
    changeState(h, 0, kHandlePurgeableMask);
}
void MoveHHi(Handle h) {
    changeState(h, 0, 0);
}

SInt8 HGetState(Handle h) {
    Slot* s = liveSlot(h);
    if (!s) {
        tMemErr = nilHandleErr;
        return 0;
    }
    tMemErr = noErr;
    return s->state;
}

void HSetState(Handle h, SInt8 flags) {
    changeState(h, flags, SInt8(~flags));
}

Handle RecoverHandle(Ptr p) {
    // Only the table knows which master pointer holds p; search the live slots.
    if (!p) return nullptr;
    auto& t = table();
    for (q7n::HandleId id = 1;; ++id) {
        Slot* s = t.slotOf(id);
        if (!s) break;
        if (s->live && s->block == p) return reinterpret_cast<Handle>(s);
    }
    return nullptr;
}

OSErr HandToHand(Handle* theHndl) {
    if (!theHndl || !liveSlot(*theHndl)) return tMemErr = nilHandleErr;
    Handle src = *theHndl;
    Size n = GetHandleSize(src);
    Handle dst = NewHandle(n);
    if (!dst) return tMemErr;
    if (n > 0) std::memcpy(*dst, *src, std::size_t(n));
    *theHndl = dst;
    return tMemErr = noErr;
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size) {
    if (!dstHndl || size < 0 || (!srcPtr && size > 0)) return tMemErr = paramErr;
    Handle h = NewHandle(size);
    if (!h) return tMemErr;
    if (size > 0) std::memcpy(*h, srcPtr, std::size_t(size));
    *dstHndl = h;
    return tMemErr = noErr;
}

OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size) {
    if (!liveSlot(dstHndl)) return tMemErr = nilHandleErr;
    if (size < 0 || (!srcPtr && size > 0)) return tMemErr = paramErr;
    SetHandleSize(dstHndl, size);
    if (tMemErr != noErr) return tMemErr;
    if (size > 0) std::memmove(*dstHndl, srcPtr, std::size_t(size));
    return tMemErr = noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
    if (!liveSlot(hand1) || !liveSlot(hand2)) return tMemErr = nilHandleErr;
    Size n1 = GetHandleSize(hand1);
    Size n2 = GetHandleSize(hand2);
    SetHandleSize(hand2, n1 + n2);
    if (tMemErr != noErr) return tMemErr;
    // hand1 may be hand2: its block may have just moved, so read through the master pointer now.
    if (n1 > 0) std::memmove(*hand2 + n2, *hand1, std::size_t(n1));
    return tMemErr = noErr;
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, long size) {
    if (!liveSlot(hand2)) return tMemErr = nilHandleErr;
    if (size < 0 || (!ptr1 && size > 0)) return tMemErr = paramErr;
    Size n2 = GetHandleSize(hand2);
    // ptr1 may point into hand2's own block, which SetHandleSize can move.
    std::vector<char> copy(static_cast<const char*>(ptr1), static_cast<const char*>(ptr1) + size);
    SetHandleSize(hand2, n2 + size);
    if (tMemErr != noErr) return tMemErr;
    if (size > 0) std::memcpy(*hand2 + n2, copy.data(), std::size_t(size));
    return tMemErr = noErr;
}

long Munger(Handle h, long offset, const void* ptr1, long len1, const void* ptr2, long len2) {
    if (!liveSlot(h) || offset < 0 || len2 < 0) {
        tMemErr = paramErr;
        return -1;
    }
    Size size = GetHandleSize(h);
    if (offset > size) return -1;
    long at = offset;
    if (ptr1) {
        // Find ptr1 in the block from offset on.
        if (len1 < 0) return -1;
        const char* base = *h;
        const char* hit = nullptr;
        for (long i = offset; i + len1 <= size; ++i) {
            if (std::memcmp(base + i, ptr1, std::size_t(len1)) == 0) {
                hit = base + i;
                break;
            }
        }
        if (!hit) return -1;
        at = long(hit - base);
    } else if (len1 < 0 || at + len1 > size) {
        len1 = long(size - at);
    }
    if (!ptr2) return at; // search only
    std::vector<char> repl(static_cast<const char*>(ptr2), static_cast<const char*>(ptr2) + len2);
    Size newSize = size - len1 + len2;
    if (newSize > size) {
        SetHandleSize(h, newSize);
        if (tMemErr != noErr) return -1;
    }
    char* base = *h;
    std::memmove(base + at + len2, base + at + len1, std::size_t(size - at - len1));
    if (len2 > 0) std::memcpy(base + at, repl.data(), std::size_t(len2));
    if (newSize < size) SetHandleSize(h, newSize);
    return at + len2;
}

Ptr NewPtr(Size byteCount) {
    return newPtr(byteCount, false);
}
Ptr NewPtrClear(Size byteCount) {
    return newPtr(byteCount, true);
}

void DisposePtr(Ptr p) {
    if (p) std::free(headerOf(p));
    tMemErr = noErr;
}

Size GetPtrSize(Ptr p) {
    if (!p) {
        tMemErr = paramErr;
        return 0;
    }
    tMemErr = noErr;
    return headerOf(p)->size;
}

void SetPtrSize(Ptr p, Size newSize) {
    // A pointer block never moves: it can only shrink in place.
    if (!p || newSize < 0) {
        tMemErr = paramErr;
        return;
    }
    if (newSize > headerOf(p)->size) {
        tMemErr = memFullErr;
        return;
    }
    headerOf(p)->size = newSize;
    tMemErr = noErr;
}

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount) {
    if (byteCount > 0) std::memmove(destPtr, srcPtr, std::size_t(byteCount));
}
void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount) {
    BlockMove(srcPtr, destPtr, byteCount);
}
void BlockZero(void* destPtr, Size byteCount) {
    if (byteCount > 0) std::memset(destPtr, 0, std::size_t(byteCount));
}

namespace q7n {

HandleTable& HandleTable::instance() {
    static HandleTable t;
    return t;
}

HandleId HandleTable::idOf(Handle h) const {
    Slot* s = liveSlot(h);
    return s ? s->id : 0;
}

Handle HandleTable::fromId(HandleId id) const {
    Slot* s = table().slotOf(id);
    return (s && s->live) ? reinterpret_cast<Handle>(s) : nullptr;
}

bool HandleTable::isLive(Handle h) const {
    return liveSlot(h) != nullptr;
}

void HandleTable::setKind(Handle h, HandleKind kind) {
    if (Slot* s = liveSlot(h)) s->kind = kind;
}

HandleKind HandleTable::kindOf(Handle h) const {
    Slot* s = liveSlot(h);
    return s ? s->kind : 0;
}

std::size_t HandleTable::liveCount() const {
    return table().liveCount();
}

} // namespace q7n
