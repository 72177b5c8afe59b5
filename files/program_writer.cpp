// Writing the program in the version-4 layout.
#include "files/program_writer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_records.h"
#include "files/record_convert.h"
#include "model/markers/marker_record.h"
#include "model/objects/group_names.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/sys_config.h"
#include "platform/qd/region_masks.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/memory.h"

using namespace q7n::obj;

namespace q7n::files {

namespace {

class Out {
public:
    explicit Out(model::ByteSink& sink) : sink_(sink) {}
    bool bytes(const void* p, std::size_t n) { return ok_ = ok_ && (n == 0 || sink_.write(p, n)); }
    bool u32(std::uint32_t v) {
        std::uint8_t b[4];
        putBE32(b, v);
        return bytes(b, 4);
    }
    bool block(const void* p, std::size_t n) { return u32(std::uint32_t(n)) && bytes(p, n); }
    bool ok() const { return ok_; }

private:
    model::ByteSink& sink_;
    bool ok_ = true;
};

// A handle's bytes as they lie, without a copy; empty for no handle.
std::span<const std::uint8_t> handleSpan(Handle h) {
    if (!h || !*h) return {};
    return {reinterpret_cast<const std::uint8_t*>(*h), std::size_t(GetHandleSize(h))};
}

// A handle's bytes copied into `into`, whose room is kept from object to object.
std::vector<std::uint8_t>& copyInto(std::vector<std::uint8_t>& into, Handle h) {
    const auto bytes = handleSpan(h);
    into.assign(bytes.begin(), bytes.end());
    return into;
}

std::vector<std::uint8_t> handleBytes(Handle h) {
    const auto bytes = handleSpan(h);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A copy of a handle converted by `convert` (which works on handles in place).
template <typename F> std::vector<std::uint8_t> convertedCopy(Handle h, F convert) {
    if (!h) return {};
    Handle copy = h;
    if (HandToHand(&copy) != noErr || !copy) return {};
    convert(copy);
    std::vector<std::uint8_t> bytes = handleBytes(copy);
    DisposeHandle(copy);
    return bytes;
}

bool writeParts(OBJ** obj, long side, Out& out) {
    // Pictures: their bytes go out as they lie, only the size word turned big-endian (the
    // conversion SWAP_PicFile makes), without a converted copy of the whole picture.
    const short count = (**obj).picNum;
    for (short i = 0; i < count; ++i) {
        Handle pic = reinterpret_cast<Handle>(picSlot(obj, i));
        const long size = pic && *pic ? GetHandleSize(pic) : 0;
        out.u32(std::uint32_t(size));
        if (size < 2) {
            out.bytes(size > 0 ? *pic : nullptr, std::size_t(size));
            continue;
        }
        std::uint8_t word[2] = {std::uint8_t((*pic)[1]), std::uint8_t((*pic)[0])};
        out.bytes(word, 2);
        out.bytes(*pic + 2, std::size_t(size - 2));
    }
    // Mask.
    std::vector<std::uint8_t> mask;
    if (RgnHandle r = maskRgn(obj)) mask = q7n::rgn::writeStoredRegion(r);
    if (mask.size() < 10) mask.clear();
    out.block(mask.data(), mask.size());
    // Blocks that need converting are converted in a copy whose room serves every object; the
    // others go out from their handles.
    thread_local std::vector<std::uint8_t> scratch;
    // Data.
    Handle data = dataHandle(obj);
    if (side != kSideStamp && isObjInfoRecord(data)) {
        auto& info = copyInto(scratch, data);
        convertInfoBytes(info.data(), info.size());
        std::memset(info.data() + kInfoNote, 0, 4);
        out.block(info.data(), info.size());
    } else {
        const auto bytes = handleSpan(data);
        out.block(bytes.data(), bytes.size());
    }
    // Polygon.
    Handle polyH = reinterpret_cast<Handle>(q7n::obj::poly(obj));
    std::vector<std::uint8_t> polyBytes;
    if (polyH && GetHandleSize(polyH) >= 10) {
        const long points = (GetHandleSize(polyH) - 10) / 4;
        polyBytes = convertedCopy(
            polyH, [points](Handle c) { SWAP_PolyFile(reinterpret_cast<PolyHandle>(c), points); });
    }
    out.block(polyBytes.data(), polyBytes.size());
    // Block marker.
    auto& bm = copyInto(scratch, blockMarker(obj));
    q7n::marker::convertBlockMarkerBytes(bm.data(), bm.size());
    out.block(bm.data(), bm.size());
    // Past block: only its first word is big-endian.
    Handle pastH = pastResult(obj);
    if (handleSpan(pastH).size() >= 4) {
        auto& past = copyInto(scratch, pastH);
        swapField32(past.data());
        out.block(past.data(), past.size());
    } else {
        const auto bytes = handleSpan(pastH);
        out.block(bytes.data(), bytes.size());
    }
    return out.ok();
}

} // namespace

OSType programFileType() {
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if (needsTypeQ7D6(o)) return kProgramTypeQ7D6;
    return kProgramTypeQ7D5;
}

bool needsTypeQ7D6(OBJ** obj) {
    return !isHidden(obj) && (**obj).picNum > kPicturesOfQ7D5;
}

namespace {

// The stored object before its length is known, appended to a buffer from `from` on.
class BodySink final : public model::ByteSink {
public:
    BodySink(std::vector<std::uint8_t>& buf, std::size_t from) : buf_(buf) { buf_.resize(from); }
    bool write(const void* data, std::size_t n) override {
        const auto* b = static_cast<const std::uint8_t*>(data);
        buf_.insert(buf_.end(), b, b + n);
        return true;
    }

private:
    std::vector<std::uint8_t>& buf_;
};

} // namespace

short writeObjectRecord(OBJ** obj, long side, model::ByteSink& sink) {
    if (!obj) return -1;
    // Built in the sink's own buffer where it lends one, else in one that keeps its room from
    // object to object.
    thread_local std::vector<std::uint8_t> own;
    auto* lender = dynamic_cast<BufferSink*>(&sink);
    std::vector<std::uint8_t>& buffer = lender ? lender->buffer() : own;
    const std::size_t from = lender ? buffer.size() : 0;
    BodySink body(buffer, from);
    Out b(body);
    // The record as stored: session marks cleared, then big-endian.
    // The attachment writer tells group stamps by the current side.
    SideScope scope(side);
    // A group stamp's record goes out marked for the names block that follows its group record;
    // the attachment writer clears the mark again once the names are written.
    if (side == kSideStamp && getUniversalHandle(obj, kGroupTypeUniversal))
        (**obj).groupFlags = SInt16((**obj).groupFlags | kObjGroupFlagStampNames);
    // The side word and the length go in front of the record, the length once it is known, so
    // that the stored object leaves here in one piece: the record is copied once, into its place,
    // and made ready and converted where it lies. A lent buffer may hold it at any address, so its
    // fields are reached byte-wise there.
    constexpr std::size_t kHead = 8;
    buffer.resize(from + kHead + std::size_t(kObjBaseSize));
    std::uint8_t* record = buffer.data() + from + kHead;
    std::memcpy(record, *obj, kObjBaseSize);
    UInt32 flags = 0;
    std::memcpy(&flags, record + kObjFlags, sizeof flags);
    flags &= ~(kObjFlagSelected | kObjFlagNG | kObjFlagActiveCell);
    std::memcpy(record + kObjFlags, &flags, sizeof flags);
    record[kObjFlagBytes262 + 1] &= UInt8(~kObjModelVariationMark);
    // Handle ids belong to this process: every reader drops them, and stored ids would make two
    // saves of one program differ and let a reader mistake them for live handles. The exact
    // centre is not kept either.
    for (std::size_t at :
         {kObjNext, kObjUndoPartner, kObjPrev, kObjMaskRgn, kObjDataHandle, kObjErrPic, kObjPoly,
          kObjBlockMarker, kObjPastResult, kObjSavedErrPic, kObjUniversal, kObjPointMem, kObjCacheWorlds,
          kObjReferPics, kObjReferWork, kObjCandidacyBlock, kObjPicSlots, kObjExactCentreX, kObjExactCentreY})
        std::memset(record + at, 0, 4);
    convertObjBytes(record, kObjBaseSize, 4);
    if (!writeParts(obj, side, b) || writeObjUniversalHandle(obj, body) != 0) {
        if (lender) lender->discard(from);
        return -1;
    }
    putBE32(buffer.data() + from, std::uint32_t(side));
    putBE32(buffer.data() + from + 4, std::uint32_t(buffer.size() - from - kHead));
    if (lender) return lender->commit(from) ? 0 : -1;
    Out out(sink);
    out.bytes(buffer.data(), buffer.size());
    return out.ok() ? 0 : -1;
}

short writeProgramImage(model::ByteSink& sink, const ObjectVisit& visit, OSType type) {
    Out out(sink);
    if (type == 0) type = programFileType();
    out.u32(type == kProgramTypeQ7D6 ? version4p : version4);
    std::vector<std::uint8_t> table(q7n::config::bytes(), q7n::config::bytes() + kMyConfigSize);
    std::uint32_t feature = kFeatureAllWritten;
    std::memcpy(table.data() + kConfigFeatureWordByte, &feature, 4);
    convertMyConfigBytes(table.data(), table.size());
    out.block(table.data(), table.size());
    TPrint print = gMyTPrint;
    TPrintConvertToHost(&print);
    out.block(&print, sizeof print);
    for (long s = 0; s < kProgramSideCount; ++s) {
        if (visit.sideStart) visit.sideStart(s);
        out.u32(kMarkerLength);
        for (int k = 0; k < 2; ++k) {
            MarkerRec m = ::marker[2 * s + k];
            MarkerConvertToHost(&m);
            out.bytes(&m, sizeof m);
        }
        GlobalView v = gGView[s];
        v.world = 0;
        GlobalViewConvertToHost(&v);
        out.block(&v, sizeof v);
        const std::span<const std::uint8_t> picture = Hooks<WholeBoardFileHooks>::get().worldData(s);
        out.block(picture.data(), picture.size());
        if (!out.ok()) return -1;
        long index = 0;
        for (OBJ** o = getHeadObjSide(s); o; o = next(o)) {
            const VisitAnswer answer = visit.before ? visit.before(o, s) : VisitAnswer::write;
            if (answer == VisitAnswer::stop) return -1;
            if (answer == VisitAnswer::skip) continue;
            if (writeObjectRecord(o, s, sink) != 0) return -1;
            if (visit.after) visit.after(o, s, index);
            ++index;
        }
        out.u32(kSideEndMark);
    }
    return out.ok() ? 0 : -1;
}

OSErr writeProgramFile(const FSSpec& spec) {
    model::MemorySink image;
    if (writeProgramImage(image) != 0) return ioErr;
    const OSType type = programFileType();
    OSErr err = FSpCreate(&spec, gMyProgramCreater, type, 0);
    if (err != noErr && err != dupFNErr) return err;
    FInfo info{};
    FSpGetFInfo(&spec, &info);
    info.fdType = type;
    info.fdCreator = gMyProgramCreater;
    FSpSetFInfo(&spec, &info);
    short ref = 0;
    if ((err = FSpOpenDF(&spec, fsWrPerm, &ref)) != noErr) return err;
    SetEOF(ref, 0);
    long count = long(image.bytes().size());
    err = FSWrite(ref, &count, image.bytes().data());
    FSClose(ref);
    return err;
}

} // namespace q7n::files
