// Reading a program file into the side lists.
#include "files/program_load.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file_hooks.h"
#include "files/load_completion.h"
#include "files/model_variation.h"
#include "files/open_panel.h"
#include "files/program_list.h"
#include "files/program_records.h"
#include "files/program_repair.h"
#include "files/recent_files.h"
#include "files/record_convert.h"
#include "files/stamp_library.h"
#include "files/uuid_dict_file.h"
#include "model/markers/marker_record.h"
#include "model/objects/group_names.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_file.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/stamps/group_editing.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/region_masks.h"
#include "platform/system/byte_order.h"
#include "platform/system/clock.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/toolbox/handle_arena.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alerts.h"
#include "platform/ui/progress_bar.h"

using namespace q7n::obj;
using q7n::HandleArena;
using q7n::files::LoadOutcome;
using q7n::files::ProgramReader;

namespace q7n::files {

bool keepsStampPicBit(SInt16 kind) {
    switch (kind) {
    case kKindICGAP:
    case kKindCELLA:
    case kKindBADM:
    case kKindSOLD:
    case kKindSOLDM:
    case kKindCAPT:
    case kKindDONUT:
    case kKindSLIT:
    case kKindSCRA:
    case kKindANGLE:
    case kKindCCCC:
    case kKindKADO:
    case kKindB_NB:
    case kKindB_FM:
    case kKindFLXD:
        return true;
    default:
        return kind >= 200 && kind <= 208;
    }
}

namespace {

constexpr char kLoadErrorStamp[] = "!!!Load_Error_Stamp!!!";
// Flag bits cleared on every loaded record: NG (3), hidden for the moment (19), 25 and 31.
constexpr UInt32 kLoadFlagMask = 0x7DF7FFF7;
// The side-B loader clears only bits 19 and 31.
constexpr UInt32 kSideBFlagMask = 0x7FF7FFFF;
constexpr UInt16 kFlags204LoadMask = 0x827F;

template <typename T> void put(OBJ** o, std::size_t at, T v) {
    std::memcpy(reinterpret_cast<char*>(*o) + at, &v, sizeof(T));
}
template <typename T> T get(OBJ** o, std::size_t at) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(*o) + at, sizeof(T));
    return v;
}

std::size_t storedRecordSize(short version) {
    return version == 1 ? kOldObjSize : version <= 3 ? kObjSizeV2 : std::size_t(kObjBaseSize);
}

void showText(const char* text) {
    Str255 p;
    q7n::toPascal(text, p);
    doErrorOut2(p);
}

bool isRectEmpty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

// While the parts of an object are read whose whole stored length the memory guard has already
// let through: the file position where that length ends (-1 otherwise) and the length. A block
// lying within it needs no guard of its own; one reaching past it (a damaged length word) is
// still guarded.
thread_local std::int64_t gPartsRoomCheckedUntil = -1;
thread_local long gPartsRoomCheckedLength = 0;

struct PartsRoomChecked {
    PartsRoomChecked(std::int64_t end, long length) {
        gPartsRoomCheckedUntil = end;
        gPartsRoomCheckedLength = length;
    }
    ~PartsRoomChecked() {
        gPartsRoomCheckedUntil = -1;
        gPartsRoomCheckedLength = 0;
    }
    PartsRoomChecked(const PartsRoomChecked&) = delete;
    PartsRoomChecked& operator=(const PartsRoomChecked&) = delete;
};

// Whether the bytes of the file up to `end` lie within an object's length the guard let through.
bool roomChecked(std::int64_t end) {
    return end <= gPartsRoomCheckedUntil;
}

// A block of `n` bytes into a new handle; null after a read error or when memory is short.
Handle readBlock(ProgramReader& in, std::uint32_t n) {
    if (std::int64_t(n) > in.left()) return nullptr;
    Handle h = roomChecked(in.position() + std::int64_t(n)) ? NewHandle(long(n)) : newHandle(long(n));
    if (!h) return nullptr;
    if (!in.read(*h, n)) {
        DisposeHandle(h);
        return nullptr;
    }
    return h;
}

// Reads a length word and checks that the file holds that many bytes.
bool readLength(ProgramReader& in, std::uint32_t* n) {
    return in.readU32(n) && std::int64_t(*n) <= in.left();
}

// The run-time fields of a record just read: ids and pointers of another run, and marks that
// belong to the session.
void clearRunTimeFields(OBJ** o, bool sideBOnly) {
    OBJ& r = **o;
    r.next = 0;
    r.undoPartner = 0;
    r.undoMark = 0;
    r.ngCode = 0;
    r.errPic = 0;
    r.poly = 0;
    r.blockMarker = 0;
    r.pastResult = 0;
    r.savedErrPic = 0;
    r.universal = 0;
    r.pointMem = 0;
    r.prev = 0;
    r.cacheWorlds = 0;
    r.maskRgn = 0;
    r.dataHandle = 0;
    r.kindWords198[1] = 0; // +200
    r.referPics = 0;
    r.referWork = 0;
    r.candidacySize = 0;
    r.candidacyBlock = 0;
    // Picture slot 0 lies inside the base record and holds an id of the writer's run.
    setPicSlotId(o, 0, 0);
    if (sideBOnly) {
        r.changeBits = 0;
        r.flags &= kSideBFlagMask;
    } else {
        put<SInt16>(o, 410, 0);
        r.ngCount = 0;
        if (!(r.flags & kObjFlagPlacementPoint)) r.changeBits = 0;
        r.flags &= kLoadFlagMask;
    }
}

// Brings a record of an older file up to date (kinds, moved bytes, cleared words).
void updateOldRecord(OBJ** o, std::uint32_t feature) {
    OBJ& r = **o;
    if (r.kind == kKindOldV45) r.kind = kKindV45;
    if (!(feature & kFeatureByte195Moved)) {
        r.kindByte194 = r.worldNo;
        r.worldNo = 0;
    }
    if (SInt8(r.kindByte102) < 0) put<SInt16>(o, kObjKindByte102, 0);
    if (SInt32(feature) < 256) {
        if (r.kind == kKindEP) {
            r.kind = kKindRECT;
            r.filterFlags = 0;
        }
        r.kindBytes206[3] = 0;            // +209
        put<SInt16>(o, 207, 0);           // +207
        r.kindBytes206[0] &= UInt8(~0x3); // +206, low two bits
    }
    r.flags204 &= kFlags204LoadMask;
    r.exactCentreX = 0;
    r.exactCentreY = 0;
}

// The stamp-picture use bit (flag bit 18) after loading.
void setStampPicBit(OBJ** o) {
    OBJ& r = **o;
    if (r.kind == kKind3DCA) {
        r.kindBytes460[1] = 1;                                // +461
        put<UInt8>(o, 379, UInt8(get<UInt8>(o, 379) & ~0x1)); // bit 0 of +379
        return;
    }
    if (keepsStampPicBit(r.kind)) return;
    if (r.stampNo != 0)
        r.flags |= kObjFlagStampPicLocked;
    else
        r.flags &= ~kObjFlagStampPicLocked;
}

// A stamp's name block must end with a zero.
bool terminateName(Handle h) {
    const long size = GetHandleSize(h);
    if (size > 0 && std::memchr(*h, 0, std::size_t(size))) return true;
    if (!setHandleSize(h, size + 1)) return false;
    (*h)[size] = 0;
    return true;
}

void setLoadErrorName(OBJ** o) {
    Handle h = dataHandle(o);
    const long n = long(sizeof kLoadErrorStamp);
    if (!h) {
        h = newHandle(n);
        if (!h) return;
        (**o).dataHandle = HandleToId(h);
    } else if (!setHandleSize(h, n)) {
        return;
    }
    std::memcpy(*h, kLoadErrorStamp, std::size_t(n));
}

// Repairs the hidden grouped objects without stamp of sides A and B from their group records;
// the count of those left unrepaired.
long repairGroupFrames() {
    long unrepaired = 0;
    for (long side : {kSideA, kSideB}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            OBJ& r = **o;
            if (!(r.flags & kObjFlagHidden) || r.groupNo == 0 || r.stampNo != 0) continue;
            bool repaired = false;
            UniObj** g = getUniversalHandle(o, kGroupTypeUniversal);
            const long size = g ? GetHandleSize(reinterpret_cast<Handle>(g)) : 0;
            if (g && size >= 168) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(*g);
                SInt32 groupNo, members;
                std::memcpy(&groupNo, b + 32, 4);
                std::memcpy(&members, b + 164, 4);
                const long inside = (size - 168) / 36;
                const long count = std::min<long>(std::max<SInt32>(members, 0), inside);
                if (groupNo == r.groupNo) {
                    for (long i = 0; i < count; ++i) {
                        const std::uint8_t* e = b + 168 + 36 * i;
                        SInt32 stamp;
                        SInt16 kind, top, left, bottom, right;
                        std::memcpy(&stamp, e, 4);
                        std::memcpy(&kind, e + 4, 2);
                        std::memcpy(&top, e + 6, 2);
                        std::memcpy(&left, e + 8, 2);
                        std::memcpy(&bottom, e + 10, 2);
                        std::memcpy(&right, e + 12, 2);
                        if (kind != r.kind) continue;
                        // Same width and height, in 17-bit arithmetic.
                        if (long(r.rect.right) + left != long(r.rect.left) + right) continue;
                        if (long(r.rect.bottom) + top != long(r.rect.top) + bottom) continue;
                        if (findStampObj(SInt16(stamp))) {
                            (**o).flags &= ~kObjFlagHidden;
                            (**o).stampNo = SInt16(stamp);
                            repaired = true;
                        }
                        break;
                    }
                }
            }
            if (!repaired) ++unrepaired;
        }
    }
    return unrepaired;
}

void progress(short text, long long start, std::int64_t done, std::int64_t total, bool* started,
              bool* refused) {
    if (*refused) return;
    if (!*started) {
        if (static_cast<long long>(q7n::time::ticks()) - start < 61) return;
        if (done * 2 >= total) {
            *refused = true;
            return;
        }
        *started = true;
    }
    plainShowProgress(text, done, total);
}

} // namespace

void plainShowProgress(short textIndex, std::int64_t done, std::int64_t total) {
    Str255 message;
    q7n::toPascal(getCStrings(140, textIndex), message);
    drawProgressBar(total, done, message);
}

void plainCloseProgress() {
    closeProgressBar();
}

bool readObjectParts(OBJ** obj, short side, ProgramReader& in, short version, std::uint32_t feature) {
    const short storedCount = (**obj).picNum;
    (**obj).picNum = 0;
    (**obj).maskRgn = 0;
    (**obj).dataHandle = 0;
    (**obj).poly = 0;
    (**obj).blockMarker = 0;
    (**obj).pastResult = 0;
    {
        OBJ& r = **obj;
        r.centreH = SInt16((long(r.rect.left) + r.rect.right) * 0.5);
        r.centreV = SInt16((long(r.rect.top) + r.rect.bottom) * 0.5);
        r.runWords220[0] = r.runWords220[1] = 0;
        r.originalCentreX = r.originalCentreY = 0;
        r.referPics = r.referWork = 0;
        r.candidacySize = 0;
        r.candidacyBlock = 0;
    }
    if (storedCount < 0 || storedCount > kMaxStoredPictures) return false;

    // Pictures.
    const bool pack = (**obj).kind == kKindPACK && side != kSideStamp;
    short kept = 0;
    // The record's size once asked, then followed as pictures grow it (-1: to be asked).
    long recordSize = -1;
    for (short i = 0; i < storedCount; ++i) {
        std::uint32_t len = 0;
        if (!readLength(in, &len)) return false;
        if (pack) {
            if (!in.skip(len)) return false;
            continue;
        }
        Handle pic = readBlock(in, len);
        if (!pic && len != 0) return false;
        if (!pic) continue;
        // The block was made `len` bytes long just now: its head is converted and its frame read
        // from those bytes, without asking the handle again.
        const std::span<std::uint8_t> head(reinterpret_cast<std::uint8_t*>(*pic), len);
        convertPicHeadBytes(head.data(), head.size());
        // Frames are stored big-endian like every 16-bit field of a picture's header, and stay so
        // in memory: the picture codec reads them so (a frame read in host order came out empty
        // for every picture taught from a world, and the picture was lost).
        const Rect frame = len >= 10 ? q7n::qd::pictureBounds(head) : Rect{};
        if (len < 10 || isRectEmpty(frame)) {
            DisposeHandle(pic);
            continue;
        }
        // The guard is not asked again where the object's stored length it let through holds this
        // picture and is no shorter than the record grown by the picture's slot (an old, shorter
        // record is grown to the full size and may outgrow it).
        const auto picture = reinterpret_cast<PicHandle>(pic);
        if (recordSize < 0) recordSize = GetHandleSize(reinterpret_cast<Handle>(obj));
        if (roomChecked(in.position()) && recordSize + 4 <= gPartsRoomCheckedLength) {
            recordSize = addPicRoomChecked(obj, picture, recordSize);
            if (recordSize == 0) return false;
        } else {
            if (!addPic(obj, picture)) return false;
            recordSize = -1;
        }
        ++kept;
    }
    if ((pack || kept == 0) && storedCount > 0) {
        if (FitObjHandleSizeWithNumPic(obj, storedCount) != 1) return false;
        for (short i = kept; i < storedCount; ++i) setPicSlotId(obj, i, 0);
        (**obj).picNum = storedCount;
    }

    // Mask.
    std::uint32_t len = 0;
    if (!readLength(in, &len)) return false;
    if (len != 0) {
        const long skipped = falseMask(obj, in, len, side);
        if (skipped > 0) {
            (**obj).kindByte219 |= kObjFalseMaskFlag;
        } else {
            // Decoded where the bytes lie in the reader's buffer, copied out only when they do not.
            std::vector<std::uint8_t> copied;
            const std::uint8_t* stored = in.view(len);
            if (!stored) {
                copied.resize(len);
                if (!in.read(copied.data(), len)) return false;
                stored = copied.data();
            }
            RgnHandle region = q7n::rgn::readStoredRegion(std::span(stored, len));
            if (region) {
                (**obj).maskRgn = HandleToId(reinterpret_cast<Handle>(region));
            } else {
                // Bytes that are no region are dropped, never kept where region code reads them.
                DebugPrintfWithTime("[mask] damaged mask dropped side:%d zData:%d len:%lu", int(side),
                                    int((**obj).stampNo), static_cast<unsigned long>(len));
                if ((**obj).kind == kKindRGN) (**obj).kind = kKindRECT;
            }
        }
    } else if ((**obj).kind == kKindRGN) {
        (**obj).kind = kKindRECT;
    }

    // Data: a stamp's name, or a board object's information record.
    if (!readLength(in, &len)) return false;
    if (len != 0) {
        Handle data = readBlock(in, len);
        if (!data) return false;
        (**obj).dataHandle = HandleToId(data);
        if (side == kSideStamp) {
            if (!terminateName(data)) return false;
        } else if (len == std::uint32_t(kObjInfoSize)) {
            // A board object's 100-byte block is its information record: recorded as one, with the
            // handle ids it stored cleared before anything can follow them.
            const UInt32 note = infoField<UInt32>(data, kInfoNote);
            if (note != 0)
                DebugPrintfWithTime("(*ih)->notePtr:%p", reinterpret_cast<void*>(std::uintptr_t(note)));
            // The block was made kObjInfoSize bytes long just now: recorded and converted as the
            // object's information record without its size and kind asked again.
            markObjInfoRecord(data, long(len));
            convertInfoBytes(*data, kObjInfoSize);
        }
    }

    if (version >= 2) {
        // Polygon.
        if (!readLength(in, &len)) return false;
        if (len != 0) {
            Handle h = readBlock(in, len);
            if (!h) return false;
            if (len < 10) {
                // Too short to be a polygon: dropped.
                DisposeHandle(h);
            } else {
                (**obj).poly = HandleToId(h);
                auto poly = reinterpret_cast<PolyHandle>(h);
                if (getBE16(*h) != 0) {
                    SWAP_PolyFile(poly, 0);
                    Rect bbox = (**poly).polyBBox;
                    Rect rect = (**obj).rect;
                    const Point pc = Rect2Center(&bbox);
                    const Point oc = Rect2Center(&rect);
                    if (pc.h != oc.h || pc.v != oc.v) {
                        OffsetPoly(poly, short(oc.h - pc.h), short(oc.v - pc.v));
                        if ((**obj).rollRectFlag != 0) {
                            Rect r2 = (**obj).rect2;
                            centerRectRect(&rect, &r2);
                            (**obj).rect2 = r2;
                        }
                    }
                }
            }
        }
        // Block marker.
        if (!readLength(in, &len)) return false;
        if (len != 0) {
            Handle h = readBlock(in, len);
            if (!h) return false;
            q7n::marker::convertBlockMarkerBytes(*h, std::size_t(len));
            if (len >= kMarkerRecSize)
                Hooks<InspectionFileHooks>::get().markerAfterLoad(reinterpret_cast<MarkerRec*>(*h));
            (**obj).blockMarker = HandleToId(h);
        }
        // Past block: only its first word is big-endian.
        if (!readLength(in, &len)) return false;
        if (len != 0) {
            Handle h = readBlock(in, len);
            if (!h) return false;
            if (len >= 4) q7n::swapField32(*h);
            (**obj).pastResult = HandleToId(h);
        }
        if (SInt32(feature) <= 3) {
            // The old trailer: a count and that many bytes, nothing when the count's first byte
            // is 0x80 or more.
            std::uint32_t count = 0;
            if (!in.readU32(&count)) return false;
            if (count < 0x80000000u && !in.skip(count)) return false;
        } else {
            // Most objects store no attachments, only a zero total: that word is read here, and
            // the attachment reader reads only a block that holds some.
            if (in.left() < 4) return false;
            std::uint32_t total = 0;
            if (!in.readU32(&total)) return false;
            if (total != 0) {
                if (!in.unread(4)) return false;
                std::int64_t left = in.left();
                if (readObjUniversalHandle(obj, in, &left, &feature) != 0) return false;
            }
            if (side == kSideStamp && (**obj).groupNo != 0) {
                AddGroupFolderNameInFile(obj);
                DelGroupStampName(obj);
            }
        }
    }

    if (version <= 2) {
        OBJ& r = **obj;
        if (r.defaultParam == 0 && (r.kind < 32 || r.kind == kKindEP) && r.kind != kKindCELLA)
            r.defaultParam = q7n::prefs::read<SInt16>(kPrefDefaultObjParam);
    }
    if (side == kSideStamp) (**obj).blockNo = (**obj).stampNo;
    if ((**obj).kind == kKindHISTs) Hooks<LearnedDifferenceFileHooks>::get().makeHistDeMaskForLoad(obj);
    return true;
}

namespace {

// What one pass over the file keeps.
struct Reading {
    ProgramReader& in;
    short version = 0;
    std::uint32_t feature = 0;
    long objects = 0;
    long groupedWithoutStamp = 0;
    bool ok = true;
    bool damaged = false;
    bool ended = false;
    long long start = 0;
    bool progressStarted = false;
    bool progressRefused = false;
    // The progress is looked at again from here on: the clock is not read for every object.
    std::int64_t progressAt = 0;
    short progressText = 5; // of list 140: loading the program (8: loading stamps)
    // The whole program's load keeps notes of each object read for its completion.
    LoadNotes* notes = nullptr;
    // Where the records are carved, apart from their parts; null: with them.
    HandleArena* records = nullptr;
};

// The arenas of a load: the records one after the other in one, their parts in the other (the
// current one while the file is read). The walks after the load touch a few fields of every
// record: through records at an even stride the memory ahead is fetched while they step, through
// records scattered among parts of every size each step waited for its record.
class LoadArenas {
public:
    explicit LoadArenas(std::int64_t fileSize)
        : records_(std::size_t(std::max<std::int64_t>(fileSize, 0))),
          parts_(std::size_t(std::max<std::int64_t>(fileSize, 0))) {}
    HandleArena& records() { return records_; }

private:
    HandleArena records_; // opened first, closed last: arenas close in the reverse order
    HandleArena parts_;
};

// The length word of a block; a wrong one marks the file damaged (reading then stops).
bool expectLength(Reading& rd, long expected) {
    bool resynced = false;
    const short r = rd.in.checkLength(expected, &resynced);
    if (resynced) rd.damaged = true;
    if (r == 0) return true;
    rd.damaged = true;
    return false;
}

// The format word and the configuration table into `table` (4,296 bytes, standard values
// first). false when the file is refused or the table cannot be read.
bool readHead(Reading& rd, std::uint8_t* table) {
    std::uint32_t word = 0;
    if (!rd.in.readU32(&word)) {
        diskError(rd.in.error());
        return false;
    }
    const short code = versionOfFormatWord(word);
    if (code < 0) {
        doMemError(140, 3);
        return false;
    }
    rd.version = code == 5 || code == 6 ? 4 : code == 320 ? 3 : code;
    const std::uint32_t length = rd.version <= 2 ? kConfigLengthV1 : kConfigLengthV4;
    if (!expectLength(rd, long(length))) return false;
    std::vector<std::uint8_t> stored(length);
    if (!rd.in.read(stored.data(), length)) {
        diskError(rd.in.error());
        rd.damaged = true;
        return false;
    }
    q7n::files::convertMyConfigBytes(stored.data(), length);
    std::memcpy(table, stored.data(), length);
    std::memcpy(&rd.feature, table + kConfigFeatureWordByte, 4);
    return true;
}

// The maker's in-line loader keeps its words with the program.
void applyInlineLoaderWords(std::uint8_t* table) {
    if (Hooks<MachineFileHooks>::get().inlineLoaderType() == 0) return;
    SInt32 w172;
    std::memcpy(&w172, table + kConfigInlineWords, 4);
    if (w172 == 0) {
        const std::size_t from[4] = {kPrefConfigWord43, kPrefConfigWord44, kPrefConfigWord45,
                                     kPrefConfigWord46};
        for (int i = 0; i < 4; ++i) {
            const SInt32 v = q7n::prefs::read<SInt32>(from[i]);
            std::memcpy(table + kConfigInlineWords + 4 * i, &v, 4);
        }
    }
}

void applyInlinePreferenceWords(std::uint8_t* table) {
    if (Hooks<MachineFileHooks>::get().inlineLoaderType() == 0) return;
    if (!(q7n::prefs::read<UInt8>(kPrefInlineFlags) & 0x2)) return;
    SInt32 a, b;
    std::memcpy(&a, table + kConfigInlineWord2718, 4);
    std::memcpy(&b, table + kConfigInlineWord2722, 4);
    if (a != 0 && b != 0) {
        q7n::prefs::write<SInt32>(kPrefInlineWord1274, a);
        q7n::prefs::write<SInt32>(kPrefInlineWord1278, b);
    } else {
        a = q7n::prefs::read<SInt32>(kPrefInlineWord1274);
        b = q7n::prefs::read<SInt32>(kPrefInlineWord1278);
        std::memcpy(table + kConfigInlineWord2718, &a, 4);
        std::memcpy(table + kConfigInlineWord2722, &b, 4);
    }
}

void startStampDatabaseCheck(Reading& rd, bool* alert10, bool* started) {
    auto& db = Hooks<StampDatabaseHooks>::get();
    if (!(rd.feature & kFeatureStampDatabase)) return;
    if (getUserLevel() == 1) return;
    if (db.checkDBUpdate() < 1) return;
    char name[kConfigTextSize + 1] = {};
    char category[kConfigTextSize + 1] = {};
    std::memcpy(name, q7n::config::bytes() + kConfigDBName, kConfigTextSize);
    std::memcpy(category, q7n::config::bytes() + kConfigDBCategory, kConfigTextSize);
    const double time = q7n::config::get<double>(kConfigDBTime);
    if (name[0] == 0 || category[0] == 0 || time == 0) {
        *alert10 = true;
        return;
    }
    db.setCurrent(name, category, time);
    DebugPrintfWithTime("[DB]DBName='%s' Category='%s' time = %f", name, category, time);
    if (db.startLatestStampDateThread()) *started = true;
}

// Markers, view and whole-board picture of side s; false when reading must stop.
bool readSideHead(Reading& rd, long s) {
    if (!expectLength(rd, long(kMarkerLength))) return false;
    for (int k = 0; k < 2; ++k) {
        MarkerRec m{};
        if (!rd.in.read(&m, sizeof m)) {
            rd.damaged = true;
            return false;
        }
        MarkerConvertToHost(&m);
        Hooks<InspectionFileHooks>::get().markerAfterLoad(&m);
        ::marker[2 * s + k] = m;
    }
    if (!expectLength(rd, long(kGlobalViewLength))) return false;
    GlobalView v{};
    if (!rd.in.read(&v, sizeof v)) {
        rd.damaged = true;
        return false;
    }
    GlobalViewConvertToHost(&v);
    // The side's old picture goes before its record is replaced, so that no world is left behind.
    auto& board = Hooks<WholeBoardFileHooks>::get();
    board.clearWorld(s);
    gGView[s] = v;
    std::uint32_t len = 0;
    if (!rd.in.readU32(&len)) {
        rd.damaged = true;
        return false;
    }
    if (len == 0) return true;
    if (std::int64_t(len) > rd.in.left()) {
        doMemError(140, 3);
        rd.damaged = true;
        return false;
    }
    auto world = board.newWorld(s, len);
    if (world.empty()) {
        rd.ok = false;
        return false;
    }
    if (world.size() != len) {
        showText("Not same global picture size");
        rd.damaged = true;
        return false;
    }
    if (!rd.in.read(world.data(), len)) {
        rd.damaged = true;
        return false;
    }
    return true;
}

// Skips a side's head (side-B loader on the other sides).
bool skipSideHead(Reading& rd) {
    if (!expectLength(rd, long(kMarkerLength)) || !rd.in.skip(2 * kMarkerRecSize)) return false;
    if (!expectLength(rd, long(kGlobalViewLength)) || !rd.in.skip(kGlobalViewSize)) return false;
    std::uint32_t len = 0;
    return rd.in.readU32(&len) && rd.in.skip(len);
}

enum class ObjStep { Next, SideEnd, Stop };

// Reads one object of side s: appended after *tail. sideBOnly selects the differences of the
// side-B loader.
ObjStep readOneObject(Reading& rd, long s, OBJ*** tail, bool sideBOnly) {
    std::uint32_t sideWord = 0;
    if (!rd.in.readU32(&sideWord)) {
        rd.damaged = true;
        return ObjStep::Stop;
    }
    if (sideWord != std::uint32_t(s)) return ObjStep::SideEnd;
    std::uint32_t recordLength = 0;
    const std::size_t stored = storedRecordSize(rd.version);
    if (!rd.in.readU32(&recordLength) || std::int64_t(recordLength) > rd.in.left() ||
        recordLength < std::uint32_t(stored)) {
        doMemError(140, 3);
        rd.damaged = true;
        return ObjStep::Stop;
    }
    // Where the object's stored bytes (its record and every part) begin.
    const std::int64_t objectStart = rd.in.position();
    // An object that cannot be read stops the load, which then drops the whole program.
    auto notRead = [&rd, s](OBJ** o) {
        if (s == kSideStamp && o) setLoadErrorName(o);
        if (!comPeriFlag) {
            const char* text = getCStrings(128, 74);
            DebugPrintfWithTime("%s", text);
            showText(text);
        }
        rd.ok = false;
        return ObjStep::Stop;
    };
    // One question of the memory guard for the record and every stored part together: the
    // record's own allocation and the parts' question are answered from it.
    const long whole = long(recordLength) + kObjBaseSize;
    if (!memOverCheck(whole)) return notRead(nullptr);
    GrantedRoom granted(whole);
    OBJ** const before = *tail;
    const std::uint8_t* bytes = rd.in.view(stored);
    // The record grows by a slot's 4 bytes for each picture read (slot 0 in the base record
    // notwithstanding): it is made with room for the count it was stored with, so that it stays
    // in the arena instead of moving out to a heap block of its own.
    const long pictures = bytes ? long(q7n::getBE16(bytes + offsetof(OBJ, picNum))) : 0;
    const long slots = std::clamp<long>(pictures, 0, kMaxObjPictures);
    OBJ** o = nullptr;
    {
        std::optional<HandleArena::Use> inRecords;
        if (rd.records) inRecords.emplace(*rd.records);
        HandleArena::roomForNext(std::size_t(std::max(objSizeForPictures(slots), kObjBaseSize + 4 * slots)));
        // The record's stored bytes are read straight over it: only the rest is cleared.
        o = appendObj(before, stored);
    }
    if (!o) {
        rd.ok = false;
        return ObjStep::Stop;
    }
    *tail = o;
    const bool complete = bytes || rd.in.read(*o, stored);
    // A read that fails copies nothing: the record is a cleared one, as before it was read.
    if (!complete) std::memset(*o, 0, stored);
    copyObjBytes(*o, bytes ? bytes : reinterpret_cast<const std::uint8_t*>(*o), stored, rd.version);
    clearRunTimeFields(o, sideBOnly);
    // Objects are only ever appended at the tail here: the previous link is known now, and the
    // side's list needs no walk of its own to rebuild the links afterwards.
    setPrev(o, before);
    updateOldRecord(o, rd.feature);
    if (!sideBOnly) setStampPicBit(o);
    if (sideBOnly) (**o).refCon = 1;
    if (!complete) {
        (**o).picNum = 0;
        rd.damaged = true;
        if (rd.notes) rd.notes->note(o, s);
        return ObjStep::Stop;
    }
    bool partsRead = false;
    // The stored length holds all the parts (granted above, with the record).
    if (memOverCheck(long(recordLength))) {
        PartsRoomChecked checked(objectStart + std::int64_t(recordLength), long(recordLength));
        partsRead = readObjectParts(o, short(s), rd.in, rd.version, rd.feature);
    }
    if (!partsRead) return notRead(o);
    if (rd.notes) rd.notes->note(o, s);
    if (rd.in.position() >= rd.progressAt) {
        constexpr std::int64_t kProgressStep = 64 * 1024;
        rd.progressAt = rd.in.position() + kProgressStep;
        progress(rd.progressText, rd.start, rd.in.position(), rd.in.size(), &rd.progressStarted,
                 &rd.progressRefused);
    }
    if (s != kSideStamp && (**o).groupNo != 0 && (**o).stampNo == 0) {
        (**o).flags |= kObjFlagHidden;
        ++rd.groupedWithoutStamp;
    }
    ++rd.objects;
    return ObjStep::Next;
}

// A side's objects up to its end mark. A file that ends before the end mark was cut: what was
// read stays, and the file counts as damaged.
ObjStep readSideObjects(Reading& rd, long s, bool sideBOnly) {
    OBJ** tail = getTailObj(s);
    ObjStep step = ObjStep::Next;
    while (step == ObjStep::Next && rd.in.left() > 0) step = readOneObject(rd, s, &tail, sideBOnly);
    if (step == ObjStep::Next) {
        DebugPrintfWithTime("[File Operation] side %ld ends without its end mark", s);
        rd.damaged = true;
        return ObjStep::Stop;
    }
    return step;
}

bool sameAsTitle(WindowRef window, const FSSpec& spec) {
    // Without a window there is no title to compare.
    const std::string title = Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window);
    return !title.empty() && title == q7n::fromPascal(spec.name);
}

std::string pathText(const FSSpec& spec) {
    if (auto p = q7n::fm::pathOf(spec)) return p->string();
    return q7n::fromPascal(spec.name);
}

// Chooses the file to load; 0 or 2 to return at once, 1 to go on.
UInt8 chooseFile(WindowRef window, FSSpec* spec, bool* fromDialog, FSSpec* variation, bool* loadedVariation) {
    bool recognised = false;
    if (spec->name[0] != 0) {
        const OSType type = checkFileType(spec);
        if (type == 0 || type == kProgramTypeQ7VR) {
            spec->parID = -1;
            return 0;
        }
        if (type == kVariationFileType) {
            FSSpec program{};
            if (isVariationFile(spec, &program) != 0) {
                recognised = true;
                if (sameAsTitle(window, program)) {
                    closeVariationFile();
                    AddRecentList(spec);
                    loadVariationFile(spec);
                    *loadedVariation = true;
                    return 1;
                }
                *variation = *spec;
                *spec = program;
            }
        }
    } else {
        if (!getOpenFileNameWithPreview(spec, nullptr, nullptr, 0)) return 0;
        *fromDialog = true;
    }
    if (!recognised) {
        FSSpec program{};
        if (isVariationFile(spec, &program) != 0) {
            *variation = *spec;
            *spec = program;
        }
    }
    return 1;
}

} // namespace

} // namespace q7n::files

using namespace q7n::files;

Boolean ReadObject(OBJ** obj, short side, short refNum, SInt64* left, short version, long featureWord) {
    if (!obj) return false;
    ProgramReader in(refNum);
    if (in.error() != noErr) return false;
    const bool ok = readObjectParts(obj, side, in, version, std::uint32_t(featureWord));
    in.syncMark();
    if (left) *left = in.left();
    return ok;
}

namespace {

// The stamps appended after the old tail go again; the program's own stamps stay as they were.
void dropStampsAfter(OBJ** oldTail) {
    SideScope scope(kSideStamp);
    OBJ** s = oldTail ? next(oldTail) : getHeadObj();
    while (s) {
        OBJ** after = next(s);
        disposeObj(s);
        s = after;
    }
    updatePrevious();
}

// Skips the objects of side s (side word, length and that many bytes) up to the side's end
// mark; false when the file is cut inside them.
bool skipSideObjects(Reading& rd, long s) {
    for (;;) {
        std::uint32_t word = 0, length = 0;
        if (!rd.in.readU32(&word)) return false;
        if (word != std::uint32_t(s)) return true;
        if (!readLength(rd.in, &length) || !rd.in.skip(length)) return false;
    }
}

// Flag bits an imported stamp never brings: the NG mark, the moment's hiding and two marks of
// the writer's session.
constexpr UInt32 kImportClearedFlags = kObjFlagNG | kObjFlagHiddenForMoment | 0x02000000u | 0x80000000u;
constexpr std::size_t kGainSetEntries = 200;
constexpr std::size_t kGainSetEntrySize = 160;
constexpr std::size_t kGainSetUsedByte = 23;

// A stamp just read from the file: a new number above the program's, its stored number kept in
// the block number, and its merge code (2 when one of the program's own stamps bears its name).
void takeImportedStamp(OBJ** o, short number, OBJ** oldTail, std::uint8_t* table) {
    OBJ& r = **o;
    r.stampNo = number;
    r.refCon = 1;
    r.changeBits = 0;
    r.flags &= ~kImportClearedFlags;
    r.runWords220[0] = r.runWords220[1] = 0;
    char name[kStampNameBufferSize];
    getStampNameText(o, name);
    if (oldTail && checkDoubleBoxingStampName2(name, o, oldTail)) (**o).refCon = 2;
    const SInt16 gain = (**o).gainSet;
    if (gain >= 1 && gain <= 8)
        table[kGainSetEntries + kGainSetEntrySize * std::size_t(gain - 1) + kGainSetUsedByte] |= 0x80;
}

// A stamp read with its group record's names block in fixed 256-byte slots: the names (its own
// source stamp's first, then one per member entry) packed into consecutive zero-terminated texts
// right after the member entries, as the joining of group stamp numbers reads them, and the
// record shrunk to fit. A block cut short keeps the names it backs.
void packGroupStampNames(OBJ** st) {
    if (!((**st).groupFlags & kObjGroupFlagStampNames)) return;
    UniObj** g = getUniversalHandle(st, kGroupTypeUniversal);
    if (!g) return;
    const std::vector<std::string> names = groupStampNames(st);
    const long size = GetHandleSize(reinterpret_cast<Handle>(g));
    SInt32 members = 0;
    std::memcpy(&members, reinterpret_cast<const char*>(*g) + q7n::group::kCount, 4);
    const long namesAt = q7n::group::bareSize(members);
    if (members < 0 || namesAt > size) return;
    std::string packed;
    for (const std::string& name : names) {
        packed.append(name, 0, std::min<std::size_t>(name.size(), q7n::group::kNameSize - 1));
        packed.push_back('\0');
    }
    // Packed names never take more room than their slots did.
    std::memcpy(reinterpret_cast<char*>(*g) + namesAt, packed.data(), packed.size());
    SetHandleSize(reinterpret_cast<Handle>(g), namesAt + long(packed.size()));
}

// The stored source stamp number (+170) of a stamp whose packed names carry its own source
// stamp's name means a stamp of the other file; the name joins it to this program's later.
void clearNamedSourceStamps() {
    for (OBJ** st = getHeadObjSide(kSideStamp); st; st = next(st)) {
        if (!((**st).groupFlags & kObjGroupFlagStampNames)) continue;
        UniObj** g = getUniversalHandle(st, kGroupTypeUniversal);
        if (!g) continue;
        const long size = GetHandleSize(reinterpret_cast<Handle>(g));
        if (size < long(q7n::group::kEntries)) continue;
        SInt32 members = 0;
        std::memcpy(&members, reinterpret_cast<const char*>(*g) + q7n::group::kCount, 4);
        const long namesAt = q7n::group::bareSize(members);
        if (members >= 0 && namesAt < size && reinterpret_cast<const char*>(*g)[namesAt] != '\0')
            (**st).srcStampNo = 0;
    }
}

// Camera gain and lighting sets: one 160-byte entry per index 1 to 8 from byte 200 of the
// configuration; the word at +20 holds the set's flags, its top bit (bit 7 of byte 23 in memory
// order) marks an entry that imported stamps use.
constexpr std::size_t kGainSetFlagsWord = 20;

std::uint8_t* gainEntry(std::uint8_t* table, SInt16 index) {
    return table + kGainSetEntries + kGainSetEntrySize * std::size_t(index - 1);
}

// The file's gain sets against the program's: an index that no object of the program uses takes
// the file's set (without the import's use mark); an index in use whose set differs from the
// file's is kept, and the operator is told once.
void reconcileGainSets(OBJ** oldTail, std::uint8_t* fileTable) {
    long used[9] = {};
    plainCountFwTempGainObj(used);
    bool seen[9] = {};
    bool told = false;
    OBJ** s = oldTail ? next(oldTail) : getHeadObjSide(kSideStamp);
    for (; s; s = next(s)) {
        const SInt16 i = (**s).gainSet;
        if (i < 1 || i > 8 || seen[i]) continue;
        seen[i] = true;
        std::uint8_t* fromFile = gainEntry(fileTable, i);
        std::uint8_t* own = gainEntry(q7n::config::bytes(), i);
        if (used[i] == 0) {
            std::memcpy(own, fromFile, kGainSetEntrySize);
            own[kGainSetUsedByte] &= 0x7F;
            continue;
        }
        SInt32 flags = 0;
        std::memcpy(&flags, fromFile + kGainSetFlagsWord, 4);
        if (flags < 0 && !plainCompareTempGain(fromFile, own) && !told) {
            showText(getCStrings(129, 69));
            told = true;
        }
    }
}

} // namespace

long doLoadShape(FSSpec* spec) {
    if (!spec) return 0;
    setStampRefCon(0);
    if (spec->name[0] == 0 && !getOpenFileNameWithPreview(spec, nullptr, nullptr, 0)) return 0;
    if (checkFileType(spec) == kStampLibraryType) return LoadStampLib(pathText(*spec).c_str());

    Write2LogPrintf("[File Operation] doLoadShape:%s", q7n::fromPascal(spec->name).c_str());
    short ref = 0;
    if (FSpOpenDF(spec, fsRdPerm, &ref) != noErr) return 0;
    const long savedSide = gSide;
    OBJ** oldTail = getTailObj(kSideStamp);

    ProgramReader in(ref);
    Reading rd{in};
    rd.start = q7n::time::ticks();
    rd.progressText = 8;
    // The file's configuration goes into a private copy: the program's own stays untouched.
    std::vector<std::uint8_t> table(kMyConfigSize, 0);
    bool fine = in.error() == noErr && readHead(rd, table.data());
    if (fine) {
        applyInlineLoaderWords(table.data());
        fine = expectLength(rd, long(kPrintLength)) && in.skip(kPrintLength);
    }
    for (long s = kSideA; s <= kSideB && fine; ++s) fine = skipSideHead(rd) && skipSideObjects(rd, s);
    if (fine) fine = skipSideHead(rd);

    long imported = 0;
    long hidden = 0;
    bool stampFailed = false;
    if (fine) {
        HandleArena arena(std::size_t(std::max<std::int64_t>(in.left(), 0)));
        gSide = kSideStamp;
        OBJ** tail = oldTail;
        short number = getNewShapeNoMax();
        ObjStep step = ObjStep::Next;
        while (step == ObjStep::Next && in.left() > 0) {
            step = readOneObject(rd, kSideStamp, &tail, false);
            if (step != ObjStep::Next) break;
            takeImportedStamp(tail, number++, oldTail, table.data());
            packGroupStampNames(tail);
            if ((**tail).groupNo != 0) {
                (**tail).flags |= kObjFlagHidden;
                ++hidden;
            } else {
                ++imported;
            }
        }
        stampFailed = !rd.ok || rd.damaged;
    }
    bool failed = !fine || stampFailed;
    if (stampFailed) doMemError(140, 7);
    if (!failed && imported + hidden == 0) {
        doMemError(140, 9);
        failed = true;
    }
    if (failed) {
        dropStampsAfter(oldTail);
    } else {
        SideScope scope(kSideStamp);
        disposeHideObj(nullptr);
        short highest = 0;
        for (OBJ** s = getHeadObj(); s; s = next(s)) highest = std::max(highest, (**s).groupNo);
        SetGroupNum(short(highest + 1));
        clearNamedSourceStamps();
    }
    gSide = savedSide;
    FSClose(ref);
    plainCloseProgress();
    if (failed) return 0;

    if (!(rd.feature & 0x2)) myPercentClear(kSideStamp);
    checkUniversalHandleVersion();
    plainPackHaveToZoom(rd.feature);
    if (rd.version >= 3) reconcileGainSets(oldTail, table.data());
    return imported;
}

long doLoadShape(WindowRef /*window*/) {
    gSelObj = nullptr;
    OBJ** oldTail = getTailObj(kSideStamp);
    {
        SideScope scope(kSideStamp);
        clearUndo(nullptr);
    }
    auto& panels = Hooks<PanelFileHooks>::get();
    FSSpec spec{};
    bool convert = false;
    if (!panels.selectStampFile(!hasABSideObj(), &spec, &convert)) return 0;
    double from = 20.0;
    double to = 18.75;
    if (convert && !panels.selectMagnification(&from, &to)) return 0;

    const long imported = doLoadShape(&spec);
    CleanupStampSideBlockNo();
    if (convert && from != to) {
        OBJ** first = oldTail ? next(oldTail) : getHeadObjSide(kSideStamp);
        if (first) panels.resizeStamps(first, from, to);
    }
    if (imported > 0) {
        renameFolderOrGroup(oldTail);
        doStampToStamp(0, 0);
        JointGroupStampNameToZ();
        checkAndRejointEachObj();
    }
    ::updateUUIDFromDictFSSpec(&spec, getHeadObjSide(kSideStamp));
    Hooks<q7n::model::StampHooks>::get().setReferStampPicsAll(0);
    return imported;
}

UInt8 doLoad(WindowRef window, FSSpec* spec) {
    if (!spec) return 0;
    // The load's lines reach the log file as they are written; their sync to disk, which would
    // hold the load for milliseconds per line, is made once after it, away from the load.
    q7n::log::DeferredSync logSync;
    Hooks<BoardViewFileHooks>::get().closeStampList();
    zdataCorrectFlag = false;
    Hooks<StampDatabaseHooks>::get().clearUpdatedFlag();
    // The program before may have been bound to another database: a save after this load must
    // record this program's own.
    Hooks<StampDatabaseHooks>::get().currentInfoClear();
    Hooks<BarcodeFileHooks>::get().clearRollPrinterSheet();
    const bool keptInMemory = q7n::prefs::read<SInt32>(kPrefProgramsInMemory) != 0;
    if (keptInMemory && Hooks<KeptProgramsFileHooks>::get().willCrash()) return 2;

    if (spec->name[0] == 0 && gSide == kSideB && getHeadObjSide(kSideA)) {
        if (doCaution(132, 2) != 1) return 0;
        const SInt32 savedSide = SInt32(gSide);
        if (doLoadSideB(window, spec)) return 0;
        // The stamps before the import end at the old tail: the new ones are compared with those.
        OBJ** oldTail = getTailObj(kSideStamp);
        if (doLoadShape(spec) > 0) {
            renameFolderOrGroup(oldTail);
            JointGroupStampNameToZ();
            CleanupStampSideBlockNo();
            for (OBJ** o = getHeadObjSide(kSideB); o; o = next(o)) (**o).refCon = 0;
        }
        gSide = savedSide;
        return 1;
    }
    // The pictures decoded for the judgements of the program before are not kept past it.
    q7n::qd::forgetDecodedPictures();

    bool fromDialog = false;
    bool loadedVariation = false;
    FSSpec variation{};
    const UInt8 chosen = chooseFile(window, spec, &fromDialog, &variation, &loadedVariation);
    if (chosen != 1 || loadedVariation) return chosen;

    if (keptInMemory &&
        (::FindProgNode(q7n::fromPascal(spec->name).c_str()) != nullptr || sameAsTitle(window, *spec))) {
        showText("That file has already existed in RAM_File.");
        return 0;
    }
    if (sameAsTitle(window, *spec) && (upeddata || upedconfig)) {
        std::string text = getCStrings(140, 4);
        const std::string title = q7n::fromPascal(spec->name);
        if (auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, title);
        else
            text += " " + title;
        if (doCaution5(text.c_str(), "", "", "") != 1) return 2;
    }
    Write2LogPrintf("[File Operation] path:%s", pathText(*spec).c_str());
    short ref = 0;
    if (const OSErr err = FSpOpenDF(spec, fsRdPerm, &ref); err != noErr) {
        diskError(err);
        return 0;
    }

    // Reading: the program in memory is replaced.
    closeVariationFile();
    Hooks<BoardViewFileHooks>::get().hideZoomObjects();
    clearProgramObjects();
    if (fromDialog) ::DeleteProgNode(spec);
    // The program that gFs named is gone from memory: until this load succeeds the program is
    // untitled, so that a save cannot write an empty or partial program over that file.
    gFs = FSSpec{};

    ProgramReader in(ref);
    Reading rd{in};
    rd.start = q7n::time::ticks();
    bool dbAlert10 = false;
    bool dbStarted = false;
    LoadOutcome outcome;
    outcome.file = *spec;
    outcome.fromDialog = fromDialog;

    setStdConfig();
    std::vector<std::uint8_t> table(kMyConfigSize);
    std::memcpy(table.data(), q7n::config::bytes(), kMyConfigSize);
    bool headRead = in.error() == noErr && readHead(rd, table.data());
    LoadNotes notes;
    notes.picturesChecked = rd.version >= 3;
    rd.notes = &notes;
    // The program's records and their parts are carved from a few large blocks: one heap
    // allocation for thousands of handles, and the records lie one after another in file order
    // for the walks after.
    std::optional<LoadArenas> arena;
    if (headRead) {
        arena.emplace(in.size());
        rd.records = &arena->records();
    }
    if (headRead) {
        std::memcpy(q7n::config::bytes(), table.data(), kMyConfigSize);
        startStampDatabaseCheck(rd, &dbAlert10, &dbStarted);
        applyInlineLoaderWords(q7n::config::bytes());
        applyInlinePreferenceWords(q7n::config::bytes());
        if (expectLength(rd, long(kPrintLength))) {
            TPrint print{};
            if (in.read(&print, sizeof print)) {
                TPrintConvertToHost(&print);
                gMyTPrint = print;
                for (long s = 0; s < kProgramSideCount; ++s) {
                    gSide = s;
                    if (!readSideHead(rd, s)) break;
                    if (readSideObjects(rd, s, false) == ObjStep::Stop) break;
                    if (s == kSideStamp) rd.ended = true;
                }
            } else {
                rd.damaged = true;
            }
        }
    }
    arena.reset();
    rd.records = nullptr;
    notes.taken = true;
    notes.erasedAtEnd = objectsErased();
    if (rd.ended) {
        if (rd.objects == 0) {
            doMemError(140, 6);
        } else if (rd.groupedWithoutStamp > 0) {
            if (const long lost = repairGroupFrames(); lost > 0) {
                char text[128];
                std::snprintf(text, sizeof text, "%ld imperfect group frames were deleted.", lost);
                showText(text);
                for (long side : {kSideA, kSideB, kSideStamp}) {
                    SideScope scope(side);
                    clearUndo(nullptr);
                }
            }
        }
    }
    gSide = kSideA;
    Hooks<InspectionFileHooks>::get().switchMarker(kSideA);
    Hooks<InspectionFileHooks>::get().clearPosAid();
    if (rd.ended) ReGroupNumber(notes.current() ? notes.grouped : nullptr);
    FSClose(ref);
    plainCloseProgress();

    outcome.version = headRead ? rd.version : 0;
    outcome.featureWord = rd.feature;
    outcome.objectsRead = rd.objects;
    outcome.ok = rd.ok;
    outcome.readEnded = rd.ended;
    outcome.damaged = rd.damaged;
    outcome.aborted = comPeriFlag;
    outcome.headRead = headRead;
    outcome.dbAlert10 = dbAlert10;
    outcome.dbStarted = dbStarted;
    outcome.variation = variation;
    outcome.notes = &notes;
    return completeProgramLoad(window, spec, outcome);
}

Boolean doLoadSideB(WindowRef /*window*/, FSSpec* spec) {
    if (!spec) return true;
    if (spec->name[0] != 0) {
        const OSType type = checkFileType(spec);
        if (type == 0 || type == kProgramTypeQ7VR || type == kVariationFileType) return true;
    } else if (!getOpenFileNameWithPreview(spec, nullptr, nullptr, 0)) {
        return true;
    }
    short ref = 0;
    if (const OSErr err = FSpOpenDF(spec, fsRdPerm, &ref); err != noErr) {
        diskError(err);
        return true;
    }
    const long savedSide = gSide;
    auto clearSideB = [&] {
        SideScope scope(kSideB);
        Hooks<BoardViewFileHooks>::get().clearSideObj();
        Hooks<BoardViewFileHooks>::get().clearGlobalSide();
    };
    clearSideB();

    ProgramReader in(ref);
    Reading rd{in};
    rd.start = q7n::time::ticks();
    std::vector<std::uint8_t> table(kMyConfigSize);
    std::memcpy(table.data(), q7n::config::bytes(), kMyConfigSize);
    bool fine = in.error() == noErr && readHead(rd, table.data());
    if (fine) {
        applyInlineLoaderWords(table.data());
        fine = expectLength(rd, long(kPrintLength)) && in.skip(kPrintLength);
    }
    std::optional<LoadArenas> arena;
    if (fine) {
        arena.emplace(in.size());
        rd.records = &arena->records();
    }
    if (fine) {
        for (OBJ** st = getHeadObjSide(kSideStamp); st; st = next(st)) (**st).refCon = 0;
        for (long s = 0; s < kProgramSideCount && fine; ++s) {
            gSide = s;
            if (s == kSideB) {
                if (!readSideHead(rd, s)) break;
                if (readSideObjects(rd, s, true) == ObjStep::Stop) break;
            } else {
                if (!skipSideHead(rd)) {
                    rd.damaged = true;
                    break;
                }
                for (;;) {
                    std::uint32_t word = 0, length = 0;
                    if (!in.readU32(&word)) {
                        fine = s == kSideStamp && in.left() == 0;
                        break;
                    }
                    if (word != std::uint32_t(s)) break;
                    if (!in.readU32(&length) || !in.skip(length)) {
                        rd.damaged = true;
                        break;
                    }
                }
                if (rd.damaged) break;
            }
        }
    }
    arena.reset();
    rd.records = nullptr;
    const long sideBObjects = [] {
        long n = 0;
        for (OBJ** o = getHeadObjSide(kSideB); o; o = next(o)) ++n;
        return n;
    }();
    bool failed = !fine || !rd.ok || rd.damaged;
    if (!failed && sideBObjects == 0) {
        doMemError(140, 6);
        failed = true;
    } else if (rd.damaged && rd.ok) {
        // Half a side is not loaded: the side-B load is reported as failed.
        doMemError(140, 7);
    }
    gSide = savedSide;
    Hooks<InspectionFileHooks>::get().switchMarker(gSide);
    Hooks<InspectionFileHooks>::get().clearPosAid();
    FSClose(ref);
    plainCloseProgress();
    if (failed) {
        clearSideB();
        return true;
    }
    gSelObj = nullptr;
    checkUniversalHandleVersion();
    {
        SideScope scope(kSideB);
        Renewal_original_object_center();
    }
    return false;
}
