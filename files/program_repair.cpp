// Repairs and version up after loading a program.
#include "files/program_repair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/stamp_identity.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/group_names.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_turns.h"
#include "platform/log/debug_log.h"
#include "platform/system/byte_order.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/ui/alerts.h"

using namespace q7n::obj;

namespace q7n::files {

namespace {

constexpr SInt16 kICLeadGapMark = 513;     // word +68 of a polygon that was an IC lead gap object
constexpr long kBrokenPictureArea = 16000; // pixels: smaller pictures without a size are broken
constexpr UInt32 kFlagSearchMargin182 = kObjFlagSearchMargin182;
constexpr std::size_t kGroupMemberCount = 164; // group record: 32-bit member count
constexpr std::size_t kGroupMembers = 168;     // first 36-byte member entry
constexpr std::size_t kGroupMemberSize = 36;
constexpr std::size_t kGroupNamesAfterSpare = 204; // names block: 204 + 36 n

template <typename T> T rd(const void* base, std::size_t at) {
    T v;
    std::memcpy(&v, static_cast<const char*>(base) + at, sizeof(T));
    return v;
}
template <typename T> void wr(void* base, std::size_t at, T v) {
    std::memcpy(static_cast<char*>(base) + at, &v, sizeof(T));
}

// The name text of a stamp (its data block), empty when it has none.
std::string nameOf(OBJ** o) {
    Handle h = dataHandle(o);
    if (!h) return {};
    const long size = GetHandleSize(h);
    const char* p = *h;
    return std::string(p, strnlen(p, std::size_t(size)));
}

// Replaces an object's name text, keeping its data handle.
bool setNameOf(OBJ** o, std::string_view name) {
    Handle h = dataHandle(o);
    if (!h) {
        h = newHandleClear(long(name.size() + 1));
        if (!h) return false;
        (**o).dataHandle = HandleToId(h);
    } else if (!setHandleSize(h, long(name.size() + 1))) {
        return false;
    }
    std::memcpy(*h, name.data(), name.size());
    (*h)[name.size()] = 0;
    return true;
}

char separatorChar() {
    return char(q7n::prefs::read<SInt32>(kPrefSeparatorChar) & 0xFF);
}

// The stamp of a number for the rescue of board objects: the stamp store's lookup, after the
// editing tools' name list is set up once.
OBJ** stampForRescue(short number, bool* listBuilt) {
    if (!*listBuilt) Hooks<EditingFileHooks>::get().setupStampNameList();
    *listBuilt = true;
    return plainStampFromSearchList(number);
}

// Gives `target` the mask of `source` turned by `angle` degrees. A target left without a mask
// is a plain rectangle, never a region object without its region.
void takeTurnedMask(OBJ** source, OBJ** target, short angle) {
    (**target).kind = kKindRGN;
    plainTurnCopyMask(source, target, angle);
    if (!maskRgn(target)) (**target).kind = kKindRECT;
}

// Renames the child entries of every pack of sides A, B and the stamps that name `from`; the
// count per side.
std::array<long, 3> renamePackChildren(const std::string& from, const std::string& to) {
    std::array<long, 3> counts{};
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            SymbolObjUni** rec = q7n::pack::record(o);
            for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                // A name that fills its whole field without a terminator names no stamp.
                const std::string_view name = q7n::pack::stampName(rec, i);
                if (name.size() == q7n::uni::kPackStampNameSize || name != from) continue;
                q7n::pack::setStampName(rec, i, to);
                ++counts[std::size_t(side)];
            }
        }
    }
    return counts;
}

// The centre of one object as floats, and a pack's frame brought together with its rectangle.
void renewCentre(OBJ** o, bool frameFromObject) {
    if ((**o).kind == kKindPACK) {
        if (frameFromObject) {
            if (SymbolObjUni** rec = q7n::pack::record(o)) q7n::pack::setPackRect(rec, (**o).rect);
        }
        SymObject(o, 1, nullptr);
        if (SymbolObjUni** rec = q7n::pack::record(o)) {
            const Rect frame = q7n::pack::packRect(rec);
            const Rect r = (**o).rect;
            if (std::memcmp(&frame, &r, sizeof(Rect)) != 0) {
                const float x = float((long(r.left) + r.right) * 0.5);
                const float y = float((long(r.top) + r.bottom) * 0.5);
                const float fx = float((long(frame.left) + frame.right) * 0.5);
                const float fy = float((long(frame.top) + frame.bottom) * 0.5);
                if (long(fx - x) != 0 || long(fy - y) != 0) {
                    const long dw = (long(frame.right) - frame.left) - (long(r.right) - r.left);
                    const long dh = (long(frame.bottom) - frame.top) - (long(r.bottom) - r.top);
                    if (std::abs(dw) > 3 || std::abs(dh) > 3)
                        q7n::pack::setPackRect(rec, r);
                    else
                        (**o).rect = frame;
                }
                q7n::pack::setCenter(rec, x, y);
            }
        }
    }
    const Rect r = (**o).rect;
    (**o).originalCentreX = float((long(r.left) + r.right) * 0.5);
    (**o).originalCentreY = float((long(r.top) + r.bottom) * 0.5);
}

void renewCentres(bool frameFromObject) {
    if (gSide != kSideA && gSide != kSideB) return;
    for (OBJ** o = getHeadObj(); o; o = next(o)) renewCentre(o, frameFromObject);
}

// Splits a line of the exchange text at a separator, keeping empty fields.
std::vector<std::string> splitText(const std::string& text, std::string_view sep) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = text.find(sep, at);
        if (found == std::string::npos) {
            out.push_back(text.substr(at));
            return out;
        }
        out.push_back(text.substr(at, found - at));
        at = found + sep.size();
    }
}

// The column of a letter "A" to "N"; -1 for anything else.
int columnIndex(const std::string& letter) {
    static constexpr std::string_view kColumns = "ABCDEFGHIJKLMN";
    if (letter.size() != 1) return -1;
    const std::size_t at = kColumns.find(letter[0]);
    return at == std::string_view::npos ? -1 : int(at);
}

// A code converted to the stamp names' encoding; nothing when it does not convert or does not
// fit the table's 127 bytes.
std::optional<std::string> storedCode(const std::string& utf8) {
    auto code = q7n::enc::fromUTF8(utf8, kShiftJISStringEncoding);
    if (!code || code->empty() || code->size() > 127 || code->find('\0') != std::string::npos)
        return std::nullopt;
    return code;
}

// The new name of a stamp whose last name starts with an old code, or nothing.
std::optional<std::string> convertedName(const std::string& name, const std::vector<MCPartsCode>& table) {
    char folder[256] = {};
    char last[256] = {};
    if (name.size() > 255) return std::nullopt;
    GetFolderAndLastName(name.c_str(), folder, last);
    for (const MCPartsCode& e : table) {
        if (std::strncmp(last, e.oldCode, std::size_t(e.oldLength)) != 0) continue;
        char out[256] = {};
        const long n = MC_MakeStampName(last, folder, out, &e);
        return std::string(out, std::size_t(n));
    }
    return std::nullopt;
}

} // namespace

OBJ** plainStampFromSearchList(short number) {
    return getShapeObj2(number);
}

void plainTurnCopyMask(OBJ** from, OBJ** to, short angle) {
    turnCopyMask(from, to, angle, 0);
}

long falseMask(OBJ** obj, ProgramReader& in, std::uint32_t length, short side) {
    if (length != 10 || in.left() < 10) return 0;
    std::uint8_t b[10];
    if (!in.read(b, 10) || !in.unread(10)) return 0;
    const bool allZero = std::all_of(b, b + 10, [](std::uint8_t v) { return v == 0; });
    const bool zero123 = b[1] == 0 && b[2] == 0 && b[3] == 0;
    long skipped = 0;
    OBJ& r = **obj;
    if (side == kSideStamp) {
        if (zero123 && b[4] != 0xFF) {
            if (allZero) {
                skipped = 10;
                DebugPrintfWithTime(
                    "[mask] Because the reading of the mask was not possible(0), skipped in this. "
                    "( side is stamp:%d)",
                    int(r.stampNo));
            } else {
                skipped = 1;
                DebugPrintfWithTime("[mask] Because the reading of the mask was not possible(1), skipped in "
                                    "this.\xE3\x80\x80( side is stamp:%d)",
                                    int(r.stampNo));
            }
        }
    } else if (zero123 && b[4] == 100) {
        skipped = 1;
        r.kind = kKindRECT;
        DebugPrintfWithTime(
            "[mask] Because the reading of the mask was not possible, skipped in this(%ld,%ld) zData:%d",
            long(r.moveX), long(r.moveY), int(r.stampNo));
    } else if (allZero) {
        skipped = 10;
        DebugPrintfWithTime(
            "[mask] Because the reading of the mask was not possible, skipped in this. ( side is %d "
            "zData:%d)(%ld,%ld)",
            int(side), int(r.stampNo), long(r.moveX), long(r.moveY));
    }
    if (skipped) {
        in.skip(std::uint64_t(skipped));
        if ((**obj).kind == kKindRGN) (**obj).kind = kKindRECT;
    }
    return skipped;
}

std::filesystem::path mcExchangePath() {
    return q7n::folders::mapPath("/Users/Shared/mc_exchange.csv");
}

std::filesystem::path mcSettingPath() {
    return q7n::folders::mapPath("/Users/Shared/mc_setting.plist");
}

std::vector<MCPartsCode> MC_BuildTable(const std::string& text, long startLine, const std::string& oldColumn,
                                       const std::string& newColumn) {
    std::vector<MCPartsCode> table;
    const int oldIdx = columnIndex(oldColumn);
    const int newIdx = columnIndex(newColumn);
    if (oldIdx < 0 || newIdx < 0) {
        DebugPrintfWithTime("[MC] Error!! oldCodeIdx or newCodeIdx are something wrong.");
        return table;
    }
    if (startLine <= 0) {
        DebugPrintfWithTime("[MC] Error!! startLine was 0");
        return table;
    }
    const std::vector<std::string> lines = splitText(text, "\r\n");
    if (long(lines.size()) <= startLine) {
        DebugPrintfWithTime("[MC] Error!! ConvertTextLine:%d < StartLine:%d", int(lines.size()),
                            int(startLine));
        return table;
    }
    for (std::size_t i = std::size_t(startLine - 1); i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitText(lines[i], ",");
        if (fields.size() < 2 || std::size_t(std::max(oldIdx, newIdx)) >= fields.size()) continue;
        const std::string& o = fields[std::size_t(oldIdx)];
        const std::string& n = fields[std::size_t(newIdx)];
        if (o.empty() || n.empty()) continue;
        const auto oldCode = storedCode(o);
        const auto newCode = storedCode(n);
        if (!oldCode || !newCode) {
            // Codes the table cannot hold whole are left out rather than cut into other codes.
            DebugPrintfWithTime("[MC] line %d skipped: code too long or not convertible", int(i + 1));
            continue;
        }
        MCPartsCode e{};
        std::memcpy(e.oldCode, oldCode->data(), oldCode->size());
        std::memcpy(e.newCode, newCode->data(), newCode->size());
        e.oldLength = SInt32(oldCode->size());
        table.push_back(e);
    }
    return table;
}

} // namespace q7n::files

using namespace q7n::files;

long falseMask(OBJ** obj, short refNum, long length, short side) {
    if (!obj || length < 0) return 0;
    ProgramReader in(refNum);
    if (in.error() != noErr) return 0;
    const long skipped = q7n::files::falseMask(obj, in, std::uint32_t(length), side);
    in.syncMark();
    return skipped;
}

void myPercentClear(short side) {
    for (long s = std::max<long>(side, kSideA); s <= kSideStamp; ++s)
        for (OBJ** o = getHeadObjSide(s); o; o = next(o)) (**o).kindWord44 = 0;
}

void CleanupStampSideBlockNo() {
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) (**o).blockNo = 0;
}

void UpDateRollFlagForPolyType() {
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if ((**o).kind != kKindPOLY || !poly(o)) continue;
            const UInt16 flag = UInt16((**o).rollFlag);
            if ((flag & 3) == 3)
                (**o).rollFlag = SInt16((flag & 0x8000) | 1);
            else if ((flag & 3) == 1)
                (**o).rollFlag = SInt16((flag & 0x8000) | 3);
        }
    }
}

bool isLeadGap(OBJ** o) {
    return (**o).kind == kKindPOLY && (**o).filterParam68 == kICLeadGapMark;
}

namespace {

// Asks whether the lead-gap polygons found go back to their own kind, and turns them when so.
void offerLeadGapRecovery() {
    if (doCaution(129, 66) != 1) return;
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if (isLeadGap(o)) (**o).kind = kKindICGAP;
}

} // namespace

bool checkPictureWords(OBJ** o) {
    OBJ& r = **o;
    r.kindWord184 = 0;
    if (r.kind != kKindCHIP) {
        if (!(r.flags & kFlagSearchMargin182)) {
            r.searchMargins2 = 0;
        } else if (r.searchMargins2 == 0) {
            r.flags &= ~kFlagSearchMargin182;
        }
    }
    // An object without pictures has no slots to measure.
    if (r.picNum <= 0) return false;
    const long slots = std::min<long>(r.picNum, picSlotCapacity(o));
    for (long i = 0; i < slots; ++i) {
        PicHandle pic = picSlot(o, int(i));
        if (!pic) continue;
        const long size = GetHandleSize(reinterpret_cast<Handle>(pic));
        // A block shorter than a picture's head is no picture at all.
        if (size < long(sizeof(Picture))) return true;
        // The head is big-endian, as the picture codec writes it.
        const auto* head = reinterpret_cast<const std::uint8_t*>(*pic);
        const SInt16 picSize = SInt16(q7n::getBE16(head));
        // Only a picture without its size word is judged by its frame: the frame is not read for
        // the others.
        if (picSize <= 0) {
            Rect frame{};
            QDGetPictureBounds(pic, &frame);
            const long area = (long(frame.right) - frame.left) * (long(frame.bottom) - frame.top);
            if (area < kBrokenPictureArea) return true;
        }
    }
    return false;
}

void recoveryICLeadGapObj() {
    bool any = false;
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o && !any; o = next(o)) any = isLeadGap(o);
    if (any) offerLeadGapRecovery();
}

void checkPictureFormat() {
    for (long side : {kSideA, kSideB})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if (checkPictureWords(o)) disposePicHandle(o);
}

namespace {

void versionUp(short version, const BoardPictureCheck* checked) {
    SideScope scope(kSideA);
    if (version == 1) {
        for (std::size_t at = 92; at <= 112; at += 4) q7n::config::set<SInt32>(at, 0);
        clearLogdata();
        const std::size_t from[3] = {52, 56, 60};
        const std::size_t to[3] = {128, 136, 144};
        for (int i = 0; i < 3; ++i) {
            q7n::config::set<SInt32>(to[i], q7n::config::get<SInt32>(from[i]));
            q7n::config::set<SInt32>(to[i] + 4, 0);
        }
        if (OBJ** first = getHeadObjSide(kSideA)) {
            bool cleared = false;
            if (!dataHandle(first)) cleared = clearObjDatas() != 0;
            first = getHeadObjSide(kSideA);
            if (!cleared && first && !pastResult(first))
                q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().clearAllPast();
        }
    }
    if (version == 1 || version == 2) {
        UInt32 feature = q7n::config::get<UInt32>(kConfigFeatureWordByte);
        if (!(feature & 0x1)) {
            q7n::model::dupHooks().arrangeBlock();
            Hooks<InspectionFileHooks>::get().markerObjVerUp25();
            feature |= 0x1;
        }
        if (!(feature & 0x2)) {
            myPercentClear(kSideA);
            q7n::config::set<SInt32>(168, 0);
            feature |= 0x2;
        }
        feature |= 0x4;
        if (!(feature & 0x8)) {
            UpDateRollFlagForPolyType();
            feature |= 0x8;
        }
        feature |= 0x10;
        q7n::config::set<UInt32>(kConfigFeatureWordByte, feature);
    }
    if (version == 4) {
        const UInt32 feature = q7n::config::get<UInt32>(kConfigFeatureWordByte);
        if (!(feature & kFeatureVersion4Step) && (q7n::prefs::read<UInt8>(kPrefVersionUp1986) & 0x4))
            q7n::config::set<UInt8>(kConfigFlagBytes2690,
                                    UInt8(q7n::config::get<UInt8>(kConfigFlagBytes2690) | 0x1));
    }
    Hooks<InspectionFileHooks>::get().upDateMarkerV2();
    // The lead-gap search and the picture check share one walk of sides A and B; the stamps are
    // searched only when the board has no lead gap. The words the picture check sets (+182, +184,
    // the margin flag) are set on that walk, before the lead-gap question and the area records'
    // version up: the question turns only polygons into lead gaps (the check asks only whether
    // an object is a chip), and the area records are attachments of type 5, which neither read
    // nor set those words. The pictures that are no pictures go where they went before, after
    // the version up, so that the store's disposal notices keep their place among the hooks.
    BoardPictureCheck walked;
    if (!checked) {
        for (long side : {kSideA, kSideB}) {
            for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
                walked.leadGap = walked.leadGap || isLeadGap(o);
                if (checkPictureWords(o)) walked.broken.push_back(o);
            }
        }
        checked = &walked;
    }
    bool leadGap = checked->leadGap;
    for (OBJ** o = getHeadObjSide(kSideStamp); o && !leadGap; o = next(o)) leadGap = isLeadGap(o);
    if (leadGap) offerLeadGapRecovery();
    Hooks<MeasurementFileHooks>::get().areaTypeUniVersionUp();
    for (OBJ** o : checked->broken) disposePicHandle(o);
}

} // namespace

void doAutoVersionUp(short version) {
    versionUp(version, nullptr);
}

void doAutoVersionUp(short version, const BoardPictureCheck& checked) {
    versionUp(version, &checked);
}

Boolean rescueFalseMask() {
    return rescueFalseMask(true, true);
}

Boolean rescueFalseMask(bool stampsFlagged, bool boardFlagged) {
    bool rescued = false;
    for (OBJ** st = stampsFlagged ? getHeadObjSide(kSideStamp) : nullptr; st; st = next(st)) {
        if (!((**st).kindByte219 & kObjFalseMaskFlag)) continue;
        OBJ** giver = nullptr;
        for (long side : {kSideA, kSideB}) {
            for (OBJ** o = getHeadObjSide(side); o && !giver; o = next(o))
                if ((**o).stampNo == (**st).stampNo && !((**o).kindByte219 & kObjFalseMaskFlag) && maskRgn(o))
                    giver = o;
            if (giver) break;
        }
        (**st).kindByte219 &= UInt8(~kObjFalseMaskFlag);
        if (giver) {
            const short angle =
                short(rollFlag2AngleNeg((**st).rollFlag) - rollFlag2AngleNeg((**giver).rollFlag) + 360);
            takeTurnedMask(giver, st, angle);
            SetTimeStamp(st, 0);
            rescued = true;
        } else {
            DebugPrintfWithTime("[mask] Rescure false Mask(2) NG type:%d zData:%d %s", int((**st).kind),
                                int((**st).stampNo), nameOf(st).c_str());
        }
    }
    bool listBuilt = false;
    for (long side : {kSideA, kSideB}) {
        for (OBJ** o = boardFlagged ? getHeadObjSide(side) : nullptr; o; o = next(o)) {
            if (!((**o).kindByte219 & kObjFalseMaskFlag)) continue;
            (**o).kindByte219 &= UInt8(~kObjFalseMaskFlag);
            OBJ** st = (**o).stampNo != 0 ? stampForRescue((**o).stampNo, &listBuilt) : nullptr;
            if (st && maskRgn(st)) {
                const short angle =
                    short(rollFlag2AngleNeg((**o).rollFlag) - rollFlag2AngleNeg((**st).rollFlag) + 360);
                takeTurnedMask(st, o, angle);
                setModifyDay(o);
                rescued = true;
            } else {
                DebugPrintfWithTime("[mask] Rescure false Mask(%d) NG type:%d zData:%d %s", int(side),
                                    int((**o).kind), int((**o).stampNo), st ? nameOf(st).c_str() : "");
            }
        }
    }
    return rescued;
}

void JointGroupStampNameToZ() {
    SideScope scope(kSideStamp);
    for (OBJ** st = getHeadObjSide(kSideStamp); st; st = next(st)) {
        if (!((**st).groupFlags & kObjGroupFlagStampNames)) continue;
        UniObj** g = getUniversalHandle(st, kGroupTypeUniversal);
        if (!g) continue;
        const long size = GetHandleSize(reinterpret_cast<Handle>(g));
        if (size < long(kGroupMembers)) continue;
        const long members = rd<SInt32>(*g, kGroupMemberCount);
        const long namesAt = long(kGroupNamesAfterSpare) + long(kGroupMemberSize) * members;
        if (members < 0 || namesAt > size) continue;
        // The names, each zero-terminated: the group's own stamp, then one per member. A name cut
        // off by the record's end is no name.
        std::vector<std::string> names;
        for (long at = namesAt; at < size && long(names.size()) <= members;) {
            const char* p = reinterpret_cast<const char*>(*g) + at;
            const std::size_t n = strnlen(p, std::size_t(size - at));
            if (at + long(n) >= size) break;
            names.emplace_back(p, n);
            at += long(n) + 1;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty()) continue;
            OBJ** named = getStampWithNameNoSetNowStamp(names[i].c_str());
            if (!named) continue;
            const SInt16 number = (**named).stampNo;
            if (i == 0)
                (**st).srcStampNo = number;
            else
                wr<SInt32>(*g, kGroupMembers + kGroupMemberSize * (i - 1), SInt32(number));
        }
        DelGroupStampName(st);
    }
}

void Renewal_original_object_center() {
    renewCentres(false);
}

void Renewal_original_object_center(OBJ** obj) {
    if (obj && (gSide == kSideA || gSide == kSideB)) renewCentre(obj, false);
}

void Renewal_original_object_centerForAutoDeal() {
    renewCentres(true);
}

void AddFolderChar(OBJ** obj, char c) {
    if (!obj || !dataHandle(obj)) return;
    std::string name = nameOf(obj);
    const std::size_t at = name.rfind(separatorChar());
    if (at == std::string::npos) return;
    name.insert(at, 1, c);
    setNameOf(obj, name);
}

long MC_MakeStampName(const char* lastName, const char* folder, char* out, const MCPartsCode* entry) {
    if (!out) return 0;
    out[0] = 0;
    if (!lastName || !folder || !entry) return 0;
    const std::size_t lastLength = std::strlen(lastName);
    const std::size_t skip =
        std::min<std::size_t>(std::size_t(std::max<SInt32>(entry->oldLength, 0)), lastLength);
    std::string name = folder;
    name += std::string_view(entry->newCode, strnlen(entry->newCode, sizeof entry->newCode));
    name += lastName + skip;
    const std::size_t n = q7n::enc::fitCharacters(name, kShiftJISStringEncoding, 255);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    return long(n);
}

long MC_ConvertStampNames() {
    std::error_code ec;
    const auto exchange = mcExchangePath();
    if (!std::filesystem::exists(exchange, ec) || std::filesystem::is_directory(exchange, ec)) return 0;
    const std::uint64_t readStart = q7n::time::microseconds();

    q7n::plist::ReadStatus status = q7n::plist::ReadStatus::Ok;
    auto settings = q7n::plist::readFile(mcSettingPath(), &status);
    if (!settings || !settings->isDict()) {
        q7n::plist::Dict d;
        d["StartLine"] = q7n::plist::Value(6);
        d["OldPartsCode"] = q7n::plist::Value("B");
        d["NewPartsCode"] = q7n::plist::Value("D");
        settings = q7n::plist::Value(std::move(d));
        // A settings file that exists but cannot be read is the site's: it is not replaced.
        if (status == q7n::plist::ReadStatus::Missing)
            q7n::plist::writeFile(mcSettingPath(), *settings);
        else
            DebugPrintfWithTime("[MC] mc_setting.plist unreadable: the standard settings are used");
    }
    auto text = [&](const char* key) {
        const q7n::plist::Value* v = settings->find(key);
        return v && v->string() ? *v->string() : std::string();
    };
    const q7n::plist::Value* start = settings->find("StartLine");
    const long startLine = start && start->number() ? long(*start->number()) : 0;

    std::ifstream file(exchange, std::ios::binary);
    if (!file) return 0;
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto utf8 = q7n::enc::toUTF8(raw, kShiftJISStringEncoding);
    if (!utf8) return 0;
    const std::vector<MCPartsCode> table =
        MC_BuildTable(*utf8, startLine, text("OldPartsCode"), text("NewPartsCode"));
    if (table.empty()) return 0;
    const std::uint64_t convertStart = q7n::time::microseconds();

    long renamed = 0;
    // Pass 0 renames the pack stamps; pass 1 the others, carrying each new name into the child
    // entries of the packs that name the stamp.
    for (int pass = 0; pass < 2; ++pass) {
        for (OBJ** st = getHeadObjSide(kSideStamp); st; st = next(st)) {
            if (((**st).kind == kKindPACK) != (pass == 0)) continue;
            const std::string old = nameOf(st);
            const auto fresh = convertedName(old, table);
            if (!fresh || *fresh == old) continue;
            if (pass == 1) {
                const auto n = renamePackChildren(old, *fresh);
                DebugPrintfWithTime("[MC] %s -> %s count A:%d B:%d C:%d", old.c_str(), fresh->c_str(),
                                    int(n[0]), int(n[1]), int(n[2]));
            }
            if (setNameOf(st, *fresh)) ++renamed;
        }
    }
    const std::uint64_t end = q7n::time::microseconds();
    DebugPrintfWithTime("[MC] read time:%f convert time = %f\n", double(convertStart - readStart) / 1e6,
                        double(end - convertStart) / 1e6);
    return renamed;
}
