// The handle table, the arenas of handle blocks and the pointer blocks behind the toolbox memory
// calls.
//
// The table's slots lie in one reserved address range, in id order: an id is a plain index into
// it, and a handle is known for one of the table's by its address alone (no search, no lock).
#include "platform/toolbox/memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

#include "platform/toolbox/handle_arena.h"

// The sanitizer's view of the arenas' memory: poisoned bytes are reported when touched.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q7N_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(Q7N_ASAN)
#define Q7N_ASAN 1
#endif
#ifdef Q7N_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define Q7N_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define Q7N_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define Q7N_POISON(p, n) ((void)(p), (void)(n))
#define Q7N_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace q7n::detail {

HandleSlot* gSlotBase = nullptr;
std::atomic<std::size_t> gCommittedSlots{0};
thread_local constinit OSErr tMemErr = noErr;

} // namespace q7n::detail

namespace {

using Slot = q7n::detail::HandleSlot;
using q7n::detail::liveSlot;
using q7n::detail::tMemErr;

// Slots are committed this many at a time inside the reserved range.
constexpr std::size_t kCommitSlots = 4096;
static_assert(kCommitSlots % 64 == 0, "whole words of the free-id bits");

// The table of slots: one range of address space reserved once, committed as the table grows, so
// that a slot never moves, an id is an index and a handle is checked by its address alone.
// The lowest free ids are handed out first, an arena's batch in ascending order, so the handles of
// one reading lie side by side.
class Table {
public:
    Table() {
        // Large enough for any program, small enough to reserve where address space is limited.
        for (std::size_t slots = std::size_t(1) << 26; slots >= kCommitSlots * 16; slots /= 8) {
            void* p = mmap(nullptr, slots * sizeof(Slot), PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED) {
                q7n::detail::gSlotBase = static_cast<Slot*>(p);
                maxSlots_ = slots;
                break;
            }
        }
    }

    Slot* allocate() {
        q7n::HandleId id = 0;
        if (take(&id, 1) != 1) return nullptr;
        Slot* s = slotOf(id);
        markLive(s);
        return s;
    }
    // Takes up to n free ids, the lowest first and in ascending order, for the caller to hand out
    // (markLive) or give back; the count taken.
    std::uint32_t take(q7n::HandleId* ids, std::uint32_t n) {
        std::lock_guard lock(mu_);
        if (freeCount_ < n && !grow() && freeCount_ == 0) return 0;
        std::uint32_t got = 0;
        std::size_t w = lowWord_;
        for (; w < freeBits_.size() && got < n; ++w) {
            std::uint64_t bits = freeBits_[w];
            while (bits != 0 && got < n) {
                ids[got++] = q7n::HandleId(w * 64 + std::size_t(std::countr_zero(bits)) + 1);
                bits &= bits - 1;
            }
            freeBits_[w] = bits;
            if (bits != 0) break;
        }
        lowWord_ = w;
        freeCount_ -= got;
        return got;
    }
    void giveBack(const q7n::HandleId* ids, std::uint32_t n) {
        if (n == 0) return;
        std::lock_guard lock(mu_);
        for (std::uint32_t i = 0; i < n; ++i) markFree(ids[i]);
    }
    void markLive(Slot* s) {
        markLiveUncounted(s);
        live_.fetch_add(1, std::memory_order_relaxed);
    }
    // For an arena, which counts its handles together (addLive).
    static void markLiveUncounted(Slot* s) {
        s->state = 0;
        s->kind = 0;
        s->arena = 0;
        s->live = true;
    }
    void addLive(std::int64_t n) {
        if (n != 0) live_.fetch_add(n, std::memory_order_relaxed);
    }
    void release(Slot* s) {
        s->live = false;
        s->block = nullptr;
        s->size = s->capacity = 0;
        s->state = 0;
        s->kind = 0;
        s->arena = 0;
        live_.fetch_sub(1, std::memory_order_relaxed);
        std::lock_guard lock(mu_);
        markFree(idOf(s));
    }
    Slot* slotOf(q7n::HandleId id) const { return q7n::detail::slotOfId(id); }
    q7n::HandleId idOf(const Slot* s) const { return q7n::HandleId(s - q7n::detail::gSlotBase + 1); }
    std::size_t liveCount() const {
        // Below zero for a moment when an arena's handles are disposed of before it counts them.
        return std::size_t(std::max<std::int64_t>(live_.load(std::memory_order_relaxed), 0));
    }

private:
    bool grow() {
        const std::size_t n = q7n::detail::gCommittedSlots.load(std::memory_order_relaxed);
        if (!q7n::detail::gSlotBase || n + kCommitSlots > maxSlots_) return false;
        Slot* chunk = q7n::detail::gSlotBase + n;
        if (mprotect(chunk, kCommitSlots * sizeof(Slot), PROT_READ | PROT_WRITE) != 0) return false;
#ifdef Q7N_ASAN
        // The slots hold the only pointers to the heap blocks: the leak checker must see them.
        __lsan_register_root_region(chunk, kCommitSlots * sizeof(Slot));
#endif
        // Fresh pages are zero: every slot starts as a released one.
        freeBits_.resize((n + kCommitSlots) / 64, ~std::uint64_t(0));
        freeCount_ += kCommitSlots;
        q7n::detail::gCommittedSlots.store(n + kCommitSlots, std::memory_order_release);
        return true;
    }

    void markFree(q7n::HandleId id) {
        const std::size_t index = std::size_t(id) - 1;
        freeBits_[index / 64] |= std::uint64_t(1) << (index % 64);
        lowWord_ = std::min(lowWord_, index / 64);
        ++freeCount_;
    }

    std::size_t maxSlots_ = 0;
    std::atomic<std::int64_t> live_{0};
    std::mutex mu_;
    // The free ids as bits (id = word * 64 + bit + 1), so that the lowest are found at once and a
    // batch comes out in order whatever order the ids were released in; no word below `lowWord_`
    // has a free id.
    std::vector<std::uint64_t> freeBits_;
    std::size_t freeCount_ = 0;
    std::size_t lowWord_ = 0;
};

Table& table() {
    static Table* t = new Table; // never destroyed: handles may be disposed of during exit
    return *t;
}

Size roundCapacity(Size n) {
    return n <= 0 ? 0 : n + n / 8 + 16;
}

// ---- Arena chunks -------------------------------------------------------------------------------

constexpr std::size_t kArenaAlign = 16;
constexpr std::size_t kMinChunk = std::size_t(64) << 10;
constexpr std::size_t kMaxChunk = std::size_t(64) << 20;

std::size_t alignUp(std::size_t n) {
    return (n + kArenaAlign - 1) & ~(kArenaAlign - 1);
}

struct Chunk {
    char* base = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;                // carved so far (by the opening thread only)
    std::atomic<std::int64_t> blocks{0}; // carved blocks still in it
    bool open = true;                    // still carved from; guarded by the registry's lock
};

// The chunks by their 16-bit number (a slot's `arena`). A chunk is freed once it is closed and
// holds no block; both are decided under the lock, so exactly one of the two events frees it.
//
// The chunks freed last are kept as spares for the next arenas that fit in them, up to
// kSpareBytes together: a program that replaces another is read into memory whose pages are
// already there, instead of faulting in and clearing every chunk of it afresh (which cost as much
// as reading the file). They do not count in heldBytes(); the store lets them go when it runs
// short of memory (releaseSpares).
class Chunks {
public:
    std::uint16_t open(std::size_t size) {
        char* base = nullptr;
        {
            std::lock_guard lock(mu_);
            // The smallest spare that fits, and not twice as large: a small arena does not take
            // the room a program's next reading needs.
            Spare* best = nullptr;
            for (Spare& sp : spares_)
                if (sp.base && sp.size >= size && sp.size / 2 <= size && (!best || sp.size < best->size))
                    best = &sp;
            if (best) {
                base = best->base;
                size = best->size;
                spareBytes_ -= size;
                *best = Spare{};
            }
        }
        if (!base) base = allocate(&size);
        if (!base) return 0;
        std::lock_guard lock(mu_);
        std::uint16_t index = 0;
        Chunk* c = nullptr;
        if (!freeIndices_.empty()) {
            index = freeIndices_.back();
        } else if (next_ < kChunkCount) {
            index = next_;
        }
        if (index) c = new (std::nothrow) Chunk;
        if (!c) {
            keepOrFree(base, size);
            return 0;
        }
        if (!freeIndices_.empty())
            freeIndices_.pop_back();
        else
            ++next_;
        c->base = base;
        c->size = size;
        // Nothing in a chunk is addressable until it is carved.
        Q7N_POISON(base, size);
        chunks_[index] = c;
        held_ += size;
        return index;
    }
    // A chunk just opened, for its opening thread to carve (no other thread frees an open chunk).
    Chunk* carving(std::uint16_t index) {
        std::lock_guard lock(mu_);
        return chunks_[index];
    }
    void close(std::uint16_t index) {
        std::lock_guard lock(mu_);
        Chunk* c = chunks_[index];
        c->open = false;
        if (c->blocks.load(std::memory_order_relaxed) == 0) drop(index);
    }
    void dropBlock(std::uint16_t index) {
        std::lock_guard lock(mu_);
        Chunk* c = chunks_[index];
        if (c->blocks.fetch_sub(1, std::memory_order_relaxed) == 1 && !c->open) drop(index);
    }
    std::size_t held() {
        std::lock_guard lock(mu_);
        return held_;
    }
    std::size_t spare() {
        std::lock_guard lock(mu_);
        return spareBytes_;
    }
    std::size_t releaseSpares() {
        std::lock_guard lock(mu_);
        const std::size_t released = spareBytes_;
        for (Spare& sp : spares_)
            if (sp.base) freeSpare(sp);
        return released;
    }

private:
    static constexpr std::uint16_t kChunkCount = 0xFFFF;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    // Four full chunks: the records and parts of a program of 100,000 objects take three.
    static constexpr std::size_t kSpareBytes = std::size_t(256) << 20;
    static constexpr int kSpareCount = 8;
    struct Spare {
        char* base = nullptr;
        std::size_t size = 0;
        std::uint64_t age = 0; // the order in which the spares were kept
    };

    // A chunk's memory. A large one is laid on whole huge pages where the system offers them:
    // the walks of a loaded program step through tens of megabytes of records, and with small
    // pages nearly every step missed the address cache.
    static char* allocate(std::size_t* size) {
        if (*size < 2 * kHugePage) return static_cast<char*>(std::malloc(*size));
        *size = (*size + kHugePage - 1) & ~(kHugePage - 1);
        auto* base = static_cast<char*>(std::aligned_alloc(kHugePage, *size));
#ifdef MADV_HUGEPAGE
        if (base) madvise(base, *size, MADV_HUGEPAGE);
#endif
        return base;
    }

    void drop(std::uint16_t index) {
        Chunk* c = chunks_[index];
        held_ -= c->size;
        keepOrFree(c->base, c->size);
        delete c;
        chunks_[index] = nullptr;
        freeIndices_.push_back(index);
    }
    // Under the lock: the memory of a chunk no longer used becomes a spare, in an empty place,
    // the oldest spares freed as long as the spares would be more than kSpareBytes or no place is
    // empty. A chunk larger than kSpareBytes is freed at once.
    void keepOrFree(char* base, std::size_t size) {
        Q7N_POISON(base, size);
        if (size > kSpareBytes) {
            Q7N_UNPOISON(base, size);
            std::free(base);
            return;
        }
        for (;;) {
            Spare* empty = nullptr;
            Spare* oldest = nullptr;
            for (Spare& sp : spares_) {
                if (!sp.base)
                    empty = empty ? empty : &sp;
                else if (!oldest || sp.age < oldest->age)
                    oldest = &sp;
            }
            if (empty && spareBytes_ + size <= kSpareBytes) {
                *empty = Spare{base, size, ++spareAge_};
                spareBytes_ += size;
                return;
            }
            freeSpare(*oldest);
        }
    }
    void freeSpare(Spare& sp) {
        Q7N_UNPOISON(sp.base, sp.size);
        std::free(sp.base);
        spareBytes_ -= sp.size;
        sp = Spare{};
    }

    std::mutex mu_;
    Chunk* chunks_[kChunkCount] = {};
    std::uint16_t next_ = 1; // 0 is "no chunk"
    std::vector<std::uint16_t> freeIndices_;
    std::size_t held_ = 0;
    std::size_t spareBytes_ = 0;
    std::uint64_t spareAge_ = 0;
    Spare spares_[kSpareCount];
};

Chunks& chunks() {
    static Chunks* c = new Chunks; // never destroyed, like the table
    return *c;
}

thread_local q7n::HandleArena* tArena = nullptr;

// The block of an arena slot leaves its chunk (disposed of, emptied or moved out).
void releaseArenaBlock(Slot* s) {
    Q7N_POISON(s->block, std::size_t(s->capacity));
    chunks().dropBlock(s->arena);
    s->arena = 0;
}

} // namespace

namespace q7n {

// The arena's side of NewHandle.
struct ArenaAccess {
    // The handles and blocks an arena made are counted in the table and in their chunk together,
    // not one atomic step each: before the chunk is closed (its count decides when it is freed;
    // until then a block disposed of early only takes it below its true count) and when the arena
    // ends.
    static void countLive(HandleArena& a) {
        table().addLive(a.uncountedLive_);
        a.uncountedLive_ = 0;
    }
    static void countBlocks(HandleArena& a) {
        if (a.chunk_)
            static_cast<Chunk*>(a.chunk_)->blocks.fetch_add(a.uncountedBlocks_, std::memory_order_relaxed);
        a.uncountedBlocks_ = 0;
    }
    // A free slot, from the arena's batch of ids; null when the table is full.
    static Slot* takeSlot(HandleArena& a) {
        if (a.idNext_ == a.idCount_) {
            countLive(a);
            a.idCount_ = table().take(a.ids_, HandleArena::kIdBatch);
            a.idNext_ = 0;
            if (a.idCount_ == 0) return nullptr;
        }
        Slot* s = table().slotOf(a.ids_[a.idNext_++]);
        Table::markLiveUncounted(s);
        ++a.uncountedLive_;
        return s;
    }
    // A block carved for a slot of `size` bytes, or null when it is for the heap; `*chunk` its
    // chunk and `*cap` its capacity. The block's first `size` bytes are addressable, and zero
    // when `clear`.
    static char* carve(HandleArena& a, Size size, bool clear, Size* cap, std::uint16_t* chunk) {
        const std::size_t need = alignUp(std::max(std::size_t(size), a.roomForNext_));
        a.roomForNext_ = 0;
        if (need > a.chunkSize_ / 4) return nullptr;
        auto* c = static_cast<Chunk*>(a.chunk_);
        if (!c || c->used + need > c->size) {
            if (c) {
                countBlocks(a);
                chunks().close(a.chunkIndex_);
            }
            a.chunk_ = nullptr;
            a.chunkIndex_ = chunks().open(a.chunkSize_);
            if (!a.chunkIndex_) return nullptr;
            c = chunks().carving(a.chunkIndex_);
            a.chunk_ = c;
            a.fetchedTo_ = 0;
        }
        char* block = c->base + c->used;
        c->used += need;
        // The blocks of a reading are filled as soon as they are carved, in order: the memory
        // ahead is fetched early, so that the stores into it do not each wait for it to arrive.
        constexpr std::size_t kAhead = 4096;
        const std::size_t ahead = std::min(c->used + kAhead, c->size);
        for (std::size_t at = std::max(a.fetchedTo_, c->used) & ~std::size_t(63); at < ahead; at += 64)
            __builtin_prefetch(c->base + at, 1, 3);
        a.fetchedTo_ = std::max(a.fetchedTo_, ahead);
        ++a.uncountedBlocks_;
        Q7N_UNPOISON(block, std::size_t(size));
        if (clear) std::memset(block, 0, std::size_t(size));
        *chunk = a.chunkIndex_;
        *cap = Size(need);
        return block;
    }
};

HandleArena::HandleArena(std::size_t expectedBytes) : outer_(tArena) {
    // Room for the expected bytes and a quarter more (the blocks' alignment and the room asked
    // for them), in one chunk where that is not too large; later chunks are as large.
    chunkSize_ = std::clamp(alignUp(expectedBytes + expectedBytes / 4), kMinChunk, kMaxChunk);
    tArena = this;
}

HandleArena::~HandleArena() {
    ArenaAccess::countLive(*this);
    table().giveBack(ids_ + idNext_, idCount_ - idNext_);
    ArenaAccess::countBlocks(*this);
    if (chunk_) chunks().close(chunkIndex_);
    tArena = outer_;
}

std::size_t HandleArena::heldBytes() {
    return chunks().held();
}

std::size_t HandleArena::spareBytes() {
    return chunks().spare();
}

std::size_t HandleArena::releaseSpares() {
    return chunks().releaseSpares();
}

void HandleArena::roomForNext(std::size_t bytes) {
    if (tArena) tArena->roomForNext_ = bytes;
}

HandleArena::Use::Use(HandleArena& arena) : saved_(tArena) {
    tArena = &arena;
}

HandleArena::Use::~Use() {
    tArena = saved_;
}

} // namespace q7n

namespace {

Handle newHandle(Size byteCount, bool clear) {
    if (byteCount < 0) {
        tMemErr = paramErr;
        return nullptr;
    }
    Size cap = roundCapacity(byteCount);
    q7n::HandleArena* arena = tArena;
    Slot* s = arena ? q7n::ArenaAccess::takeSlot(*arena) : table().allocate();
    if (!s) {
        tMemErr = memFullErr;
        return nullptr;
    }
    char* block = nullptr;
    std::uint16_t chunk = 0;
    if (arena && cap > 0) block = q7n::ArenaAccess::carve(*arena, byteCount, clear, &cap, &chunk);
    if (!block && cap > 0) {
        block = static_cast<char*>(clear ? std::calloc(1, std::size_t(cap)) : std::malloc(std::size_t(cap)));
        if (!block) {
            table().release(s);
            tMemErr = memFullErr;
            return nullptr;
        }
    }
    s->block = block;
    s->size = byteCount;
    s->capacity = cap;
    s->arena = chunk;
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
    if (s->arena)
        releaseArenaBlock(s);
    else
        std::free(s->block);
    table().release(s);
    tMemErr = noErr;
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
        if (s->arena) {
            // The bytes past the size stay poisoned, as between arena blocks.
            Q7N_UNPOISON(s->block, std::size_t(newSize));
            Q7N_POISON(s->block + newSize, std::size_t(s->capacity - newSize));
        }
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
    // An arena block moves out to a heap block of its own.
    if (s->arena)
        releaseArenaBlock(s);
    else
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
    if (s->arena)
        releaseArenaBlock(s);
    else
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
