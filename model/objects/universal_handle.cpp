// Universal handles: the attachment chain of an object, freeing and copying attachments with
// the blocks they own, stored sizes, and the small services built on attachments.
#include "model/objects/universal_handle.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"

using q7n::HandleToId;
using q7n::IdToHandle;
using namespace q7n::obj;
using namespace q7n::uni;

// Gives the byte size of a new attachment for the types that start at a fixed size. For a type not
// listed the answer is 0, which newUniversalHandleTypes takes as a refusal. Stamp information and
// package names are such types: their setters work out the size from the text and allocate the
// handle themselves.
long universalTypeSize(long type) {
    switch (type) {
    case ReplaceColorTypeUniversal:
        return 78;
    case kPicListTypeUniversal:
        return 52;
    case kGroupTypeUniversal:
        return 204;
    case SolPasteTypeUniversal:
        return 134;
    case ExtraPartTypeUniversal:
        return 108;
    case SymbolObjTypeUniversal:
        return 78;
    case SymbolEdiRefTypeUniversal:
        return 104;
    case kCellAid2TypeUniversal:
        return 84;
    case kHistDeChecksUniversal:
        return 92;
    default:
        return 0;
    }
}

namespace q7n::uni {

long sizeOf(UniObj** u) {
    return u ? GetHandleSize(reinterpret_cast<Handle>(u)) : 0;
}
// Bounds test behind the get and put helpers below. A null attachment has size 0, so a field of
// one byte or more fails the test and no null handle is dereferenced.
bool has(UniObj** u, std::size_t offset, std::size_t n) {
    return std::size_t(sizeOf(u)) >= offset + n;
}

// A field that does not lie wholly inside the handle reads as 0, the same value an empty reference
// has. Short attachments therefore look as if they had no block there. The memcpy works at any
// alignment of the offset.
UInt32 get32(UniObj** u, std::size_t offset) {
    UInt32 v = 0;
    if (has(u, offset, 4)) std::memcpy(&v, bytes(u) + offset, 4);
    return v;
}
// A write that would not fit is dropped without a report, so a caller that must know whether the
// value was stored has to check the size itself.
void put32(UniObj** u, std::size_t offset, UInt32 v) {
    if (has(u, offset, 4)) std::memcpy(bytes(u) + offset, &v, 4);
}
UInt16 get16(UniObj** u, std::size_t offset) {
    UInt16 v = 0;
    if (has(u, offset, 2)) std::memcpy(&v, bytes(u) + offset, 2);
    return v;
}
void put16(UniObj** u, std::size_t offset, UInt16 v) {
    if (has(u, offset, 2)) std::memcpy(bytes(u) + offset, &v, 2);
}
// Blocks are referred to by 32-bit ids stored in the attachment, not by pointers; the id is turned
// into a handle at each use.
Handle handleAt(UniObj** u, std::size_t offset) {
    return IdToHandle(get32(u, offset));
}
// Clears the reference after freeing the block, so a second call on the same field finds nothing
// to free.
void freeHandleAt(UniObj** u, std::size_t offset) {
    if (Handle h = handleAt(u, offset)) DisposeHandle(h);
    put32(u, offset, 0);
}

// Copies the bytes of one handle and nothing deeper. HandToHand replaces the handle in `copy` with
// the new one. Ids inside the bytes still name the source's blocks, so callers must clear or
// replace them before the copy can be disposed of as an owner.
Handle duplicate(Handle h) {
    if (!h) return nullptr;
    if (!memOverCheck(GetHandleSize(h))) return nullptr;
    Handle copy = h;
    return HandToHand(&copy) == noErr ? copy : nullptr;
}

long pictureListCount(UniObj** u) {
    // Only entries that lie inside the handle are counted, whatever the count word says.
    long count = long(SInt32(get32(u, kPicListCount)));
    // An entry counts as soon as its leading 4-byte reference fits. A handle of exactly
    // kPicListEntries + 4 bytes gives 0 / kPicListEntrySize + 1 = 1 entry, and one byte less gives
    // 0. A negative count word is clamped to 0.
    long room = sizeOf(u) < long(kPicListEntries + 4)
                    ? 0
                    : (sizeOf(u) - long(kPicListEntries) - 4) / long(kPicListEntrySize) + 1;
    return std::clamp<long>(count, 0, room);
}

// Unlike the picture list, an entry must fit completely to be counted. The caller passes the count
// word, and the result is a bound that loops over the entries can use without a further size
// check.
long packEntryCount(UniObj** u, long count) {
    long room =
        sizeOf(u) < long(kPackHeadSize) ? 0 : (sizeOf(u) - long(kPackHeadSize)) / long(kPackEntrySize);
    return std::clamp<long>(count, 0, room);
}

// ---- Position-adjustment lists (cell aid) -----------------------------------------------------

Handle adjustRecord(Handle list, int k) {
    // No check is made here: the list must have passed validAdjustList and k must lie in 0 to
    // kAdjustRecordCount - 1. The ids stand 4 bytes apart, so k = 2 reads 8 bytes after the first.
    UInt32 id;
    std::memcpy(&id, *list + kAdjustListRecords + 4 * k, 4);
    return IdToHandle(id);
}
void setAdjustRecord(Handle list, int k, Handle rec) {
    UInt32 id = HandleToId(rec);
    std::memcpy(*list + kAdjustListRecords + 4 * k, &id, 4);
}
Handle adjustData(Handle rec) {
    UInt32 id;
    std::memcpy(&id, *rec + kAdjustRecordData, 4);
    return IdToHandle(id);
}
// The word at this place is taken as a handle only if the handle table confirms the kind of block
// it names. With another kind the result is null, so disposeAdjustList will not free a block that
// merely happens to match the stored number.
Handle adjustWorkBuffer(Handle rec) {
    UInt32 id;
    std::memcpy(&id, *rec + kAdjustRecordFloat, 4);
    Handle work = IdToHandle(id);
    return work && q7n::HandleTable::instance().kindOf(work) == kAdjustWorkBufferKind ? work : nullptr;
}
void setAdjustData(Handle rec, Handle data) {
    UInt32 id = HandleToId(data);
    std::memcpy(*rec + kAdjustRecordData, &id, 4);
}
bool validAdjustList(Handle list) {
    return list && GetHandleSize(list) >= long(kAdjustListSize);
}
bool validAdjustRecord(Handle rec) {
    return rec && GetHandleSize(rec) >= long(kAdjustRecordSize);
}

// With a length word of 500 and a data block of 200 bytes the result is 200; with no block, or a
// length of 0 or less, it is 0. The record must have passed validAdjustRecord.
long adjustDataLength(Handle rec) {
    // The length word is believed only as far as the data block reaches.
    SInt32 len;
    std::memcpy(&len, *rec + kAdjustRecordDataLength, 4);
    Handle data = adjustData(rec);
    if (!data || len <= 0) return 0;
    return std::min<long>(len, GetHandleSize(data));
}

// Frees from the inside out, because the ids of the data and work buffer are found only in the
// record, and the ids of the records only in the list. A list or record that is too short to read
// is still freed itself, but its fields are not followed.
void disposeAdjustList(Handle list) {
    if (!list) return;
    if (validAdjustList(list)) {
        for (int k = 0; k < kAdjustRecordCount; ++k) {
            Handle rec = adjustRecord(list, k);
            if (!rec) continue;
            if (validAdjustRecord(rec)) {
                if (Handle data = adjustData(rec)) DisposeHandle(data);
                if (Handle work = adjustWorkBuffer(rec)) DisposeHandle(work);
            }
            DisposeHandle(rec);
        }
    }
    DisposeHandle(list);
}

// Returns a list that shares no record or data block with the source, or null if the source is
// invalid or memory runs out. Records that are missing or too short are left as empty places in
// the copy.
Handle copyAdjustList(Handle list) {
    if (!validAdjustList(list)) return nullptr;
    Handle copy = duplicate(list);
    if (!copy) return nullptr;
    // The duplicated list still names the source's records. They are cleared in a pass of their
    // own, before the first allocation that can fail, since disposeAdjustList(copy) would
    // otherwise free records belonging to the source.
    for (int k = 0; k < kAdjustRecordCount; ++k) setAdjustRecord(copy, k, nullptr);
    for (int k = 0; k < kAdjustRecordCount; ++k) {
        Handle rec = adjustRecord(list, k);
        if (!validAdjustRecord(rec)) continue;
        Handle recCopy = duplicate(rec);
        if (!recCopy) {
            disposeAdjustList(copy);
            return nullptr;
        }
        // The data reference is emptied before the record is hung into the copy. If duplicating
        // the data fails, disposing of the list then frees the new record but leaves the source's
        // data alone.
        setAdjustData(recCopy, nullptr);
        // The copy makes its own work buffer when it is first measured.
        std::memset(*recCopy + kAdjustRecordFloat, 0, 4);
        setAdjustRecord(copy, k, recCopy);
        if (Handle data = adjustData(rec)) {
            Handle dataCopy = duplicate(data);
            if (!dataCopy) {
                disposeAdjustList(copy);
                return nullptr;
            }
            setAdjustData(recCopy, dataCopy);
        }
    }
    return copy;
}

// Size of the list in its flattened form: the fixed part once, whichever records are present, plus
// the usable data length of the valid records. Two records with 100 and 40 bytes of data give
// kAdjustFlatFixed + 140.
long adjustListFlatSize(Handle list) {
    if (!validAdjustList(list)) return 0;
    long size = long(kAdjustFlatFixed);
    for (int k = 0; k < kAdjustRecordCount; ++k) {
        Handle rec = adjustRecord(list, k);
        if (validAdjustRecord(rec)) size += adjustDataLength(rec);
    }
    return size;
}

// ---- Histogram-difference blocks (type 10) ----------------------------------------------------

// The record the 17,672-byte block leads to, and the pixel data that record leads to.
static Handle histRecord(Handle block) {
    // Both sizes are checked before the caller gets to read a field, so a non-null result can be
    // used with histPixels directly. Null means there is no record to follow.
    if (!block || GetHandleSize(block) < long(kHistBlockSize)) return nullptr;
    UInt32 id;
    std::memcpy(&id, *block + kHistBlockRecord, 4);
    Handle rec = IdToHandle(id);
    return rec && GetHandleSize(rec) >= long(kHistRecordSize) ? rec : nullptr;
}
static Handle histPixels(Handle rec) {
    UInt32 id;
    std::memcpy(&id, *rec, 4);
    return IdToHandle(id);
}

// The pixels go first, then the record, then the block, as each level holds the only id used here
// to reach the next.
void disposeHistBlock(Handle block) {
    if (!block) return;
    if (Handle rec = histRecord(block)) {
        if (Handle pixels = histPixels(rec)) DisposeHandle(pixels);
        DisposeHandle(rec);
    }
    DisposeHandle(block);
}

// Copies up to three levels: block, record and pixels. The levels are linked after the allocations
// have succeeded, so the failure paths release the pieces one by one with plain DisposeHandle
// calls.
Handle copyHistBlock(Handle block) {
    Handle copy = duplicate(block);
    if (!copy) return nullptr;
    Handle rec = histRecord(block);
    if (!rec) return copy;
    std::memset(*copy + kHistBlockRecord, 0, 4);
    Handle recCopy = duplicate(rec);
    if (!recCopy) {
        DisposeHandle(copy);
        return nullptr;
    }
    std::memset(*recCopy, 0, 4);
    if (Handle pixels = histPixels(rec)) {
        Handle pixCopy = duplicate(pixels);
        if (!pixCopy) {
            DisposeHandle(recCopy);
            DisposeHandle(copy);
            return nullptr;
        }
        UInt32 id = HandleToId(pixCopy);
        std::memcpy(*recCopy, &id, 4);
    }
    UInt32 id = HandleToId(recCopy);
    std::memcpy(*copy + kHistBlockRecord, &id, 4);
    return copy;
}

// A new zero-filled block of the data length (+80) holding the source block's bytes.
static bool copyDataBlock(UniObj** from, UniObj** to) {
    // Cleared before anything can fail, so that disposing of a half-made copy does not free the
    // source's block. A source without a block is a success and leaves the reference empty.
    put32(to, kDataBlock, 0);
    Handle src = handleAt(from, kDataBlock);
    if (!src) return true;
    // The length word decides the size of the new block, not the size of the old one. A length of
    // 100 over a source block of 60 bytes gives 60 copied bytes and 40 zeros; a length of 40
    // copies just the first 40. A negative length counts as 0.
    long len = std::max<long>(0, SInt32(get32(from, kDataLength)));
    if (!memOverCheck(len)) return false;
    Handle block = NewHandleClear(len);
    if (!block) return false;
    std::memcpy(*block, *src, std::size_t(std::min(len, GetHandleSize(src))));
    put32(to, kDataBlock, HandleToId(block));
    return true;
}

// Copies the blocks an attachment owns into its fresh copy (whose references still name the
// source's blocks). False when a duplication failed; the copy then owns what was made so far.
static bool duplicateOwned(UniObj** from, UniObj** to) {
    // The cases that duplicate blocks follow one order: first empty the references in the copy,
    // then duplicate block by block and store the new ids. Keep this order when adding a type,
    // because duplicateAttachment disposes of the copy after a failure and would free source
    // blocks still named in it.
    switch ((**from).type) {
    case kPicListTypeUniversal:
        if ((**from).version == 2) {
            put32(to, kDataSecond, 0);
            if (!copyDataBlock(from, to)) return false;
            if (Handle second = handleAt(from, kDataSecond)) {
                Handle c = duplicate(second);
                if (!c) return false;
                put32(to, kDataSecond, HandleToId(c));
            }
        } else if ((**from).version == 1) {
            long n = pictureListCount(from);
            // The references are emptied in a separate loop. If they were replaced one at a time,
            // a failure at picture 3 would leave the later entries naming the source's pictures,
            // and the cleanup would free those.
            for (long i = 0; i < n; ++i) put32(to, kPicListEntries + kPicListEntrySize * i, 0);
            for (long i = 0; i < n; ++i) {
                std::size_t at = kPicListEntries + kPicListEntrySize * std::size_t(i);
                if (Handle pic = handleAt(from, at)) {
                    Handle c = duplicate(pic);
                    if (!c) return false;
                    put32(to, at, HandleToId(c));
                }
            }
        }
        return true;
    case ExtraPartTypeUniversal:
        // The extra part learns its worlds again.
        for (std::size_t at :
             {kExtraRun32, kExtraRun44, kExtraWorld1, kExtraWorld2, kExtraWorld3, kExtraName})
            put32(to, at, 0);
        return true;
    case SymbolObjTypeUniversal: {
        long n = packEntryCount(from, SInt32(get32(from, kPackCount)));
        for (long i = 0; i < n; ++i) {
            std::size_t e = kPackHeadSize + kPackEntrySize * std::size_t(i);
            put32(to, e + kPackNgFrameFlags, 0);
            put16(to, e + kPackNgFrameWidth, 0);
            put16(to, e + kPackNgFrameHeight, 0);
            put32(to, e + kPackInstance, 0);
            OBJ** child = fromId<OBJ>(get32(from, e + kPackInstance));
            if (child) {
                // Instances are not copied; the copy remembers how the child looked.
                const Rect& r = (**child).rect;
                // Width and height come from the child's rectangle: left 10 and right 50 store a
                // width of 40. The placed centre is reset just for entries that had a live child;
                // the others keep the value copied from the source.
                put32(to, e + kPackNgFrameFlags, (**child).flags);
                put16(to, e + kPackNgFrameWidth, UInt16(r.right - r.left));
                put16(to, e + kPackNgFrameHeight, UInt16(r.bottom - r.top));
                put32(to, e + kPackPlacedCenter, 0);
            }
        }
        return true;
    }
    case kCellAid2TypeUniversal: {
        put32(to, kCellAidList, 0);
        Handle list = handleAt(from, kCellAidList);
        if (!list) return true;
        Handle c = copyAdjustList(list);
        if (!c) return false;
        put32(to, kCellAidList, HandleToId(c));
        return true;
    }
    case kHistDeChecksUniversal: {
        put32(to, kDataSecond, 0);
        if (!copyDataBlock(from, to)) return false;
        if (Handle block = handleAt(from, kDataSecond)) {
            Handle c = copyHistBlock(block);
            if (!c) return false;
            put32(to, kDataSecond, HandleToId(c));
        }
        return true;
    }
    default:
        return true;
    }
}

// Makes a copy that belongs to no object yet; the caller either attaches it or disposes of it.
// Null means memory ran out, and whatever had been duplicated by then has been released.
UniObj** duplicateAttachment(UniObj** from) {
    Handle copy = duplicate(reinterpret_cast<Handle>(from));
    if (!copy) return nullptr;
    auto** to = reinterpret_cast<UniObj**>(copy);
    (**to).next = 0;
    if (!duplicateOwned(from, to)) {
        DisposeUniversalHandle(to);
        return nullptr;
    }
    return to;
}

} // namespace q7n::uni

// ---- List operations --------------------------------------------------------------------------

UniObj** getUniversalHandle(OBJ** obj, long type) {
    // The first match is the answer. addUniversalHandleTypes removes an earlier attachment of the
    // same type before appending, which keeps a type from occurring twice in the chain.
    if (!obj) return nullptr;
    for (UniObj** u = fromId<UniObj>((**obj).universal); u; u = fromId<UniObj>((**u).next))
        if ((**u).type == type) return u;
    return nullptr;
}

// The object owns the result, and an earlier attachment of the type is freed in the process. Apart
// from the type and the link, the new record is zero-filled, so its version is 0 until the caller
// sets it.
UniObj** newUniversalHandleTypes(OBJ** obj, long type) {
    long size = universalTypeSize(type);
    if (!obj || size == 0) return nullptr;
    auto** u = reinterpret_cast<UniObj**>(newHandleClear(size));
    if (!u) return nullptr;
    (**u).type = SInt32(type);
    addUniversalHandleTypes(obj, u);
    return u;
}

// Unlinks without freeing: ownership passes to the caller, who gets the attachment with an empty
// link. `before` stays null while the head is examined, and in that case the object's own
// reference is moved on instead of a predecessor's.
UniObj** detachUniversalType(OBJ** obj, long type) {
    if (!obj) return nullptr;
    UniObj** before = nullptr;
    for (UniObj** u = fromId<UniObj>((**obj).universal); u; u = fromId<UniObj>((**u).next)) {
        if ((**u).type == type) {
            if (before)
                (**before).next = (**u).next;
            else
                (**obj).universal = (**u).next;
            (**u).next = 0;
            return u;
        }
        before = u;
    }
    return nullptr;
}

void disposeUniversalType(OBJ** obj, long type) {
    if (UniObj** u = detachUniversalType(obj, type)) DisposeUniversalHandle(u);
}

// Takes over the attachment and appends it at the end of the chain, so attachments added one after
// another keep their order. A null argument or a handle shorter than the header changes nothing,
// and the attachment then stays with the caller.
void addUniversalHandleTypes(OBJ** obj, UniObj** attachment) {
    if (!obj || !attachment || sizeOf(attachment) < long(kUniHeaderSize)) return;
    SInt32 type = (**attachment).type;
    // An attachment that is already in this chain is only unlinked and then moves to the end.
    // Disposing of it here would free the very handle that is about to be linked.
    if (getUniversalHandle(obj, type) == attachment)
        detachUniversalType(obj, type);
    else
        disposeUniversalType(obj, type);
    (**attachment).next = 0;
    std::memset((**attachment).reserved, 0, sizeof((**attachment).reserved));
    // References that a plain handle copy shares with its source are dropped, never freed.
    if (type == ExtraPartTypeUniversal) put32(attachment, kExtraName, 0);
    // The child references are emptied, so the attachment enters the chain without live instances.
    if (type == SymbolObjTypeUniversal) {
        long n = packEntryCount(attachment, SInt32(get32(attachment, kPackCount)));
        for (long i = 0; i < n; ++i)
            put32(attachment, kPackHeadSize + kPackEntrySize * std::size_t(i) + kPackInstance, 0);
    }
    UniObj** last = nullptr;
    for (UniObj** u = fromId<UniObj>((**obj).universal); u; u = fromId<UniObj>((**u).next)) last = u;
    if (last)
        (**last).next = HandleToId(reinterpret_cast<Handle>(attachment));
    else
        (**obj).universal = HandleToId(reinterpret_cast<Handle>(attachment));
}

// Frees the attachment and the blocks it owns but does not touch the chain. One that is still
// linked must be detached first, as disposeUniversalType does, or the object would keep the id of
// a freed handle.
void DisposeUniversalHandle(UniObj** attachment) {
    if (!attachment) return;
    // A handle shorter than the header has no readable type or version, so it is freed without
    // looking for owned blocks.
    if (sizeOf(attachment) >= long(kUniHeaderSize)) {
        switch ((**attachment).type) {
        case kPicListTypeUniversal:
            if ((**attachment).version == 2) {
                freeHandleAt(attachment, kDataBlock);
                put32(attachment, kDataLength, 0);
                freeHandleAt(attachment, kDataSecond);
            } else if ((**attachment).version == 1) {
                long n = pictureListCount(attachment);
                for (long i = 0; i < n; ++i)
                    freeHandleAt(attachment, kPicListEntries + kPicListEntrySize * std::size_t(i));
            }
            break;
        case ExtraPartTypeUniversal:
            q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().disposeExtraPartWorlds(attachment);
            for (std::size_t at : {kExtraWorld1, kExtraWorld2, kExtraWorld3}) put32(attachment, at, 0);
            freeHandleAt(attachment, kExtraName);
            break;
        case SymbolObjTypeUniversal: {
            long n = packEntryCount(attachment, SInt32(get32(attachment, kPackCount)));
            for (long i = 0; i < n; ++i) {
                std::size_t e = kPackHeadSize + kPackEntrySize * std::size_t(i);
                put32(attachment, e + kPackPlacedCenter, 0);
                OBJ** child = fromId<OBJ>(get32(attachment, e + kPackInstance));
                // The entry forgets the child before the child is erased, so during EraseObj the
                // entry no longer refers to an object that is going away.
                put32(attachment, e + kPackInstance, 0);
                if (child) EraseObj(child);
            }
            break;
        }
        case kCellAid2TypeUniversal:
            disposeAdjustList(handleAt(attachment, kCellAidList));
            put32(attachment, kCellAidList, 0);
            break;
        case kHistDeChecksUniversal:
            freeHandleAt(attachment, kDataBlock);
            disposeHistBlock(handleAt(attachment, kDataSecond));
            put32(attachment, kDataSecond, 0);
            break;
        default:
            break;
        }
    }
    DisposeHandle(reinterpret_cast<Handle>(attachment));
}

// The duplicate is made before the target is touched: when memory is short, the target keeps the
// attachment of this type it already had. Without a source attachment nothing happens, and the
// target's own one is not removed.
void copyUniversalHandleType(OBJ** from, OBJ** to, long type) {
    // The copy owns copies of the blocks it refers to: two attachments never share a block,
    // so freeing one cannot leave the other pointing at freed memory.
    UniObj** src = getUniversalHandle(from, type);
    if (!src || !to) return;
    if (UniObj** copy = duplicateAttachment(src)) addUniversalHandleTypes(to, copy);
}

short copyUniversalHandle(OBJ** from, OBJ** to) {
    // Copying an object onto itself must stop here, since the next step empties the target's chain
    // and would destroy the source.
    if (!from || !to || from == to) return 0;
    disposeUniversalHandle(to);
    for (UniObj** u = fromId<UniObj>((**from).universal); u; u = fromId<UniObj>((**u).next)) {
        UniObj** copy = duplicateAttachment(u);
        // After a failure the target holds the attachments copied so far, and its former ones are
        // already gone.
        if (!copy) return -2;
        addUniversalHandleTypes(to, copy);
    }
    return 0;
}

// Counts the record plus the extra blocks considered below, without the record length word, which
// getObjUniversalHandleSize adds. A handle shorter than the header counts with its plain size.
long getUniversalHandleSize(UniObj** attachment) {
    if (!attachment) return 0;
    long size = sizeOf(attachment);
    if (size < long(kUniHeaderSize)) return size;
    switch ((**attachment).type) {
    case kPicListTypeUniversal:
        if ((**attachment).version == 1) {
            long n = pictureListCount(attachment);
            for (long i = 0; i < n; ++i)
                size +=
                    getHandleSize(handleAt(attachment, kPicListEntries + kPicListEntrySize * std::size_t(i)));
            break;
        }
        if ((**attachment).version != 2) break;
        [[fallthrough]];
    case kHistDeChecksUniversal:
        // Version 2 picture lists arrive here by the fallthrough. The length word is added, not
        // the size of the block, and only if there is a block; the second block of these types is
        // not part of the sum.
        if (handleAt(attachment, kDataBlock))
            size += std::max<long>(0, SInt32(get32(attachment, kDataLength)));
        break;
    case ExtraPartTypeUniversal:
        size +=
            long(q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().extraPartSaveSize(attachment)) + 4;
        break;
    case kCellAid2TypeUniversal:
        size += adjustListFlatSize(handleAt(attachment, kCellAidList));
        break;
    default:
        break;
    }
    return size;
}

// The 4 bytes per attachment are its record length word. Two plain attachments of 78 and 104 bytes
// give 82 + 108 = 190. The total length, version word and end mark of the whole block are not
// included.
long getObjUniversalHandleSize(OBJ** obj) {
    long total = 0;
    if (!obj) return 0;
    for (UniObj** u = fromId<UniObj>((**obj).universal); u; u = fromId<UniObj>((**u).next))
        total += getUniversalHandleSize(u) + 4;
    return total;
}

// Drops the live children and worlds while the attachments themselves stay in the chain. In
// contrast to DisposeUniversalHandle, the extra part keeps its name and the pack entries keep
// their placed centres.
void updateUniversalHandle(OBJ** obj) {
    if (!obj) return;
    for (UniObj** u = fromId<UniObj>((**obj).universal); u; u = fromId<UniObj>((**u).next)) {
        if ((**u).type == SymbolObjTypeUniversal) {
            long n = packEntryCount(u, SInt32(get32(u, kPackCount)));
            for (long i = 0; i < n; ++i) {
                std::size_t e = kPackHeadSize + kPackEntrySize * std::size_t(i);
                OBJ** child = fromId<OBJ>(get32(u, e + kPackInstance));
                put32(u, e + kPackInstance, 0);
                if (child) EraseObj(child);
            }
        } else if ((**u).type == ExtraPartTypeUniversal) {
            q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().disposeExtraPartWorlds(u);
            for (std::size_t at : {kExtraWorld1, kExtraWorld2, kExtraWorld3}) put32(u, at, 0);
        }
    }
}

// ---- Byte-string payloads ---------------------------------------------------------------------

bool setUniversalPayload(OBJ** obj, long type, std::span<const std::uint8_t> payload) {
    // The new attachment is complete before the old one is replaced, so a failed allocation
    // returns false and leaves the earlier payload in place. An empty payload is stored as a bare
    // header.
    if (!obj || !*obj) return false;
    auto** u = reinterpret_cast<UniObj**>(newHandleClear(long(kUniHeaderSize + payload.size())));
    if (!u) return false;
    (**u).type = SInt32(type);
    (**u).version = 0;
    if (!payload.empty()) std::memcpy(bytes(u) + kUniHeaderSize, payload.data(), payload.size());
    // Adding replaces (and frees) the object's earlier attachment of the type.
    addUniversalHandleTypes(obj, u);
    return true;
}

// No value means that the object has no attachment of the type; an empty vector means that it has
// one without payload bytes. The bytes are copied out, so the result outlives the attachment.
std::optional<std::vector<std::uint8_t>> getUniversalPayload(OBJ** obj, long type) {
    UniObj** u = getUniversalHandle(obj, type);
    if (!u) return std::nullopt;
    const long size = sizeOf(u);
    if (size <= long(kUniHeaderSize)) return std::vector<std::uint8_t>{};
    const auto* from = reinterpret_cast<const std::uint8_t*>(bytes(u)) + kUniHeaderSize;
    return std::vector<std::uint8_t>(from, from + (size - long(kUniHeaderSize)));
}

// ---- Stamp information text and package name ------------------------------------------------

namespace {

// Length of the zero-terminated text at +32, bounded by the handle; the terminator's index
// when found, the handle's end otherwise.
std::size_t textEnd(UniObj** u) {
    long size = sizeOf(u);
    const char* b = reinterpret_cast<const char*>(bytes(u));
    std::size_t i = kText;
    while (long(i) < size && b[i] != 0) ++i;
    return i;
}

// Cuts the text to outSize - 1 bytes and adds the zero itself, so the output is terminated even if
// the stored text is not. Since textEnd starts counting at kText, the subtraction cannot go below
// 0.
void copyText(UniObj** u, char* out, std::size_t outSize) {
    if (!out || outSize == 0) return;
    std::size_t end = textEnd(u);
    std::size_t n = std::min(end - kText, outSize - 1);
    std::memcpy(out, bytes(u) + kText, n);
    out[n] = 0;
}

// The counter stops at SHRT_MAX, because a further increment would not fit a short.
void countChange() {
    if (upeddata < SHRT_MAX) ++upeddata;
}

} // namespace

// Replaces the text but keeps the bytes that follow the old terminator. No terminator is added, so
// `length` has to include one: without it, a kept tail would read as a continuation of the text.
void setStampInfoUniversal(OBJ** obj, unsigned, unsigned length, const void* text) {
    if (!obj || (!text && length > 0)) return;
    UniObj** old = getUniversalHandle(obj, kStampInfoTypeUniversal);
    std::size_t tailAt = 0, tailLen = 0;
    if (old) {
        // If the old text ends at index 36 in a handle of 50 bytes, the tail starts at 37 and has
        // 13 bytes. With no terminator textEnd gives 50, and the minimum holds the start at 50, so
        // the tail is empty instead of having a negative length.
        std::size_t end = textEnd(old);
        tailAt = std::min<std::size_t>(end + 1, std::size_t(sizeOf(old)));
        tailLen = std::size_t(sizeOf(old)) - tailAt;
    }
    auto** u = reinterpret_cast<UniObj**>(newHandleClear(long(kUniHeaderSize + length + tailLen)));
    if (!u) return;
    if (old) std::memcpy(*u, *old, kUniHeaderSize);
    (**u).type = kStampInfoTypeUniversal;
    if (length) std::memcpy(bytes(u) + kText, text, length);
    if (tailLen) std::memcpy(bytes(u) + kText + length, bytes(old) + tailAt, tailLen);
    // The old attachment is freed inside this call, so its header and tail must have been copied
    // before. The link that came along with the header is reset there too.
    addUniversalHandleTypes(obj, u);
}

Boolean getStampInfoUniversal(OBJ** obj, unsigned, char* out, std::size_t outSize) {
    UniObj** u = getUniversalHandle(obj, kStampInfoTypeUniversal);
    if (!u) return false;
    copyText(u, out, outSize);
    return true;
}

// A null or empty name removes the attachment, so an object without a package name carries none.
void setPackageNameToObject(OBJ** obj, const char* name) {
    if (!obj) return;
    if (!name || !*name) {
        disposeUniversalType(obj, kPackageNameTypeUniversal);
        return;
    }
    std::size_t len = std::strlen(name);
    // 33 is the 32 bytes before the text plus one for the terminator, which the zero-filled
    // allocation supplies.
    auto** u = reinterpret_cast<UniObj**>(newHandleClear(long(len + 33)));
    if (!u) return;
    (**u).type = kPackageNameTypeUniversal;
    std::memcpy(bytes(u) + kText, name, len);
    addUniversalHandleTypes(obj, u);
}

Boolean getPackageNameFromObject(OBJ** obj, char* out, std::size_t outSize) {
    if (out && outSize) out[0] = 0;
    UniObj** u = getUniversalHandle(obj, kPackageNameTypeUniversal);
    if (!u) return false;
    // Too short for one character and its terminator: the attachment exists, so the result is
    // true, and the output stays the empty string set at the start.
    if (sizeOf(u) < long(kUniHeaderSize + 2)) return true;
    copyText(u, out, outSize);
    return true;
}

// ---- Barcodes and separated inspection -------------------------------------------------------

int isBarcodeType(int kind) {
    return (kind == kKindBCQR || kind == kKindBCDM || kind == kKindBC128 || kind == kKindBC39L) ? 1 : 0;
}

Boolean isBarcodeObject(OBJ** obj) {
    return obj && isBarcodeType((**obj).kind);
}

// With the preference bit off, the machine numbers are ignored and each object is a target. With
// it on and this machine set to 2, objects numbered 0 or 2 are targets and those numbered 1 or 3
// are not; 0 stands for unset.
Boolean isTargetObjectOfSeparatedInspection(OBJ** obj) {
    if (!obj) return false;
    if (!(q7n::prefs::read<UInt8>(kPrefSeparatedFlags) & 0x2)) return true;
    UInt8 number = (**obj).machineNo;
    return number == 0 || number == q7n::prefs::read<UInt8>(kPrefMachineNumber);
}

// Returns the first object in list order that still has to be inspected by this machine, or null
// if there is none. Hidden and skipped objects do not count.
OBJ** HasNoFinishObj() {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        if ((**o).blockFlags & kObjBlockSkipped) continue;
        // An inspected object is passed over unless it is flagged for another inspection; that
        // flag makes it unfinished whatever `inspected` says.
        if (!((**o).flags & kObjFlagInspectAgain) && (**o).inspected != 0) continue;
        if (isTargetObjectOfSeparatedInspection(o)) return o;
    }
    return nullptr;
}

namespace {

bool takesMachineNumber(OBJ** o) {
    return !isMarker(o) && (**o).kind != kKindKADO;
}

void setNumber(OBJ** o, int number) {
    if (!takesMachineNumber(o)) return;
    // The comparison uses the value as it will be stored, cut to 8 bits, so setting the number an
    // object already has does not raise the change count.
    if ((**o).machineNo != UInt8(number)) {
        (**o).machineNo = UInt8(number);
        countChange();
    }
}

} // namespace

// Reaches the objects whose two move coordinates both match exactly. The map is redrawn once after
// the walk, also when no number changed.
void setMachineNumberAt(long x, long y, int number) {
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).moveX == x && (**o).moveY == y) setNumber(o, number);
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().redrawCellMap();
}

// Two walks are needed because an object of a block can stand in the list before the active object
// that brings the block in. Block number 0 means no block and is kept out of the set; otherwise
// one active object without a block would pull in all others without one.
void setMachineNumberOfActiveCell(int number) {
    std::set<SInt16> activeBlocks;
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if (((**o).flags & kObjFlagActiveCell) && (**o).blockNo != 0) activeBlocks.insert((**o).blockNo);
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if (((**o).flags & kObjFlagActiveCell) || ((**o).blockNo != 0 && activeBlocks.count((**o).blockNo)))
            setNumber(o, number);
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().redrawCellMap();
}

void setMachineNumberInBlock(int block, int number) {
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).blockNo == block) setNumber(o, number);
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().redrawCellMap();
}

// The first object found answers for the whole block. A result of 0 can mean an unset number or a
// block without objects.
int getMachineNumberInBlock(int block) {
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).blockNo == block) return (**o).machineNo;
    return 0;
}

// Returns 1 when a number was chosen and applied, even if it equals the old one, and 0 for a null
// object, a marker or a menu closed without a choice.
int selectMachineNumber(int mode, OBJ** obj) {
    if (!obj || isMarker(obj)) return 0;
    // The localised text of this key; the key itself reads as English.
    const std::string items = "Unset;AOI #1;AOI #2;AOI #3";
    // Menu items count from 1 and machine numbers from 0, hence the + 1 here and the - 1 below.
    // Number 2 preselects item 3, "AOI #2", and choosing that item gives 2 again.
    int item = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().popUpMachineNumber(
        items, (**obj).machineNo + 1);
    if (item < 1 || item > 4) return 0;
    if (mode == 1)
        setMachineNumberOfActiveCell(item - 1);
    else
        setMachineNumberAt((**obj).moveX, (**obj).moveY, item - 1);
    return 1;
}
