// Writing a stamp into its dictionary and reading it back into a record.
//
// The writer never changes the live stamp: every part that needs converting is converted in a
// copy. The reader builds every handle of the target anew; a handle field the dictionary does not
// supply is null afterwards, and the target's own list links are kept.
#include "files/stamp_dictionary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/record_convert.h"
#include "imaging/formats/argb_images.h"
#include "model/markers/marker_record.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_file.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/qd/gport.h"
#include "platform/qd/pictures.h"
#include "platform/qd/region_masks.h"
#include "platform/system/byte_order.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/regions.h"

using namespace q7n::obj;
using q7n::HandleToId;
using q7n::IdToHandle;
using q7n::plist::Array;
using q7n::plist::Data;
using q7n::plist::Dict;
using q7n::plist::Value;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytesOf(Handle h) {
    if (!h || !*h) return {};
    const auto* b = reinterpret_cast<const std::uint8_t*>(*h);
    return Bytes(b, b + GetHandleSize(h));
}

Handle handleWith(std::span<const std::uint8_t> bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::uint32_t read32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The attachment's bytes with its chain link cleared: a handle id of this process.
Bytes attachmentBytes(UniObj** u) {
    Bytes b = bytesOf(reinterpret_cast<Handle>(u));
    if (b.size() >= kUniHeaderSize) std::memset(b.data() + offsetof(UniObj, next), 0, 4);
    return b;
}

// Types 2 (version 2) and 10: the 92-byte record followed by the n bytes of its data block.
Bytes combinedForm(UniObj** u) {
    Bytes rec = attachmentBytes(u);
    if (rec.size() < q7n::uni::kDataRecordSize) return {};
    rec.resize(q7n::uni::kDataRecordSize);
    Handle block = IdToHandle(read32(rec, q7n::uni::kDataBlock));
    const std::int32_t n = std::int32_t(read32(rec, q7n::uni::kDataLength));
    const std::size_t have = block ? std::size_t(GetHandleSize(block)) : 0;
    // A length the block cannot back would put foreign memory into the dictionary.
    const std::size_t take = (block && n > 0 && std::size_t(n) <= have) ? std::size_t(n) : 0;
    const std::uint32_t len = std::uint32_t(take);
    std::memcpy(rec.data() + q7n::uni::kDataLength, &len, 4);
    std::memset(rec.data() + q7n::uni::kDataBlock, 0, 4);
    std::memset(rec.data() + q7n::uni::kDataSecond, 0, 4);
    if (take)
        rec.insert(rec.end(), reinterpret_cast<std::uint8_t*>(*block),
                   reinterpret_cast<std::uint8_t*>(*block) + take);
    q7n::uni::convertDataWords(rec.data(), q7n::uni::kDataRecordSize);
    q7n::uni::convertHeader(rec.data(), q7n::uni::kDataRecordSize);
    return rec;
}

// A picture in stored form: its size word big-endian.
Bytes storedPicture(PicHandle pic) {
    Bytes b = bytesOf(reinterpret_cast<Handle>(pic));
    if (b.size() >= 2) q7n::swapField16(b.data());
    return b;
}

void putData(Dict& d, const char* key, Bytes bytes) {
    d[key] = Value(Data{std::move(bytes)});
}

// The picture of a slot: the stamp's own, or the one it borrows from its reference stamp.
PicHandle slotPicture(OBJ** stamp, short index) {
    return q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().getCopyObjPic(stamp, index);
}

// The 32 by 32 thumbnail of picture 0 as PNG data; nothing when there is no picture to show.
std::optional<Bytes> thumbnail(OBJ** stamp) {
    if ((**stamp).picNum <= 0) return std::nullopt;
    PicHandle pic = slotPicture(stamp, 0);
    if (!pic || !*pic || GetHandleSize(reinterpret_cast<Handle>(pic)) == 0) return std::nullopt;
    vImage_Buffer full{};
    Pic2Vimage_Buffer_Angle(pic, 0, &full);
    if (!full.data) return std::nullopt;
    const long w = long(full.width), h = long(full.height);
    long tw = w, th = h;
    if (w > 32 || h > 32) {
        // 16.16 fixed point with rounding, as the old scaled copy computed it; never enlarged.
        const std::int64_t sx = (std::int64_t(32) << 16) / w, sy = (std::int64_t(32) << 16) / h;
        const std::int64_t s = std::min(sx, sy);
        tw = long((std::int64_t(w) * s + 0x8000) >> 16);
        th = long((std::int64_t(h) * s + 0x8000) >> 16);
    }
    tw = std::clamp(tw, 1L, 32L);
    th = std::clamp(th, 1L, 32L);
    vImage_Buffer small{};
    std::optional<Bytes> out;
    if (makeVimage_Buffer(tw, th, &small) && small.data) {
        for (long y = 0; y < th; ++y) {
            const auto* src =
                static_cast<const std::uint8_t*>(full.data) + std::size_t(y * h / th) * full.rowBytes;
            auto* dst = static_cast<std::uint8_t*>(small.data) + std::size_t(y) * small.rowBytes;
            for (long x = 0; x < tw; ++x) std::memcpy(dst + 4 * x, src + 4 * (x * w / tw), 4);
        }
        if (CGImageRef image = vImage2CGImageRef(&small)) {
            if (Ptr png = CGImage2Data(image, kUTTypePNG)) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(png);
                out = Bytes(b, b + GetPtrSize(png));
                DisposePtr(png);
                // The encoder leaves room for the picture marks in front of IEND; the thumbnail
                // travels as plain PNG, which every reader takes.
                static constexpr std::uint8_t kIend[8] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
                if (out->size() >= 22 && std::memcmp(out->data() + out->size() - 12, kIend, 8) == 0 &&
                    (*out)[out->size() - 14] == 0 && (*out)[out->size() - 13] == 0)
                    out->erase(out->end() - 14, out->end() - 12);
            }
            CGImageRelease(image);
        }
    }
    std::free(small.data);
    std::free(full.data);
    return out;
}

// Kinds the stamp database does not keep in step: markers, cell aids, bad marks, captures, the
// side checks and board frames (128 to 135) and the mark and code readers (200 to 208).
constexpr std::array kUnsyncedKinds{kKindMarker3, kKindMarker2, kKindMarker1, kKindCELLA,   kKindBADM,
                                    kKindPlain12, kKindCAPT,    kKindLBADM,   kKindIcon133, kKindIcon134,
                                    kKindPTPCB,   kKindKADO,    kKindB_NB,    kKindB_FM,    kKindSLBL,
                                    kKindFLXD,    kKindMKNG,    kKindMKOK,    kKindMKAW,    kKindBCIL,
                                    kKindBCQR,    kKindBCDM,    kKindEP,      kKindBC128,   kKindBC39L};

bool syncKind(SInt16 kind) {
    return std::find(kUnsyncedKinds.begin(), kUnsyncedKinds.end(), kind) == kUnsyncedKinds.end();
}

// The stamp's record in stored order, its handle ids cleared.
Bytes storedRecord(OBJ** stamp) {
    Bytes rec(reinterpret_cast<const std::uint8_t*>(*stamp),
              reinterpret_cast<const std::uint8_t*>(*stamp) + kStampDictObjSize);
    OBJ* r = reinterpret_cast<OBJ*>(rec.data());
    r->next = r->undoPartner = r->prev = 0;
    r->maskRgn = r->dataHandle = r->errPic = r->poly = 0;
    r->blockMarker = r->pastResult = r->savedErrPic = 0;
    r->universal = r->pointMem = r->cacheWorlds = 0;
    r->referPics = r->referWork = r->candidacyBlock = 0;
    r->pic[0] = 0;
    q7n::files::convertObjBytes(rec.data(), rec.size(), 4);
    return rec;
}

} // namespace

WriteStampLib& WriteStampLib::getSharedController() {
    static WriteStampLib shared;
    return shared;
}

ReadStampLib& ReadStampLib::getSharedController() {
    static ReadStampLib shared;
    return shared;
}

std::string stringWithCString2(const char* text) {
    return GetNSStringFromUTF8CString(text ? text : "");
}

namespace {

// The dictionary being written, with the names of the parts it holds in the order they went in
// (the "handles" text, "mask/poly/BM ...").
struct StampParts {
    Dict& d;
    std::string handles;

    void label(std::string_view shownName) {
        if (!handles.empty()) handles += '/';
        handles += shownName;
    }
    // hasKey says whether the part is there (0 or 1); the part's bytes go under key.
    void part(const char* hasKey, const char* key, const char* shown, std::optional<Bytes> bytes) {
        d[hasKey] = Value(0);
        if (!bytes) return;
        putData(d, key, std::move(*bytes));
        d[hasKey] = Value(1);
        label(shown);
    }
    void named(const std::string& key, Bytes bytes) {
        putData(d, key.c_str(), std::move(bytes));
        label(key);
    }
};

// Name, size, use, thumbnail, kind and the record itself.
void putSummary(Dict& d, OBJ** stamp) {
    char name[kStampNameBufferSize];
    getStampNameText(stamp, name);
    const Rect r = (**stamp).rect;
    d["stampName"] = Value(stringWithCString2(name));
    d["width"] = Value(long(r.right - r.left));
    d["height"] = Value(long(r.bottom - r.top));
    d["useKind"] = Value(long((**stamp).useKind));
    if (auto png = thumbnail(stamp)) putData(d, "minImage", std::move(*png));
    d["objType"] = Value(long((**stamp).kind));
    putData(d, "OBJ", storedRecord(stamp));
    d["noSync"] = Value(syncKind((**stamp).kind));
}

// The attachment of the type in stored form: its own fields converted by convert, then its header.
template <class Convert> std::optional<Bytes> storedAttachment(OBJ** stamp, long type, Convert convert) {
    UniObj** u = getUniversalHandle(stamp, type);
    if (!u) return std::nullopt;
    Bytes b = attachmentBytes(u);
    convert(b);
    q7n::uni::convertHeader(b.data(), b.size());
    return b;
}

std::optional<Bytes> storedMask(OBJ** stamp) {
    if (RgnHandle rgn = maskRgn(stamp)) return q7n::rgn::writeStoredRegion(rgn);
    return std::nullopt;
}

// The polygon with its points big-endian, converted in a copy.
std::optional<Bytes> storedPolygon(OBJ** stamp) {
    Handle ph = reinterpret_cast<Handle>(poly(stamp));
    if (!ph || GetHandleSize(ph) < 10) return std::nullopt;
    Handle copy = ph;
    if (HandToHand(&copy) != noErr || !copy) return std::nullopt;
    SWAP_PolyFile(reinterpret_cast<PolyHandle>(copy), (GetHandleSize(copy) - 10) / 4);
    Bytes polygon = bytesOf(copy);
    DisposeHandle(copy);
    return polygon;
}

std::optional<Bytes> storedBlockMarker(OBJ** stamp) {
    Handle h = blockMarker(stamp);
    if (!h) return std::nullopt;
    Bytes bm = bytesOf(h);
    q7n::marker::convertBlockMarkerBytes(bm.data(), bm.size());
    return bm;
}

std::optional<Bytes> storedPastResult(OBJ** stamp) {
    Handle h = pastResult(stamp);
    if (!h) return std::nullopt;
    Bytes past = bytesOf(h);
    if (past.size() >= 4) q7n::swapField32(past.data());
    return past;
}

// Every picture the stamp shows (its own or borrowed) under "pictureN", N its slot.
void putPictures(Dict& d, OBJ** stamp) {
    const short numPic = (**stamp).picNum;
    d["numPic"] = Value(long(numPic));
    if (numPic <= 0) return;
    Dict pics;
    for (long i = 0; i < numPic; ++i) {
        PicHandle pic = slotPicture(stamp, short(i));
        if (!pic || !*pic || GetHandleSize(reinterpret_cast<Handle>(pic)) == 0) continue;
        char key[32];
        std::snprintf(key, sizeof key, "picture%ld", i);
        pics[key] = Value(Data{storedPicture(pic)});
    }
    d["pictures"] = Value(std::move(pics));
}

std::optional<Bytes> storedReplaceColor(OBJ** stamp) {
    return storedAttachment(stamp, ReplaceColorTypeUniversal, [](Bytes& b) {
        q7n::uni::convertReplaceColor(b.data(), b.size(), std::int32_t(read32(b, 32)));
    });
}

// The picture list: version 2 in its combined form; an older one as the whole handle followed by
// its pictures, for the database's own lists (only the combined form is read back).
void putPicList(StampParts& parts, OBJ** stamp) {
    Dict& d = parts.d;
    d["has_PicList"] = Value(0);
    UniObj** u = getUniversalHandle(stamp, kPicListTypeUniversal);
    if (!u) return;
    if ((**u).version == 2) {
        Bytes combined = combinedForm(u);
        if (!combined.empty()) {
            putData(d, "PicListTypeUniversal", std::move(combined));
            d["has_PicList"] = Value(1);
            parts.label("PicList");
        }
        return;
    }
    const Bytes live = bytesOf(reinterpret_cast<Handle>(u));
    Bytes whole = attachmentBytes(u);
    q7n::uni::convertHeader(whole.data(), whole.size());
    putData(d, "PicListTypeUniversal", std::move(whole));
    d["has_PicList"] = Value(1);
    const long count = long(std::int32_t(read32(live, q7n::uni::kPicListCount)));
    const long inside =
        (long(live.size()) - long(q7n::uni::kPicListEntries)) / long(q7n::uni::kPicListEntrySize);
    for (long i = 0; i < std::min(count, inside); ++i) {
        Handle pic = IdToHandle(
            read32(live, q7n::uni::kPicListEntries + q7n::uni::kPicListEntrySize * std::size_t(i)));
        if (!pic || !*pic || GetHandleSize(pic) == 0) continue;
        char key[48];
        std::snprintf(key, sizeof key, "PicListTypeUniversal%ld", i);
        putData(d, key, storedPicture(reinterpret_cast<PicHandle>(pic)));
    }
}

// The group attachment, its member stamps named under "refStampN" in refStamps; true when the
// stamp is a group.
bool putGroup(StampParts& parts, OBJ** stamp, Dict& refStamps) {
    UniObj** g = getUniversalHandle(stamp, kGroupTypeUniversal);
    if (!g) return false;
    Bytes rec = attachmentBytes(g);
    const long count = groupMemberCount(g);
    for (long i = 0; i < count; ++i) {
        const SInt32 number = groupEntryStamp(g, i);
        OBJ** member = number != 0 ? getShapeObj2(short(number)) : nullptr;
        if (!member) continue;
        char memberName[kStampNameBufferSize];
        getStampNameText(member, memberName);
        char key[32];
        std::snprintf(key, sizeof key, "refStamp%ld", i);
        refStamps[key] = Value(stringWithCString2(memberName));
    }
    q7n::uni::convertGroup(rec.data(), rec.size(), count);
    q7n::uni::convertHeader(rec.data(), rec.size());
    putData(parts.d, "GroupTypeUniversal", std::move(rec));
    parts.label("GP");
    return true;
}

std::optional<Bytes> storedSolPaste(OBJ** stamp) {
    return storedAttachment(stamp, SolPasteTypeUniversal,
                            [](Bytes& b) { q7n::uni::convertSolPaste(b.data(), b.size()); });
}

// Always 108 bytes: a handle of another size keeps its header and its payload travels as zeros.
std::optional<Bytes> storedExtraPart(OBJ** stamp) {
    UniObj** u = getUniversalHandle(stamp, ExtraPartTypeUniversal);
    if (!u) return std::nullopt;
    Bytes rec = attachmentBytes(u);
    Bytes out(108, 0);
    if (rec.size() == out.size()) {
        out = rec;
        std::memset(out.data() + kUniHeaderSize + 28, 0, 4);
    } else {
        std::memcpy(out.data(), rec.data(), std::min(rec.size(), kUniHeaderSize));
    }
    q7n::uni::convertHeader(out.data(), out.size());
    return out;
}

// The pack attachment without its instances; its children's stamp names go into refStamps in
// place of a group's.
std::optional<Bytes> storedPack(OBJ** stamp, Dict& refStamps) {
    UniObj** u = getUniversalHandle(stamp, SymbolObjTypeUniversal);
    if (!u) return std::nullopt;
    Bytes rec = attachmentBytes(u);
    const long n = long(std::int32_t(read32(rec, q7n::uni::kPackCount)));
    Dict packRefs;
    for (long i = 0; i < n; ++i) {
        const std::size_t at = q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i);
        if (at + q7n::uni::kPackEntrySize > rec.size()) break;
        std::memset(rec.data() + at + q7n::uni::kPackInstance, 0, 4);
        const char* childName = reinterpret_cast<const char*>(rec.data() + at + q7n::uni::kPackStampName);
        char key[32];
        std::snprintf(key, sizeof key, "refStamp%ld", i);
        packRefs[key] = Value(stringWithCString2(
            std::string(childName, strnlen(childName, q7n::uni::kPackStampNameSize)).c_str()));
    }
    refStamps = std::move(packRefs);
    q7n::uni::convertPack(rec.data(), rec.size(), false);
    q7n::uni::convertHeader(rec.data(), rec.size());
    return rec;
}

std::optional<Bytes> storedPackEdit(OBJ** stamp) {
    return storedAttachment(stamp, SymbolEdiRefTypeUniversal,
                            [](Bytes& b) { q7n::uni::convertSymbolEdiRef(b.data(), b.size()); });
}

// The cell aid in its flat form, made for the occasion.
std::optional<Bytes> storedCellAid(OBJ** stamp) {
    if (!getUniversalHandle(stamp, kCellAid2TypeUniversal)) return std::nullopt;
    UniObj** flat = MakeTempCellAidUin(stamp);
    if (!flat) return std::nullopt;
    Bytes cellAid = attachmentBytes(flat);
    DisposeHandle(reinterpret_cast<Handle>(flat));
    q7n::uni::convertHeader(cellAid.data(), cellAid.size());
    return cellAid;
}

std::optional<Bytes> storedHist(OBJ** stamp) {
    UniObj** u = getUniversalHandle(stamp, kHistDeChecksUniversal);
    if (!u) return std::nullopt;
    Bytes hist = combinedForm(u);
    if (hist.empty()) return std::nullopt;
    return hist;
}

// The attachments of later types travel with their header converted only: "FutureUniN" and the
// IC attachments "ICUniN" up to the first missing one.
void putLaterAttachments(StampParts& parts, OBJ** stamp) {
    const auto headerOnly = [](Bytes&) {};
    for (int type : q7n::files::kFutureUniTypes)
        if (auto rec = storedAttachment(stamp, type, headerOnly))
            parts.named("FutureUni" + std::to_string(type - 10), std::move(*rec));
    for (int i = 0; i < q7n::files::kICUniCount; ++i) {
        auto rec = storedAttachment(stamp, q7n::files::kFirstICUniType + i, headerOnly);
        if (!rec) break;
        parts.named("ICUni" + std::to_string(i), std::move(*rec));
    }
}

// The reference candidates with the search area they are looked for in: the rectangle doubled
// about its centre, unless the stamp lives in the full-resolution scale.
void putCandidacy(Dict& d, OBJ** stamp) {
    const SInt16 size = (**stamp).candidacySize;
    Handle block = IdToHandle((**stamp).candidacyBlock);
    if (!block || !*block || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), std::size_t(GetHandleSize(block)));
    const auto* b = reinterpret_cast<const std::uint8_t*>(*block);
    putData(d, "candidacy", Bytes(b, b + n));
    const Rect r = (**stamp).rect;
    const int scale = ((**stamp).flags & kObjFlagZoomed) ? 1 : 2;
    d["w"] = Value(long((r.right - r.left) * scale));
    d["h"] = Value(long((r.bottom - r.top) * scale));
}

} // namespace

Dict WriteStampLib::makeDictionary(OBJ** stamp) const {
    Dict d;
    if (!stamp || !*stamp) return d;
    putSummary(d, stamp);
    StampParts parts{d, {}};
    parts.part("has_mask", "mask", "mask", storedMask(stamp));
    if (Handle data = dataHandle(stamp)) putData(d, "data", bytesOf(data));
    parts.part("has_poly", "poly", "poly", storedPolygon(stamp));
    parts.part("has_bockMaker", "blockMarkerHandle", "BM", storedBlockMarker(stamp));
    parts.part("has_past", "pastHandle", "past", storedPastResult(stamp));
    putPictures(d, stamp);
    parts.part("has_ReColor", "ReplaceColorTypeUniversal", "ReColor", storedReplaceColor(stamp));
    putPicList(parts, stamp);
    Dict refStamps;
    bool hasRefs = putGroup(parts, stamp, refStamps);
    parts.part("has_SolPrint", "SolPasteTypeUniversal", "SP", storedSolPaste(stamp));
    parts.part("has_EP", "ExtraPartTypeUniversal", "EP", storedExtraPart(stamp));
    std::optional<Bytes> pack = storedPack(stamp, refStamps);
    hasRefs = hasRefs || pack;
    parts.part("has_Pack", "SymbolObjTypeUniversal", "Pack", std::move(pack));
    if (hasRefs) d["refStamps"] = Value(std::move(refStamps));
    parts.part("has_PackEdit", "SymbolEdiRefTypeUniversal", "PackEdit", storedPackEdit(stamp));
    parts.part("has_CallAid2", "CellAid2TypeUniversal", "CellAid2", storedCellAid(stamp));
    parts.part("has_Hist", "HistDeChecksUniversal", "Hist", storedHist(stamp));
    putLaterAttachments(parts, stamp);
    d["handles"] = Value(parts.handles);
    putCandidacy(d, stamp);
    return d;
}

std::span<const std::uint8_t> ReadStampLib::getData(const Dict& dict, std::string_view key) {
    const auto it = dict.find(key);
    if (it == dict.end()) return {};
    const Data* data = it->second.data();
    if (!data) return {};
    return data->bytes;
}

namespace {

// The bytes under a key as a new attachment in host order, or null.
UniObj** newAttachment(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kUniHeaderSize) return nullptr;
    Handle h = handleWith(bytes);
    if (!h) return nullptr;
    q7n::uni::convertHeader(reinterpret_cast<UInt8*>(*h), bytes.size());
    return reinterpret_cast<UniObj**>(h);
}

// Types 2 and 10 from their combined form; null when the length does not match.
UniObj** combinedAttachment(std::span<const std::uint8_t> bytes, SInt32 type) {
    if (bytes.size() < q7n::uni::kDataRecordSize) return nullptr;
    const std::uint32_t n = q7n::getBE32(bytes.data() + q7n::uni::kDataLength);
    if (std::uint64_t(bytes.size()) != std::uint64_t(q7n::uni::kDataRecordSize) + n) return nullptr;
    Handle rec = handleWith(bytes.first(q7n::uni::kDataRecordSize));
    if (!rec) return nullptr;
    UInt8* p = reinterpret_cast<UInt8*>(*rec);
    q7n::uni::convertDataWords(p, q7n::uni::kDataRecordSize);
    q7n::uni::convertHeader(p, q7n::uni::kDataRecordSize);
    if (reinterpret_cast<UniObj*>(p)->type != type) {
        DisposeHandle(rec);
        return nullptr;
    }
    UInt32 blockId = 0;
    if (n > 0) {
        Handle block = handleWith(bytes.subspan(q7n::uni::kDataRecordSize));
        if (!block) {
            DisposeHandle(rec);
            return nullptr;
        }
        blockId = HandleToId(block);
    }
    p = reinterpret_cast<UInt8*>(*rec);
    std::memcpy(p + q7n::uni::kDataBlock, &blockId, 4);
    std::memset(p + q7n::uni::kDataSecond, 0, 4);
    return reinterpret_cast<UniObj**>(rec);
}

// A mask from its stored bytes, repaired or dropped when they are no region. A repaired region
// is kept only when it fits the object's rectangle and is not empty.
void readMask(OBJ** obj, std::span<const std::uint8_t> bytes, const char* name) {
    if (bytes.empty()) return;
    if (RgnHandle rgn = q7n::rgn::readStoredRegion(bytes)) {
        (**obj).maskRgn = HandleToId(reinterpret_cast<Handle>(rgn));
        return;
    }
    // The second reading: the flattened form, 16-bit words in host order.
    Bytes flat(bytes.begin(), bytes.end());
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2) std::swap(flat[i], flat[i + 1]);
    RgnHandle again = q7n::rgn::readStoredRegion(flat);
    if (!again) {
        (**obj).kind = kKindRECT;
        DebugPrintfWithTime("DBread:RgnHandle error %s", name);
        return;
    }
    Rect bounds{};
    GetRegionBounds(again, &bounds);
    const Rect r = (**obj).rect;
    const bool fits = (bounds.right - bounds.left) <= (r.right - r.left) &&
                      (bounds.bottom - bounds.top) <= (r.bottom - r.top) && !EmptyRgn(again);
    if (fits) {
        (**obj).maskRgn = HandleToId(reinterpret_cast<Handle>(again));
        DebugPrintfWithTime("DBread:RgnHandle recoveryed %s", name);
    } else {
        DisposeRgn(again);
        (**obj).kind = kKindRECT;
        DebugPrintfWithTime("DBread:RgnHandle no recovery %s", name);
    }
}

// The fields a read record starts without: run-time words and marks of the stamp it was made from.
void resetReadFields(OBJ** obj) {
    OBJ& r = **obj;
    r.undoPartner = 0;
    r.undoMark = 0;
    r.errPic = 0;
    if (!(r.flags & kObjFlagPlacementPoint)) r.changeBits = 0;
    r.maskRgn = r.dataHandle = r.poly = r.blockMarker = r.pastResult = 0;
    r.savedErrPic = 0;
    r.universal = r.pointMem = 0;
    r.ngCode = 0;
    r.cacheWorlds = 0;
    r.flags &= ~(UInt32(0x8) | UInt32(0x80000) | UInt32(0x80000000u));
    set<SInt16>(obj, 200, 0);
    set<SInt16>(obj, 202, 0);
    set<SInt16>(obj, 380, 0);
    set<SInt16>(obj, 382, 0);
    r.centreH = r.centreV = 0;
    r.referPics = r.referWork = 0;
    r.candidacySize = 0;
    r.candidacyBlock = 0;
    if (SInt8(r.kindByte102) < 0) set<SInt16>(obj, kObjKindByte102, 0);
    r.flags204 &= UInt16(0x827F);
    r.pic[0] = 0;
}

} // namespace

long ReadStampLib::array2obj(const Dict& dict, OBJ** target) const {
    if (!target || !*target) return 0;
    const auto image = getData(dict, "OBJ");
    // Only a whole record is taken: a shorter or longer one would leave fields of the target or
    // read past the value.
    if (image.size() != kStampDictObjSize) return 0;
    const UInt32 keepNext = (**target).next, keepPrev = (**target).prev;
    if (GetHandleSize(asHandle(target)) < long(kStampDictObjSize)) {
        SetHandleSize(asHandle(target), long(kStampDictObjSize));
        if (MemError() != noErr) return 0;
    }
    std::memcpy(*target, image.data(), kStampDictObjSize);
    OBJConvertToHost(*target, 4);
    resetReadFields(target);
    (**target).next = keepNext;
    (**target).prev = keepPrev;
    const short storedCount = (**target).picNum;
    (**target).picNum = 0;

    const auto data = getData(dict, "data");
    if (!data.empty()) (**target).dataHandle = HandleToId(handleWith(data));
    char name[kStampNameBufferSize];
    getStampNameText(target, name);

    readMask(target, getData(dict, "mask"), name);
    if (const auto bytes = getData(dict, "poly"); bytes.size() >= 10) {
        Handle h = handleWith(bytes);
        if (h) {
            SWAP_PolyFile(reinterpret_cast<PolyHandle>(h), 0);
            (**target).poly = HandleToId(h);
        }
    }
    if (const auto bytes = getData(dict, "blockMarkerHandle"); !bytes.empty()) {
        Handle h = handleWith(bytes);
        if (h) {
            q7n::marker::convertBlockMarkerBytes(*h, bytes.size());
            (**target).blockMarker = HandleToId(h);
        }
    }
    if (const auto bytes = getData(dict, "pastHandle"); !bytes.empty()) {
        Handle h = handleWith(bytes);
        if (h) {
            if (bytes.size() >= 4) q7n::swapField32(*h);
            (**target).pastResult = HandleToId(h);
        }
    }

    // Pictures go back into their own slots: a slot left empty keeps its place, so the pictures
    // after it are not lost.
    if (const auto it = dict.find("pictures"); it != dict.end() && it->second.dict()) {
        const Dict& pics = *it->second.dict();
        long count = storedCount;
        if (const auto n = dict.find("numPic"); n != dict.end() && n->second.isInteger())
            count = long(*n->second.number());
        count = std::clamp<long>(count, 0, kMaxObjPictures);
        if (count > 0 && FitObjHandleSizeWithNumPic(target, short(count)) == 1) {
            for (long i = 0; i < count; ++i) setPicSlotId(target, int(i), 0);
            (**target).picNum = short(count);
            for (long i = 0; i < count; ++i) {
                char key[32];
                std::snprintf(key, sizeof key, "picture%ld", i);
                const auto bytes = getData(pics, key);
                if (bytes.empty()) continue;
                Handle h = handleWith(bytes);
                if (!h) continue;
                if (bytes.size() >= 2) q7n::swapField16(*h);
                setPicSlotId(target, int(i), HandleToId(h));
            }
        }
    }

    auto add = [&](UniObj** u) {
        if (u) addUniversalHandleTypes(target, u);
    };
    if (UniObj** u = newAttachment(getData(dict, "ReplaceColorTypeUniversal"))) {
        q7n::uni::convertReplaceColor(reinterpret_cast<UInt8*>(*u),
                                      std::size_t(GetHandleSize(reinterpret_cast<Handle>(u))), -1);
        add(u);
    }
    if (UniObj** g = newAttachment(getData(dict, "GroupTypeUniversal"))) {
        q7n::uni::convertGroup(reinterpret_cast<UInt8*>(*g),
                               std::size_t(GetHandleSize(reinterpret_cast<Handle>(g))), -1);
        // Member stamp numbers belong to the program the stamp came from; the names give them anew.
        const long count = groupMemberCount(g);
        for (long i = 0; i < count; ++i) setGroupEntryStamp(g, i, 0);
        add(g);
    }
    if (UniObj** u = newAttachment(getData(dict, "SolPasteTypeUniversal"))) {
        q7n::uni::convertSolPaste(reinterpret_cast<UInt8*>(*u),
                                  std::size_t(GetHandleSize(reinterpret_cast<Handle>(u))));
        add(u);
    }
    add(newAttachment(getData(dict, "ExtraPartTypeUniversal")));
    if (UniObj** u = newAttachment(getData(dict, "SymbolObjTypeUniversal"))) {
        q7n::uni::convertPack(reinterpret_cast<UInt8*>(*u),
                              std::size_t(GetHandleSize(reinterpret_cast<Handle>(u))), true);
        add(u);
    }
    if (UniObj** u = newAttachment(getData(dict, "CellAid2TypeUniversal"))) {
        if (LoadTempCellAidUin(u))
            add(u);
        else
            DisposeHandle(reinterpret_cast<Handle>(u));
    }
    add(combinedAttachment(getData(dict, "HistDeChecksUniversal"), kHistDeChecksUniversal));
    add(combinedAttachment(getData(dict, "PicListTypeUniversal"), kPicListTypeUniversal));
    for (int type : q7n::files::kFutureUniTypes)
        add(newAttachment(getData(dict, "FutureUni" + std::to_string(type - 10))));
    for (int i = 0; i < q7n::files::kICUniCount; ++i) {
        UniObj** u = newAttachment(getData(dict, "ICUni" + std::to_string(i)));
        if (!u) break;
        add(u);
    }
    return 1;
}
