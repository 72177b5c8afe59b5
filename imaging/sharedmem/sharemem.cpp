// Shared-memory worlds and segment primitives on shm_open / mmap.
//
// Invariants, under the critical region: a record with a world has mapped = 1 exactly when mapAddr
// is a live mapping and the world's base address equals it; otherwise the base address is the
// not-mapped mark. lockCount > 0 only while locked = 1.
#include "imaging/sharedmem/sharemem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/atomic_file.h"

namespace {

// Recursive because the functions nest while holding it: lockRecord calls UnmapShareMemAll, which
// calls unmapSharedMemory, and each takes it again. A plain mutex would deadlock there.
std::recursive_mutex sShareMem_criticalRegion;
// A bare pointer has no destructor that runs at exit, so the exit handler that walks the list
// still finds it whole.
std::vector<std::unique_ptr<ShareMemRec>>* gRecords = nullptr; // created with the first world
// Holds the latest failure until ShareMem_ErrorClear; a later success does not reset it. Being
// atomic, it can be read and set without the critical region.
std::atomic<SInt32> sShareMem_Error{0};
std::mutex gPrefixLock;
// Until the application sets its installation's prefix at start-up, the names are this process's
// own: programs that never set one (test programs running side by side) never share a segment.
constexpr const char* kOwnPrefix = "/velkoraShareMem.p";
// The process id stands between the prefix and a dot, the form in which
// removeSegmentsOfEndedProcesses is asked to look for it. The record's number follows the dot.
std::string gPrefix = kOwnPrefix + std::to_string(getpid()) + ".";

unsigned long long pageSize() {
    static const unsigned long long size = static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    return size;
}

// Rounds up to whole pages, with one page as the least, since mmap refuses a length of 0. With
// pages of 4096, 0 and 4096 give 4096, and 4097 gives 8192. Mapping and unmapping must both go
// through this, or part of a segment would stay mapped.
unsigned long long wholePages(unsigned long long length) {
    unsigned long long p = pageSize();
    return std::max(p, (length + p - 1) / p * p);
}

void setError(SInt32 code) {
    sShareMem_Error.store(code);
}

void setBase(ShareMemRec& rec, Ptr base) {
    if (rec.pixMap) (**rec.pixMap).baseAddr = base;
}

// Creates the list on demand. The lookups test gRecords themselves instead, so that a mere search
// does not create it.
std::vector<std::unique_ptr<ShareMemRec>>& records() {
    if (!gRecords) gRecords = new std::vector<std::unique_ptr<ShareMemRec>>;
    return *gRecords;
}

// Takes no lock itself; the caller must hold the critical region. Records without a world are
// passed over, as they are waiting for reuse.
ShareMemRec* recordOfPixMap(PixMapHandle pm) {
    if (!pm || !gRecords) return nullptr;
    for (auto& r : *gRecords)
        if (r->world && r->pixMap == pm) return r.get();
    return nullptr;
}

// Maps the record's segment; false (with the not-mapped mark) when that fails.
bool mapRecord(ShareMemRec& rec) {
    void* p = mapSharedMemory(rec.name, rec.length);
    if (!p) {
        // mapped needs no reset here: lockRecord, the caller, comes this way only while it is 0.
        rec.mapAddr = nullptr;
        setBase(rec, kShareMemNotMapped);
        return false;
    }
    rec.mapAddr = static_cast<Ptr>(p);
    rec.mapped = 1;
    // A new mapping may land at another address than the last one, so the pixmap has to be pointed
    // at it each time.
    setBase(rec, rec.mapAddr);
    return true;
}

// Locks are counted, and the first one maps the world if needed. Nothing is returned: when mapping
// fails the count stays 0, and the base address keeps the not-mapped mark for the caller to see.
void lockRecord(ShareMemRec* rec) {
    if (!rec) return;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    if (rec->mapped) {
        rec->locked = 1;
    } else {
        // Gives back the mappings of the unlocked worlds before adding one. This record is not
        // mapped at this point, so the sweep leaves it alone.
        UnmapShareMemAll();
        if (mapRecord(*rec)) rec->locked = 1;
    }
    if (rec->locked) ++rec->lockCount;
}

void unlockRecord(ShareMemRec* rec) {
    if (!rec) return;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    // Inner unlocks only count down: after two locks the first unlock leaves the world mapped and
    // the second unmaps it. An unlock at count 0 also unmaps, as for a new world that is mapped
    // but was not locked.
    if (rec->lockCount > 1) {
        --rec->lockCount;
        return;
    }
    rec->lockCount = 0;
    // Only the address goes away. The pixels stay in the named segment, and the next lock maps
    // them again.
    unmapSharedMemory(rec);
    rec->locked = 0;
}

// A segment opened for row-by-row access: each row is mapped on its own and released at once.
class SegmentRows {
public:
    SegmentRows(const char* name, int flags) : fd_(shm_open(name, flags, 0666)) {}
    ~SegmentRows() {
        if (fd_ >= 0) close(fd_);
    }
    // Two copies would close the same descriptor twice, so copying is ruled out.
    SegmentRows(const SegmentRows&) = delete;
    SegmentRows& operator=(const SegmentRows&) = delete;
    bool ok() const { return fd_ >= 0; }

    // Runs use(address of offset) over a mapping of the page-aligned part holding [offset, offset + length).
    template <class Use> bool with(long long offset, unsigned long long length, int prot, Use use) {
        // mmap takes only page-aligned file offsets, so the mapping starts earlier and the
        // difference is added back. With pages of 4096, offset 5000 and length 200 give rest 904:
        // 1104 bytes are mapped from 4096 on.
        unsigned long long rest = static_cast<unsigned long long>(offset) % pageSize();
        unsigned long long span = length + rest;
        void* p = mmap(nullptr, span, prot, MAP_SHARED, fd_, off_t(offset - static_cast<long long>(rest)));
        if (p == MAP_FAILED) {
            setError(kShareMemMapFailed);
            return false;
        }
        // The address is good only during this call; the mapping is gone right after, so the
        // callback must not keep it.
        use(static_cast<UInt8*>(p) + rest);
        munmap(p, span);
        return true;
    }

private:
    int fd_;
};

// A null pointer counts as empty, which lets ShareMem_CopyBits test its two rectangles before it
// reads them.
bool emptyRect(const Rect* r) {
    return !r || r->bottom <= r->top || r->right <= r->left;
}

bool shareInside(const Rect& r, const Rect& b) {
    return r.top >= b.top && r.left >= b.left && r.bottom <= b.bottom && r.right <= b.right;
}

} // namespace

namespace q7n::sharemem {

// Affects only records made from now on. Those already in the list keep the name they were given,
// and ShareMem_CleanAll looks under the prefix then in force.
void setNamePrefix(std::string_view prefix) {
    std::lock_guard<std::mutex> g(gPrefixLock);
    gPrefix = std::string(prefix);
}

std::string namePrefix() {
    std::lock_guard<std::mutex> g(gPrefixLock);
    return gPrefix;
}

std::size_t removeSegmentsOfEndedProcesses(std::string_view prefix, char separator) {
    // Segment names begin with a slash, but their files in /dev/shm do not.
    if (!prefix.empty() && prefix.front() == '/') prefix.remove_prefix(1);
    return q7n::removeStaleTempFiles("/dev/shm", prefix, separator).size();
}

std::string installationNamePrefix() {
    std::string prefix = "/velkoraShareMem";
    const char* root = std::getenv("Q7N_ROOT");
    // Without a root, or with an empty one, the names carry no digest.
    if (root == nullptr || *root == 0) return prefix;
    std::error_code ec;
    // Different spellings of one directory, such as a path with a detour or a symbolic link, come
    // out the same and so give one digest. If this fails, the text is hashed as it was given.
    const std::string canonical = std::filesystem::weakly_canonical(root, ec).string();
    // FNV-1a: a short, stable digest; the names of one machine's few roots never meet.
    std::uint64_t digest = 14695981039346656037ull;
    for (const char c : ec ? std::string(root) : canonical) {
        // Through an unsigned byte: a negative char would otherwise be sign-extended and disturb
        // the upper bits of the digest.
        digest ^= std::uint8_t(c);
        digest *= 1099511628211ull;
    }
    // Two dots, 16 hex digits and the closing zero take 19 of the 24 bytes. The last dot keeps the
    // digest apart from the record number that follows.
    char tail[24];
    std::snprintf(tail, sizeof tail, ".%016llx.", static_cast<unsigned long long>(digest));
    return prefix + tail;
}

} // namespace q7n::sharemem

// ---- records ------------------------------------------------------------------------------------

ShareMemRec* FoundShareMemRec(GWorldPtr world) {
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    if (!gRecords) return nullptr;
    for (std::size_t i = 0; i < gRecords->size(); ++i) {
        ShareMemRec* r = (*gRecords)[i].get();
        // A null world matches the first free record; this is how GetNewShareMemRec finds one to
        // reuse.
        if (r->world == world) {
            r->index = SInt32(i);
            return r;
        }
    }
    return nullptr;
}

GWorldPtr FoundShareMemGWorld(PixMapHandle pixMap) {
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    ShareMemRec* r = recordOfPixMap(pixMap);
    return r ? r->world : nullptr;
}

// Reuses a free record, with its name, before it adds one, so the list grows no longer than the
// number of worlds needed at once. The record still counts as free on return: the caller must hold
// the critical region until it has set the world, or a second caller would be given the same one.
ShareMemRec* GetNewShareMemRec() {
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    if (ShareMemRec* free = FoundShareMemRec(nullptr)) return free;
    auto& list = records();
    if (list.empty()) {
        // Once a process: the segments of test and tool processes that were killed before they
        // could remove theirs go, and this process's go when it ends.
        q7n::sharemem::removeSegmentsOfEndedProcesses(kOwnPrefix, '.');
        // Static, so that the handler can read it without a capture; atexit takes a plain function
        // pointer, which a capturing lambda cannot become.
        static const pid_t owner = getpid();
        std::atexit([] {
            // A child forked without an exec inherits the list and this handler: the names are
            // its parent's, which still uses them.
            if (getpid() != owner) return;
            std::lock_guard<std::recursive_mutex> lock(sShareMem_criticalRegion);
            if (gRecords)
                for (auto& r : *gRecords) shm_unlink(r->name);
        });
    }
    auto rec = std::make_unique<ShareMemRec>();
    std::memset(rec.get(), 0, sizeof(ShareMemRec));
    // The number is the record's place in the list: the fourth record gets 3. Prefix and number
    // are fixed here for the life of the record.
    std::snprintf(rec->name, sizeof rec->name, "%s%d", q7n::sharemem::namePrefix().c_str(), int(list.size()));
    rec->index = SInt32(list.size());
    // The list owns records through pointers, so growing it moves the pointers and not the
    // records. Addresses handed out earlier stay valid.
    list.push_back(std::move(rec));
    return list.back().get();
}

int CountUsedShareMem() {
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    if (!gRecords) return 0;
    return int(
        std::count_if(gRecords->begin(), gRecords->end(), [](auto& r) { return r->world != nullptr; }));
}

void unmapSharedMemory(ShareMemRec* rec) {
    if (!rec || !rec->world || !rec->mapped) return;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    // Must span what was mapped, so the record's length has to be intact until now. The segment
    // itself and the lock fields are left alone.
    munmap(rec->mapAddr, wholePages(rec->length));
    rec->mapped = 0;
    rec->mapAddr = nullptr;
    setBase(*rec, kShareMemNotMapped);
}

Boolean UnmapShareMemAll() {
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    if (!gRecords) return false;
    bool any = false;
    for (auto& r : *gRecords) {
        if (!r->world) {
            // A free record needs no segment, so whatever is left under its name goes. If there is
            // none, the call merely fails.
            shm_unlink(r->name);
            continue;
        }
        // A locked world is spared because its holder may be using the pixel address. The result
        // tells whether at least one mapping was released.
        if (r->mapped && !r->locked) {
            unmapSharedMemory(r.get());
            any = true;
        }
    }
    return any;
}

// ---- worlds -------------------------------------------------------------------------------------

OSErr ShareMem_NewGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle cTable,
                         GDHandle device, GWorldFlags flags) {
    if (!world) return paramErr;
    *world = nullptr;
    // Held to the end, so that the record, which counts as free until its world is set, cannot be
    // handed out a second time.
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    ShareMemRec* rec;
    try {
        rec = GetNewShareMemRec();
    } catch (...) {
        // Turns an exception from growing the list into an error code, so that none leaves this
        // function.
        return memFullErr;
    }
    if (depth != 16 && depth != 32) return paramErr;
    // Equal edges are allowed: a world without area still gets one page from wholePages.
    if (!bounds || bounds->right < bounds->left || bounds->bottom < bounds->top) return paramErr;
    int bpp = depth / 8;
    SInt32 rowBytes = myRowBytes(bounds->right - bounds->left, bpp);
    UInt32 length = UInt32(rowBytes) * UInt32(bounds->bottom - bounds->top);
    if (createSharedMemory(rec->name, length) != 0) {
        // One more try after giving back the unlocked mappings and the segments of free records;
        // the mapping step below does the same.
        UnmapShareMemAll();
        if (createSharedMemory(rec->name, length) != 0) return memFullErr;
    }
    void* p = mapSharedMemory(rec->name, length);
    if (!p) {
        UnmapShareMemAll();
        p = mapSharedMemory(rec->name, length);
        if (!p) {
            shm_unlink(rec->name);
            return memFullErr;
        }
    }
    OSType format = depth == 16 ? k16BE555PixelFormat : k32ARGBPixelFormat;
    GWorldPtr w = nullptr;
    // The world is laid over the shared pages instead of pixels of its own. If that fails, the
    // mapping and the name must be undone here, because the record does not know of them yet.
    QDErr err = NewGWorldFromPtr(&w, format, bounds, cTable, device, flags, static_cast<Ptr>(p), rowBytes);
    if (err != noErr) {
        munmap(p, wholePages(length));
        shm_unlink(rec->name);
        return err;
    }
    // From here on the record counts as used.
    rec->world = w;
    rec->pixMap = GetGWorldPixMap(w);
    rec->mapAddr = static_cast<Ptr>(p);
    rec->length = length;
    rec->mapped = 1;
    // The new world is mapped but not locked, so the next sweep may take its mapping away. Callers
    // have to lock it before they rely on the pixel address.
    rec->locked = 0;
    rec->lockCount = 0;
    *world = w;
    return noErr;
}

void ShareMem_DisposeGWorld(GWorldPtr world) {
    if (!world) return;
    {
        std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
        if (ShareMemRec* rec = FoundShareMemRec(world)) {
            // Must come before the fields are cleared: unmapping returns early without a world and
            // needs the length.
            unmapSharedMemory(rec);
            rec->mapped = 0;
            rec->locked = 0;
            rec->lockCount = 0;
            shm_unlink(rec->name);
            // Puts the record up for reuse; its name stays with it.
            rec->world = nullptr;
            rec->pixMap = nullptr;
            rec->mapAddr = nullptr;
            rec->length = 0;
        }
    }
    // Reached for worlds without a record as well, which are simply disposed of.
    DisposeGWorld(world);
}

void ShareMem_Lock(GWorldPtr world) {
    if (!world) return;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    // A world without a record gives null, which lockRecord ignores; unlocking works the same way.
    lockRecord(FoundShareMemRec(world));
}

OSErr ShareMem_Unlock(GWorldPtr world) {
    if (!world) return noErr;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    unlockRecord(FoundShareMemRec(world));
    return noErr;
}

void ShareMem_LockPix(PixMapHandle pixMap) {
    if (!pixMap) return;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    lockRecord(recordOfPixMap(pixMap));
}

void ShareMem_UnlockPix(PixMapHandle pixMap) {
    if (!pixMap) return;
    std::lock_guard<std::recursive_mutex> g(sShareMem_criticalRegion);
    unlockRecord(recordOfPixMap(pixMap));
}

Boolean ShareMem_SwapCopyWorld(GWorldPtr a, GWorldPtr b, Boolean swap) {
    ShareMemRec* ra = a ? FoundShareMemRec(a) : nullptr;
    ShareMemRec* rb = b ? FoundShareMemRec(b) : nullptr;
    // Refuses unknown worlds, a world paired with itself, and segments of different length, since
    // the loop below applies the same offsets to both.
    if (!ra || !rb || ra == rb || ra->length != rb->length) return false;
    // The work goes through the segments in pieces, so neither world has to be mapped whole. Both
    // are left unmapped and need a lock before their pixels are reached again.
    unmapSharedMemory(ra);
    unmapSharedMemory(rb);
    SegmentRows sa(ra->name, O_RDWR), sb(rb->name, O_RDWR);
    if (!sa.ok() || !sb.ok()) {
        // The same code that mapSharedMemory reports for a failed open, where −1 & 0xFFFF gives
        // 0xFFFF.
        setError(kShareMemOpenFailed + 0xFFFF);
        return false;
    }
    // Whole pages keep each offset aligned for mmap, and ten of them bound the buffer. A segment
    // of 25 pages goes in steps of 10, 10 and 5.
    unsigned long long chunk = 10 * pageSize();
    std::vector<UInt8> buffer;
    try {
        buffer.resize(chunk);
    } catch (...) {
        return false;
    }
    unsigned long long total = wholePages(ra->length);
    for (unsigned long long off = 0; off < total; off += chunk) {
        unsigned long long n = std::min(chunk, total - off);
        sa.with(static_cast<long long>(off), n, PROT_READ | PROT_WRITE, [&](UInt8* pa) {
            sb.with(static_cast<long long>(off), n, PROT_READ | PROT_WRITE, [&](UInt8* pb) {
                if (swap) {
                    std::memcpy(buffer.data(), pa, n);
                    std::memcpy(pa, pb, n);
                    std::memcpy(pb, buffer.data(), n);
                } else {
                    // Without swap the data goes one way, from a to b.
                    std::memcpy(pb, pa, n);
                }
            });
        });
    }
    return true;
}

void ShareMem_CopyBits(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                       short mode, RgnHandle mask) {
    if (!src || !dst || emptyRect(srcRect) || emptyRect(dstRect)) {
        setError(kShareMemNoPixMap);
        return;
    }
    const BitMap* sb = reinterpret_cast<const BitMap*>(*src);
    const BitMap* db = reinterpret_cast<const BitMap*>(*dst);
    int w = srcRect->right - srcRect->left, h = srcRect->bottom - srcRect->top;
    // The direct path covers only an unscaled, unmasked srcCopy between two 16-bit pixmaps.
    // Everything else goes to QDCopyBits.
    bool plain = mode == srcCopy && !mask && w == dstRect->right - dstRect->left &&
                 h == dstRect->bottom - dstRect->top && GetPixDepth(src) == 16 && GetPixDepth(dst) == 16;
    if (!plain) {
        QDCopyBits(sb, db, srcRect, dstRect, mode, mask);
        return;
    }
    Rect rs = *srcRect, rd = *dstRect;
    // The row copy does no clipping, so rectangles that reach outside their pixmaps are cut to the
    // bounds and left to QDCopyBits. With no overlap on either side there is nothing to copy.
    if (!shareInside(rs, (**src).bounds) || !shareInside(rd, (**dst).bounds)) {
        if (!SectRect(&rs, &(**src).bounds, &rs) || !SectRect(&rd, &(**dst).bounds, &rd)) return;
        QDCopyBits(sb, db, &rs, &rd, mode, mask);
        return;
    }
    // Pixels are reached directly when mapped, otherwise row by row through the segment.
    auto rowOffset = [](PixMapHandle pm, int h0, int v) {
        // Byte distance from the first pixel, at 2 bytes each. With bounds starting at 0, 0 and
        // rowBytes 128, h = 10 in row 3 lies at 3 × 128 + 20 = 404. It serves both as an offset
        // from the base address and as one into the segment.
        const PixMap& p = **pm;
        return static_cast<long long>(v - p.bounds.top) * p.rowBytes +
               static_cast<long long>(h0 - p.bounds.left) * 2;
    };
    ShareMemRec* srec = (**src).baseAddr == kShareMemNotMapped ? recordOfPixMap(src) : nullptr;
    ShareMemRec* drec = (**dst).baseAddr == kShareMemNotMapped ? recordOfPixMap(dst) : nullptr;
    // The mark is not an address. Without a record there is no segment to read instead, so the
    // copy ends before anything follows it.
    if (((**src).baseAddr == kShareMemNotMapped && !srec) ||
        ((**dst).baseAddr == kShareMemNotMapped && !drec))
        return;
    std::unique_ptr<SegmentRows> ss, ds;
    // A null pointer here means that side is mapped and reached through its base address; the loop
    // chooses by that. The source is opened for reading only, which is enough for PROT_READ.
    if (srec) ss = std::make_unique<SegmentRows>(srec->name, O_RDONLY);
    if (drec) ds = std::make_unique<SegmentRows>(drec->name, O_RDWR);
    if ((ss && !ss->ok()) || (ds && !ds->ok())) {
        setError(kShareMemOpenFailed + 0xFFFF);
        return;
    }
    std::size_t bytes = std::size_t(w) * 2;
    for (int y = 0; y < h; ++y) {
        long long so = rowOffset(src, rs.left, rs.top + y), dof = rowOffset(dst, rd.left, rd.top + y);
        // Takes one source row, whichever way it was reached, and writes it the way the target
        // needs. Thus four combinations share one loop.
        auto toDst = [&](const UInt8* s) {
            if (ds)
                ds->with(dof, bytes, PROT_READ | PROT_WRITE, [&](UInt8* d) { std::memcpy(d, s, bytes); });
            else
                std::memmove(reinterpret_cast<UInt8*>((**dst).baseAddr) + dof, s, bytes);
        };
        if (ss)
            ss->with(so, bytes, PROT_READ, toDst);
        else
            toDst(reinterpret_cast<const UInt8*>((**src).baseAddr) + so);
    }
}

// Tries the numbers 0 to 9999 under the current prefix without looking at the records; a name that
// does not exist just fails. Only names are removed: on POSIX systems, existing mappings stay
// usable until they are unmapped.
void ShareMem_CleanAll() {
    std::string prefix = q7n::sharemem::namePrefix();
    char name[160];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof name, "%s%d", prefix.c_str(), i);
        shm_unlink(name);
    }
}

SInt32 ShareMem_Error() {
    return sShareMem_Error.load();
}

void ShareMem_ErrorClear() {
    sShareMem_Error.store(0);
}

// ---- segment primitives -------------------------------------------------------------------------

int createSharedMemory(const char* name, unsigned long long length) {
    // An old segment of this name is dropped first, so the new one starts with zeroed pages and
    // not with earlier contents.
    shm_unlink(name);
    int fd = shm_open(name, O_CREAT | O_RDWR, 0666);
    if (fd < 0) return -1;
    int result = ftruncate(fd, off_t(wholePages(length)));
    // The segment lives on under its name; the descriptor was needed only to set the size.
    close(fd);
    if (result != 0) {
        setError(kShareMemSizeFailed + (result & 0xFFFF));
        shm_unlink(name);
        return result;
    }
    return 0;
}

void* mapSharedMemory(const char* name, unsigned long length) {
    int fd = shm_open(name, O_RDWR, 0666);
    if (fd < 0) {
        setError(kShareMemOpenFailed + (fd & 0xFFFF));
        return nullptr;
    }
    // A world is mapped to be read or written whole, and every lock maps it afresh: its pages are
    // entered in one call instead of one fault per page on the first touch of each.
    void* p = mmap(nullptr, wholePages(length), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    // A mapping outlives its descriptor, so this can be closed whether or not mmap succeeded.
    close(fd);
    if (p == MAP_FAILED) {
        setError(kShareMemMapFailed);
        return nullptr;
    }
    return p;
}

void* mapSharedMemoryWithOffset(const char* name, unsigned long long length, long long offset,
                                unsigned long long* rest) {
    int fd = shm_open(name, O_RDWR, 0666);
    if (fd < 0) {
        setError(kShareMemOpenFailed + (fd & 0xFFFF));
        return nullptr;
    }
    unsigned long long r = static_cast<unsigned long long>(offset) % pageSize();
    void* p = mmap(nullptr, length + r, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   off_t(offset - static_cast<long long>(r)));
    close(fd);
    if (p == MAP_FAILED) {
        setError(kShareMemMapFailed);
        return nullptr;
    }
    // The address returned is the start of the page, not the byte at offset. The caller adds rest
    // to reach that byte, and needs length + rest to unmap.
    if (rest) *rest = r;
    return p;
}

void* malloc_SM(const char* name, unsigned long long length) {
    // A failed creation is tried once more before giving up.
    if (createSharedMemory(name, length) != 0 && createSharedMemory(name, length) != 0) return nullptr;
    return mapSharedMemory(name, static_cast<unsigned long>(length));
}

void free_SM(const char* name, void* address, unsigned long long length) {
    // The name is removed only once the unmapping succeeded. A null address leaves the segment in
    // place.
    if (address && munmap(address, wholePages(length)) == 0) shm_unlink(name);
}

// Works like createSharedMemory but leaves the shared error code alone, as do the other sharemem_
// functions below; failure shows only in the result.
int sharemem_create(const char* name, unsigned long long length) {
    shm_unlink(name);
    int fd = shm_open(name, O_CREAT | O_RDWR, 0666);
    if (fd < 0) return -1;
    int result = ftruncate(fd, off_t(wholePages(length)));
    close(fd);
    if (result != 0) shm_unlink(name);
    return result;
}

void* sharemem_map(const char* name, unsigned long long length) {
    int fd = shm_open(name, O_RDWR, 0666);
    if (fd < 0) return nullptr;
    // Without MAP_POPULATE, unlike mapSharedMemory: pages are entered when first touched.
    void* p = mmap(nullptr, wholePages(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : p;
}

// Takes the same length that was given to sharemem_map; both round it alike.
void sharemem_unmap(void* address, unsigned long long length) {
    if (address) munmap(address, wholePages(length));
}

void* sharemem_map_offset(const char* name, unsigned long long length, long long offset) {
    int fd = shm_open(name, O_RDWR, 0666);
    if (fd < 0) return nullptr;
    unsigned long long r = static_cast<unsigned long long>(offset) % pageSize();
    void* p = mmap(nullptr, length + r, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   off_t(offset - static_cast<long long>(r)));
    close(fd);
    // Points at the byte at offset itself, unlike mapSharedMemoryWithOffset, so the caller has no
    // remainder to add.
    return p == MAP_FAILED ? nullptr : static_cast<UInt8*>(p) + r;
}

// Finds the start of the page again from the offset, so length and offset must be those used for
// mapping. With pages of 4096, offset 5000 and length 200, it steps back 904 bytes and unmaps
// 1104.
void sharemem_unmap_offset(void* address, unsigned long long length, long long offset) {
    if (!address) return;
    unsigned long long r = static_cast<unsigned long long>(offset) % pageSize();
    munmap(static_cast<UInt8*>(address) - r, length + r);
}

int sharemem_unlink(const char* name) {
    return shm_unlink(name);
}
