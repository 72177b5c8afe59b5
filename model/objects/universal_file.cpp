// Writing and reading an object's attachments in program files, the cell-aid flattening, and
// the version check after loading.
#include "model/objects/universal_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/objects/group_names.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_impl.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/byte_order.h"
#include "platform/ui/alerts.h"

using q7n::HandleToId;
using q7n::IdToHandle;
using namespace q7n::uni;
using namespace q7n::obj;
using q7n::model::ByteSink;
using q7n::model::ByteSource;

namespace q7n::model {

// All or nothing: with a limit of 10 and 8 bytes stored, a write of 3 is refused and the 8 bytes
// stay unchanged.
bool MemorySink::write(const void* data, std::size_t n) {
    if (bytes_.size() + n > failAfter_) return false;
    auto* b = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), b, b + n);
    return true;
}

bool MemorySource::read(void* out, std::size_t n) {
    // pos_ never exceeds the data size, so this subtraction cannot wrap, whereas pos_ + n could
    // for a huge n.
    if (n > data_.size() - pos_) return false;
    if (n) std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool MemorySource::unread(std::size_t n) {
    if (n > pos_) return false;
    pos_ -= n;
    return true;
}

} // namespace q7n::model

namespace {

// ---- Writing -----------------------------------------------------------------------------------

class Writer {
public:
    Writer(ByteSink& out, OBJ** obj) : out_(out), obj_(obj) {}

    // Length and count words go out big-endian on any host, matching Reader::u32.
    bool u32(std::uint32_t v, const char* step) {
        std::uint8_t b[4];
        q7n::putBE32(b, v);
        return raw(b, 4, step);
    }
    // Logs the failure here, so callers only pass the false result up. `step` names the place in
    // the log line.
    bool raw(const void* p, std::size_t n, const char* step) {
        if (out_.write(p, n)) return true;
        fail(step, n);
        return false;
    }
    void fail(const char* step, std::size_t n) {
        char line[256];
        std::snprintf(line, sizeof line, "doSave write err:%d [--,--][%s z:%d type:%d len:%ld size:%ld]", -1,
                      step, (**obj_).stampNo, (**obj_).kind, long(n), long(GetHandleSize(asHandle(obj_))));
        q7n::model::storeDebugLine(line);
    }

private:
    ByteSink& out_;
    OBJ** obj_;
};

// Works on a copy, so the converters can reverse its bytes while the live attachment stays in host
// order and usable.
std::vector<UInt8> recordBytes(UniObj** u) {
    const UInt8* b = bytes(u);
    std::vector<UInt8> rec(b, b + sizeOf(u));
    // The next link is a handle id of this process; the reader relinks the chain itself, and a
    // stored id would make two saves of one program differ.
    if (rec.size() >= kUniHeaderSize) std::memset(rec.data() + offsetof(UniObj, next), 0, sizeof(UInt32));
    return rec;
}

// The length word does not count itself: an 84-byte record takes 88 bytes in the file.
bool writeRecord(Writer& w, const std::vector<UInt8>& rec, const char* step) {
    return w.u32(std::uint32_t(rec.size()), step) && w.raw(rec.data(), rec.size(), step);
}

// Whether the group record goes out with its stamp names: a stamp marked for them whose record
// is whole. A damaged record (its count beyond its size) goes out as it is, without names.
bool carriesGroupNames(OBJ** obj, UniObj** u) {
    if (gSide != kSideStamp || !((**obj).groupFlags & kObjGroupFlagStampNames)) return false;
    // A record too short for the count word yields -1 and fails the test below, as does a negative
    // count.
    const long count = has(u, 164, 4) ? long(SInt32(get32(u, 164))) : -1;
    return count >= 0 && sizeOf(u) >= q7n::group::bareSize(count) && groupMemberCount(u) == count;
}

// The bytes the stored group record differs from its handle by.
long groupNamesExtra(OBJ** obj) {
    // Has to give the same size that writeAttachment produces for the group, and has to be called
    // before it, because writing the names clears the flag that carriesGroupNames tests.
    UniObj** u = getUniversalHandle(obj, kGroupTypeUniversal);
    if (!u || !carriesGroupNames(obj, u)) return 0;
    return q7n::group::bareSize(groupMemberCount(u)) + GetGroupNameAddSize(obj) - sizeOf(u);
}

// Fixes up the copy in host order, then converts the payload and last the header. Types followed
// by further data write everything inside their case and return; the others break to the common
// tail, which converts the header and writes the record.
bool writeAttachment(Writer& w, OBJ** obj, UniObj** u) {
    // Both are taken from the live handle, since the header in `rec` is swapped before some of the
    // later tests could use it.
    const SInt32 type = (**u).type;
    const SInt32 version = (**u).version;
    std::vector<UInt8> rec = recordBytes(u);
    switch (type) {
    case kGroupTypeUniversal: {
        // Taken in host order and passed on, because convertGroup would otherwise read +164 after
        // swapping it.
        long count = has(u, 164, 4) ? SInt32(get32(u, 164)) : 0;
        if (carriesGroupNames(obj, u)) {
            // The stored record is the bare record followed by the names made now from the
            // current stamps; names attached in memory are not sent twice.
            long size = 0;
            Ptr names = GetGroupStampNameForSaveFile(obj, &size);
            if (!names) {
                w.fail("kGroupTypeUniversal(1)", 0);
                return false;
            }
            rec.resize(std::size_t(q7n::group::bareSize(count)));
            rec.insert(rec.end(), names, names + size);
            // The names block belongs to this function and is freed once copied. Clearing the flag
            // below uses the mark up: a later save writes the record without fresh names unless
            // the flag is set again.
            DisposePtr(names);
            (**obj).groupFlags = SInt16((**obj).groupFlags & ~kObjGroupFlagStampNames);
        }
        // Only `count` entries are swapped, so conversion does not run on into the names that
        // follow them.
        convertGroup(rec.data(), rec.size(), count);
        convertHeader(rec.data(), rec.size());
        return writeRecord(w, rec, "kGroupTypeUniversal(0)");
    }
    case kCellAid2TypeUniversal: {
        // The flattened copy already has its list, records and data in file order, so only the
        // header is left to convert. The handle is temporary and freed as soon as its bytes are
        // copied.
        UniObj** flat = MakeTempCellAidUin(obj);
        if (!flat) {
            w.fail("kCellAid2TypeUniversal(0)", 0);
            return false;
        }
        std::vector<UInt8> fb = recordBytes(flat);
        DisposeHandle(reinterpret_cast<Handle>(flat));
        convertHeader(fb.data(), fb.size());
        return writeRecord(w, fb, "kCellAid2TypeUniversal(1)");
    }
    case kHistDeChecksUniversal:
    case kPicListTypeUniversal:
        // Version 2 of the picture list has the same data words and trailing block as type 10, so
        // both share this path.
        if (type == kHistDeChecksUniversal || version == 2) {
            const char* step =
                type == kHistDeChecksUniversal ? "kHistDeChecksUniversal(0)" : "kPicListTypeUniversal(0)";
            Handle block = handleAt(u, kDataBlock);
            // Read from the live handle in host order; the copy's length word is swapped further
            // down.
            long len = SInt32(get32(u, kDataLength));
            // A length the block cannot back would send foreign memory into the file.
            if (block && (len < 0 || len > GetHandleSize(block))) {
                w.fail(step, std::size_t(std::max<long>(len, 0)));
                return false;
            }
            // The reader takes the length word as the size of the block that follows; without a
            // block the stored length must be 0, or the reader would swallow the next record.
            if (!block && rec.size() >= kDataLength + 4) std::memset(rec.data() + kDataLength, 0, 4);
            convertDataWords(rec.data(), rec.size());
            convertHeader(rec.data(), rec.size());
            if (!writeRecord(w, rec, step)) return false;
            // The block's bytes go out exactly as they are in memory; only the record in front of
            // it is converted.
            return !block || w.raw(*block, std::size_t(len), step);
        }
        if (version == 1) {
            long n = pictureListCount(u);
            convertHeader(rec.data(), rec.size());
            if (!writeRecord(w, rec, "kPicListTypeUniversal(1)")) return false;
            for (long i = 0; i < n; ++i) {
                Handle pic = handleAt(u, kPicListEntries + kPicListEntrySize * std::size_t(i));
                long len = getHandleSize(pic);
                // An empty slot is written as a zero length with nothing after it, which keeps the
                // following pictures in their own slots when read back.
                if (!w.u32(std::uint32_t(len), "kPicListTypeUniversal(2)")) return false;
                if (len == 0) continue;
                std::vector<UInt8> pb(reinterpret_cast<UInt8*>(*pic), reinterpret_cast<UInt8*>(*pic) + len);
                // Only the first 16-bit word of a picture is reversed. It is done on the copy, so
                // the picture in memory is not changed.
                if (len >= 2) q7n::swapField16(pb.data());
                if (!w.raw(pb.data(), pb.size(), "kPicListTypeUniversal(3)")) return false;
            }
            return true;
        }
        // Any other version is written as a bare record with only its header converted.
        break;
    case ExtraPartTypeUniversal: {
        convertHeader(rec.data(), rec.size());
        if (!writeRecord(w, rec, "TypeUniversal")) return false;
        // The hook fills a memory sink first, so if it fails, none of its partial output reaches
        // the file. readExtraPart takes the first four bytes of this output as the length of the
        // rest, so the hook has to supply them.
        q7n::model::MemorySink block;
        if (!q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().saveExtraPart(obj, u, block)) {
            w.fail("TypeUniversal", 0);
            return false;
        }
        return w.raw(block.bytes().data(), block.bytes().size(), "TypeUniversal");
    }
    case SymbolObjTypeUniversal: {
        // A child's instance is a handle of this process: meaningless in a file, and storing it
        // would make two saves of one program differ.
        const long n = packEntryCount(u, SInt32(get32(u, kPackCount)));
        for (long i = 0; i < n; ++i) {
            const std::size_t at = kPackHeadSize + kPackEntrySize * std::size_t(i) + kPackInstance;
            if (at + 4 <= rec.size()) std::memset(rec.data() + at, 0, 4);
        }
        // With fromFile false the child count is read before it is swapped, as the copy is still
        // in host order.
        convertPack(rec.data(), rec.size(), false);
        break;
    }
    case SymbolEdiRefTypeUniversal:
        convertSymbolEdiRef(rec.data(), rec.size());
        break;
    case SolPasteTypeUniversal:
        convertSolPaste(rec.data(), rec.size());
        break;
    case ReplaceColorTypeUniversal:
        convertReplaceColor(rec.data(), rec.size(), has(u, 32, 4) ? SInt32(get32(u, 32)) : 0);
        break;
    default:
        break;
    }
    // Every case that breaks out above arrives with its header still in host order; converting it
    // there as well would undo this call.
    convertHeader(rec.data(), rec.size());
    return writeRecord(w, rec, "TypeUniversal");
}

// ---- Reading -----------------------------------------------------------------------------------

class Reader {
public:
    Reader(ByteSource& in, std::int64_t* left) : in_(in), left_(left) {}

    // Bytes are charged to the caller's budget only after the source delivered them. A null or
    // negative budget refuses the read before the source is touched.
    bool bytes(void* out, std::size_t n) {
        if (!left_ || *left_ < 0 || std::uint64_t(*left_) < n) return false;
        if (!in_.read(out, n)) return false;
        *left_ -= std::int64_t(n);
        return true;
    }
    bool u32(std::uint32_t* v) {
        std::uint8_t b[4];
        if (!bytes(b, 4)) return false;
        *v = q7n::getBE32(b);
        return true;
    }
    // Undoes both halves of a read, the source position and the budget, so the same bytes can be
    // read again.
    bool giveBack(std::size_t n) {
        if (!in_.unread(n)) return false;
        *left_ += std::int64_t(n);
        return true;
    }
    // Whether n more bytes can be read.
    bool fits(std::uint64_t n) const { return left_ && *left_ >= 0 && std::uint64_t(*left_) >= n; }
    bool skip(std::uint64_t n) {
        if (!fits(n)) return false;
        // Discards through a buffer of at most 65536 bytes, so a large length costs no large
        // allocation: 150000 bytes go in chunks of 65536, 65536 and 18928.
        std::vector<std::uint8_t> sink(std::size_t(std::min<std::uint64_t>(n, 65536)));
        while (n > 0) {
            std::size_t chunk = std::size_t(std::min<std::uint64_t>(n, sink.size()));
            if (!bytes(sink.data(), chunk)) return false;
            n -= chunk;
        }
        return true;
    }

private:
    ByteSource& in_;
    std::int64_t* left_;
};

// A new zero-filled block of `len` bytes read from the file; null (and *ok false) on failure.
Handle readBlock(Reader& r, std::uint32_t len, bool* ok) {
    *ok = false;
    // Zero length is a success with a null handle, so callers have to test *ok and not the
    // returned handle.
    if (len == 0) {
        *ok = true;
        return nullptr;
    }
    // Checked before allocating, so a damaged length cannot ask for more memory than the file has
    // bytes. The upper limit keeps long(len) positive where long has 32 bits.
    if (!r.fits(len) || len > 0x7FFFFFFF) return nullptr;
    Handle h = newHandleClear(long(len));
    if (!h) return nullptr;
    if (!r.bytes(*h, len)) {
        DisposeHandle(h);
        return nullptr;
    }
    *ok = true;
    return h;
}

bool readDataBlock(Reader& r, UniObj** u) {
    if (!has(u, kDataRecordSize - 4, 4)) return false; // the record cannot hold +80 .. +91
    // The length word is in file order until this call, so it must not be read earlier.
    convertDataWords(bytes(u), std::size_t(sizeOf(u)));
    // Cleared before anything can fail, because the caller disposes the whole record on failure
    // and must not find the writer's ids in it.
    put32(u, kDataBlock, 0);
    put32(u, kDataSecond, 0);
    SInt32 len = SInt32(get32(u, kDataLength));
    if (len < 0) return false;
    bool ok = false;
    Handle block = readBlock(r, std::uint32_t(len), &ok);
    if (!ok) return false;
    put32(u, kDataBlock, HandleToId(block));
    return true;
}

bool readPictureList(Reader& r, UniObj** u) {
    // Every counted picture follows the record; a count the record has no entries for would
    // leave the rest of the block unreadable, so it marks the block as damaged.
    SInt32 count = SInt32(get32(u, kPicListCount));
    if (count < 0 || count != pictureListCount(u)) return false;
    // The stored entries hold the writer's ids: none of them names a picture here.
    for (long i = 0; i < count; ++i) put32(u, kPicListEntries + kPicListEntrySize * std::size_t(i), 0);
    for (long i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        // Pictures read so far are already entered in the record, so on failure the caller
        // disposes the record and they need no release here.
        if (!r.u32(&len)) return false;
        if (len == 0) continue;
        bool ok = false;
        Handle pic = readBlock(r, len, &ok);
        if (!ok) return false;
        // Reverses the swap the writer made on the picture's first word; a one-byte picture has no
        // such word.
        if (len >= 2) q7n::swapField16(*pic);
        put32(u, kPicListEntries + kPicListEntrySize * std::size_t(i), HandleToId(pic));
    }
    return true;
}

// The learned-data block as a source of its own: the loader of the learned-difference check
// reads through it and can neither pass the block's end nor the file's.
class BlockSource final : public ByteSource {
public:
    BlockSource(Reader& r, std::uint32_t len) : r_(r), left_(len) {}
    bool read(void* out, std::size_t n) override {
        // The block limit is tested first, so a read past the block's end consumes nothing from
        // the file.
        if (n > left_ || !r_.bytes(out, n)) return false;
        left_ -= n;
        return true;
    }
    // Always refused: a loader reading from the block can only move forward.
    bool unread(std::size_t) override { return false; }
    std::uint32_t left() const { return std::uint32_t(left_); }

private:
    Reader& r_;
    std::size_t left_;
};

void extraPartError() {
    showError("Extra parts data read error.");
}

// Reads the learned-data block after an extra-part record; the part's name in `name`.
bool readExtraPart(Reader& r, OBJ** obj, std::uint32_t feature, std::string& name) {
    // Kept as raw bytes so the word can be tried in both orders: 00 00 01 00 reads as 256
    // big-endian and 65536 little-endian, and 256 is taken.
    std::uint8_t b[4];
    if (!r.bytes(b, 4)) return false;
    // Older writers put this word in either byte order; the smaller reading is the length.
    std::uint32_t len = std::min(q7n::getBE32(b), q7n::getLE32(b));
    // Below this feature level the learned data is not loaded. A zero word is then treated as the
    // end mark of the attachment chain and given back, since the loop in readObjUniversalHandle
    // has to see it to stop; any other length is skipped over.
    if (feature < 256) {
        if (len == 0) return r.giveBack(4);
        return r.skip(len);
    }
    if (!r.fits(len)) return false;
    BlockSource block(r, len);
    if (!q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().loadExtraPart(obj, block, len, name))
        return false;
    // The hook may stop before the end of its block. Skipping the rest puts the reader at the next
    // record's length word.
    return r.skip(block.left());
}

// Clears the handle ids a stored record carries in the places this process would follow: they
// were the writer's, and here they could name any live handle. The cell aid's list reference
// stays, as its being set marks a stored list; the list code clears it.
void scrubIds(UniObj** u) {
    // Needs the header in host order to find the type, but runs before the payload is converted;
    // that order does no harm, as zero has the same bytes either way.
    const long size = sizeOf(u);
    switch ((**u).type) {
    case kPicListTypeUniversal:
        if ((**u).version == 1) {
            // Clears every slot the record has room for rather than the counted ones, because the
            // stored count has not been checked yet.
            for (std::size_t at = kPicListEntries; long(at + 4) <= size; at += kPicListEntrySize)
                put32(u, at, 0);
            break;
        }
        if ((**u).version != 2) break;
        [[fallthrough]];
    case kHistDeChecksUniversal:
        put32(u, kDataBlock, 0);
        put32(u, kDataSecond, 0);
        break;
    case ExtraPartTypeUniversal:
        for (std::size_t at : {kExtraWorld1, kExtraWorld2, kExtraWorld3, kExtraName}) put32(u, at, 0);
        break;
    case SymbolObjTypeUniversal:
        // Goes by the record's size for the same reason; only whole entries are visited.
        for (std::size_t e = kPackHeadSize; long(e + kPackEntrySize) <= size; e += kPackEntrySize)
            put32(u, e + kPackInstance, 0);
        break;
    default:
        break;
    }
}

// Reads one record whose length word has been read; adds it to the object.
short readAttachment(Reader& r, OBJ** obj, std::uint32_t len, std::uint32_t feature) {
    // The record must at least hold a header, since type, version and the link are used straight
    // away.
    if (len < kUniHeaderSize || !r.fits(len) || len > 0x7FFFFFFF) return -1;
    auto** u = reinterpret_cast<UniObj**>(newHandleClear(long(len)));
    if (!u) return -1;
    if (!r.bytes(*u, len)) {
        DisposeHandle(reinterpret_cast<Handle>(u));
        return -1;
    }
    // Comes first because the type and version words select everything below.
    convertHeader(bytes(u), len);
    (**u).next = 0;
    // Must stay ahead of the switch: a failing case ends in DisposeUniversalHandle, which must not
    // meet ids from the file.
    scrubIds(u);
    bool ok = true;
    std::string extraName;
    switch ((**u).type) {
    case ReplaceColorTypeUniversal:
        // The record is in file order, so -1 lets the converter take the count from +32 after
        // swapping it.
        convertReplaceColor(bytes(u), len, -1);
        break;
    case kPicListTypeUniversal:
        // A list of any other version is kept as read, without a following block;
        // checkUniversalHandleVersion removes those above 2.
        if ((**u).version == 2)
            ok = readDataBlock(r, u);
        else if ((**u).version == 1)
            ok = readPictureList(r, u);
        break;
    case kGroupTypeUniversal:
        convertGroup(bytes(u), len, -1);
        break;
    case SolPasteTypeUniversal:
        convertSolPaste(bytes(u), len);
        break;
    case SymbolEdiRefTypeUniversal:
        convertSymbolEdiRef(bytes(u), len);
        break;
    case ExtraPartTypeUniversal:
        // These words are reset on every load, whatever the file holds; the name is filled in
        // again after the record has joined the object.
        for (std::size_t at :
             {kExtraRun32, kExtraRun44, kExtraWorld1, kExtraWorld2, kExtraWorld3, kExtraName})
            put32(u, at, 0);
        ok = readExtraPart(r, obj, feature, extraName);
        if (!ok) extraPartError();
        break;
    case SymbolObjTypeUniversal: {
        convertPack(bytes(u), len, true);
        // Only meaningful after convertPack, which has just brought the count into host order.
        long n = packEntryCount(u, SInt32(get32(u, kPackCount)));
        for (long i = 0; i < n; ++i) {
            std::size_t e = kPackHeadSize + kPackEntrySize * std::size_t(i);
            put32(u, e + kPackInstance, 0);
            put32(u, e + kPackPlacedCenter, 0);
        }
        break;
    }
    case kCellAid2TypeUniversal:
        // Resizes the record, so `len` no longer gives its size after this call.
        ok = LoadTempCellAidUin(u);
        break;
    case kHistDeChecksUniversal:
        ok = readDataBlock(r, u);
        break;
    default:
        break;
    }
    if (!ok) {
        // Disposes through the attachment routine rather than DisposeHandle, because the record
        // may already own blocks or pictures read above.
        DisposeUniversalHandle(u);
        return -1;
    }
    // From here the object owns the record, so nothing below may dispose it or report failure.
    addUniversalHandleTypes(obj, u);
    if (!extraName.empty()) {
        // The extra cleared byte ends the text with a zero: a two-letter name takes three bytes.
        // If the allocation fails the part is kept without its name.
        Handle text = newHandleClear(long(extraName.size() + 1));
        if (text) {
            std::memcpy(*text, extraName.data(), extraName.size());
            put32(u, kExtraName, HandleToId(text));
        }
    }
    return 0;
}

} // namespace

short writeObjUniversalHandle(OBJ** obj, ByteSink& out) {
    // The stream is a total, a version word, the records in chain order and a zero word. An object
    // without attachments writes just a zero total.
    if (!obj) return -1;
    Writer w(out, obj);
    UniObj** first = fromId<UniObj>((**obj).universal);
    if (!first) return w.u32(0, "writeObjUniversalHandle(0):") ? 0 : -1;
    // The total does not count itself; the 8 stands for the version word and the closing zero. It
    // has to cover all that the loop writes, because the reader refuses a total larger than what
    // is left.
    long total = getObjUniversalHandleSize(obj) + groupNamesExtra(obj) + 8;
    if (!w.u32(std::uint32_t(total), "writeObjUniversalHandle(0):") ||
        !w.u32(1, "writeObjUniversalHandle(1):"))
        return -1;
    for (UniObj** u = first; u; u = fromId<UniObj>((**u).next))
        if (!writeAttachment(w, obj, u)) return -1;
    return w.u32(0, "end of UniversalHandle") ? 0 : -1;
}

// `left` is the number of bytes still readable and is reduced as they are consumed. Attachments
// are added to the object one by one, so after a failure those read before it are still there.
// Without a feature word the level counts as 0 and learned data is skipped.
short readObjUniversalHandle(OBJ** obj, ByteSource& in, std::int64_t* left,
                             const std::uint32_t* featureWord) {
    if (!obj || !left) return -1;
    Reader r(in, left);
    std::uint32_t total = 0;
    if (!r.u32(&total)) return -1;
    if (total == 0) return 0;
    // The total counts the bytes that follow it; a file that cannot hold them is damaged.
    if (!r.fits(total)) return -1;
    std::uint32_t version = 0;
    if (!r.u32(&version)) return -1;
    const std::uint32_t feature = featureWord ? *featureWord : 0;
    // The zero length word ends the loop, not the total, which is only compared with the bytes
    // left.
    for (;;) {
        std::uint32_t len = 0;
        if (!r.u32(&len)) return -1;
        if (len == 0) return 0;
        if (readAttachment(r, obj, len, feature) != 0) return -1;
    }
}

// ---- Cell-aid flattening -----------------------------------------------------------------------

UniObj** MakeTempCellAidUin(OBJ** obj) {
    // Returns a new handle that the caller disposes: the fixed record, then the list, its records
    // at fixed places, and the variable data packed behind them. Only the header is left in host
    // order. LoadTempCellAidUin takes the same layout apart, so the two must change together.
    UniObj** att = getUniversalHandle(obj, kCellAid2TypeUniversal);
    if (!att) return nullptr;
    Handle list = handleAt(att, kCellAidList);
    const bool withList = validAdjustList(list);
    long size = long(kCellAidSize) + (withList ? adjustListFlatSize(list) : 0);
    auto** flat = reinterpret_cast<UniObj**>(newHandleClear(size));
    if (!flat) return nullptr;
    // Copies the fixed part only: a shorter attachment leaves zeros at the end, a longer one is
    // cut.
    std::memcpy(*flat, *att, std::size_t(std::min<long>(sizeOf(att), long(kCellAidSize))));
    // The list word doubles as the mark for a stored list. It is zeroed here, and otherwise keeps
    // the copied id, which the loader only compares with zero.
    if (!withList) {
        put32(flat, kCellAidList, 0);
        return flat;
    }
    UInt8* base = bytes(flat);
    std::memcpy(base + kCellAidSize, *list, kAdjustListSize);
    convertAdjustList(base + kCellAidSize, kAdjustListSize);
    std::size_t dataAt = kCellAidSize + kAdjustFlatFixed;
    for (int k = 0; k < kAdjustRecordCount; ++k) {
        Handle rec = adjustRecord(list, k);
        UInt8* r = base + kCellAidSize + kAdjustListSize + kAdjustRecordSize * std::size_t(k);
        // The place of an invalid record stays zero, so the loader finds a data length of 0 there
        // and keeps its data position in step with this loop.
        if (!validAdjustRecord(rec)) continue;
        std::memcpy(r, *rec, kAdjustRecordSize);
        // The real length is put into the copy because the loader relies on that word to split the
        // variable data. This has to precede convertAdjustRecord, which turns the record to file
        // order.
        SInt32 len = SInt32(adjustDataLength(rec));
        std::memcpy(r + kAdjustRecordDataLength, &len, 4);
        if (len > 0) {
            std::memcpy(base + dataAt, *adjustData(rec), std::size_t(len));
            convertWords32(base + dataAt, std::size_t(len));
            dataAt += std::size_t(len);
        }
        convertAdjustRecord(r, kAdjustRecordSize);
    }
    return flat;
}

// True means the attachment is usable, with or without a list; false marks it as damaged or out of
// memory. Unless it was shorter than the fixed part to begin with, it leaves here cut to that
// size, with the flattened tail either rebuilt into handles or dropped.
Boolean LoadTempCellAidUin(UniObj** att) {
    if (!att) return false;
    put32(att, kCellAidWord36, 0);
    const long size = sizeOf(att);
    // Read before the word is cleared below. The word is never converted, but a test against zero
    // does not depend on byte order.
    const bool stored = get32(att, kCellAidList) != 0;
    put32(att, kCellAidList, 0);
    if (!stored || size <= long(kCellAidSize)) {
        if (size > long(kCellAidSize)) SetHandleSize(reinterpret_cast<Handle>(att), long(kCellAidSize));
        // A record shorter than the fixed part is the only failure without a list.
        return size >= long(kCellAidSize);
    }
    auto shrink = [&] { SetHandleSize(reinterpret_cast<Handle>(att), long(kCellAidSize)); };
    if (size < long(kCellAidSize + kAdjustFlatFixed)) {
        shrink();
        return false;
    }
    Handle list = newHandleClear(long(kAdjustListSize));
    if (!list) {
        shrink();
        return false;
    }
    std::memcpy(*list, bytes(att) + kCellAidSize, kAdjustListSize);
    convertAdjustList(reinterpret_cast<UInt8*>(*list), kAdjustListSize);
    // This word and the record references below come from the writer's memory, so they are cleared
    // before any path can dispose of the list.
    std::memset(*list + 8, 0, 4);
    for (int k = 0; k < kAdjustRecordCount; ++k) setAdjustRecord(list, k, nullptr);
    std::uint32_t listVersion;
    std::memcpy(&listVersion, *list, 4);
    // Lists of these two versions are dropped without an error, and the attachment stays without a
    // list. Plain DisposeHandle is enough because no records have been attached yet.
    if (listVersion == 0x9000 || listVersion == 0x10000) {
        DisposeHandle(list);
        shrink();
        return true;
    }
    // Brings a 0x9100 list up to 0x9200 by deriving the float at +40 as half of the one at +36:
    // 5.0 there gives 2.5.
    if (listVersion == 0x9100) {
        float f36;
        std::memcpy(&f36, *list + 36, 4);
        float half = f36 / 2;
        std::memcpy(*list + 40, &half, 4);
        listVersion = 0x9200;
        std::memcpy(*list, &listVersion, 4);
    }
    // Variable data starts behind the list and all fixed records, and is consumed in record order
    // just as MakeTempCellAidUin packed it.
    std::size_t dataAt = kCellAidSize + kAdjustFlatFixed;
    for (int k = 0; k < kAdjustRecordCount; ++k) {
        Handle rec = newHandleClear(long(kAdjustRecordSize));
        if (!rec) {
            disposeAdjustList(list);
            shrink();
            return false;
        }
        // Entered in the list at once, so the failure paths below release it together with the
        // list.
        setAdjustRecord(list, k, rec);
        std::memcpy(*rec, bytes(att) + kCellAidSize + kAdjustListSize + kAdjustRecordSize * std::size_t(k),
                    kAdjustRecordSize);
        convertAdjustRecord(reinterpret_cast<UInt8*>(*rec), kAdjustRecordSize);
        // The stored data reference belongs to the writer and has to go before a failure below can
        // dispose of the record.
        setAdjustData(rec, nullptr);
        SInt32 len;
        std::memcpy(&len, *rec + kAdjustRecordDataLength, 4);
        // The variable data must lie inside the flattened record.
        if (len < 0 || dataAt + std::size_t(len) > std::size_t(sizeOf(att))) {
            disposeAdjustList(list);
            shrink();
            return false;
        }
        if (len > 0) {
            Handle data = newHandleClear(len);
            if (!data) {
                disposeAdjustList(list);
                shrink();
                return false;
            }
            std::memcpy(*data, bytes(att) + dataAt, std::size_t(len));
            convertWords32(reinterpret_cast<UInt8*>(*data), std::size_t(len));
            setAdjustData(rec, data);
            dataAt += std::size_t(len);
        }
        // These fields start from zero after every load, whatever the file held.
        std::memset(*rec + kAdjustRecordFloat, 0, 4);
        for (std::size_t at : {12, 14}) std::memset(*rec + at, 0, 2);
        for (std::size_t at : {52, 56, 60, 64, 72, 76}) std::memset(*rec + at, 0, 4);
    }
    // Only now may the tail be cut, as the loop copies out of it until the end.
    shrink();
    // Set last, so on each failure path the attachment holds 0 and never refers to a disposed
    // list.
    put32(att, kCellAidList, HandleToId(list));
    return true;
}

// ---- Version check after loading ---------------------------------------------------------------

namespace q7n::uni {

std::string formatMessageNumber(std::string text, long n) {
    // The message's own number place; the number goes at the end when the text has none.
    std::string num = std::to_string(n);
    // Replaces the number place by hand, so the text is never used as a printf format. "version
    // (%d)" with 3 gives "version (3)", and "%ld" is three characters long instead of two.
    auto at = text.find("%d");
    if (at == std::string::npos) at = text.find("%ld");
    if (at == std::string::npos) return text + " " + num;
    return text.replace(at, text[at + 1] == 'l' ? 3 : 2, num);
}

void showError(const std::string& text) {
    Str255 p;
    q7n::toPascal(text, p);
    doErrorOut2(p);
}

std::string messageText(int list, int index, const char* fallback) {
    auto text = q7n::res::indString(list, index);
    // An empty string resource counts as missing, so the user is not shown a blank message.
    return text && !text->empty() ? *text : std::string(fallback);
}

} // namespace q7n::uni

void checkUniversalHandleVersion(OBJ** o, bool fireWire, bool* shown) {
    // The zoomed flag is kept only with a FireWire camera.
    if (((**o).flags & kObjFlagZoomed) && !fireWire) (**o).flags &= ~kObjFlagZoomed;
    bool again = true;
    // Removing an attachment changes the chain, so the walk restarts from the head after each
    // removal and ends with a pass that removes nothing. disposeUniversalType therefore has to
    // take the found type out, or the loop would not end.
    while (again) {
        again = false;
        for (UniObj** u = fromId<UniObj>((**o).universal); u; u = fromId<UniObj>((**u).next)) {
            SInt32 type = (**u).type, version = (**u).version;
            if (type == kPicListTypeUniversal && version > 2) {
                disposeUniversalType(o, type);
            } else if (type == ReplaceColorTypeUniversal && version >= 2) {
                disposeUniversalType(o, type);
                // The caller shares `shown` between objects, so many removed colour replacements
                // give one message. The number comes from the local copy of the version, since the
                // attachment itself is gone by now.
                if (!*shown) {
                    *shown = true;
                    std::string text =
                        messageText(129, 54, "A colour replacement of a newer version (%d) was removed.");
                    showError(formatMessageNumber(text, version));
                }
            } else {
                continue;
            }
            again = true;
            break;
        }
    }
}

// A quick test that goes by type and ignores the version, so true does not mean something will be
// removed. A type added to the check above has to be added here too.
bool mayNeedVersionCheck(OBJ** o) {
    if ((**o).flags & kObjFlagZoomed) return true;
    for (UniObj** u = fromId<UniObj>((**o).universal); u; u = fromId<UniObj>((**u).next)) {
        const SInt32 type = (**u).type;
        if (type == kPicListTypeUniversal || type == ReplaceColorTypeUniversal) return true;
    }
    return false;
}

void checkUniversalHandleVersion() {
    bool shown = false;
    // The camera is asked once and the answer serves all objects of the three lists.
    const bool fireWire = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().isFireWireCamera();
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) checkUniversalHandleVersion(o, fireWire, &shown);
}
