/*
 * Turns a cell-aid object into its stored adjustment list and judges what that list holds. The way
 * in is the attachment, whose payload carries a handle id that attachedList resolves; cellAidRoles
 * and cellAidRetryFlags build on it, while CellAidGetResult takes a list directly. Fields are read
 * by byte offset from the dereferenced handle, so callers rule out null first.
 */
#include "inspection/cellaid/cell_aid_correction.h"

#include <cstdlib>
#include <cstring>

#include "inspection/cellaid/cell_aid_run.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr std::size_t kAttachRotationOn = q7n::uni::kCellAidRotationOn;

float listFloat(AdjustPosList** list, std::size_t offset) {
    float f = 0;
    std::memcpy(&f, reinterpret_cast<const UInt8*>(*list) + offset, sizeof f);
    return f;
}
float recFloat(AdjustPosRec** rec, std::size_t offset) {
    float f = 0;
    std::memcpy(&f, reinterpret_cast<const UInt8*>(*rec) + offset, sizeof f);
    return f;
}
SInt32 listWord(AdjustPosList** list, std::size_t offset) {
    SInt32 w = 0;
    std::memcpy(&w, reinterpret_cast<const UInt8*>(*list) + offset, sizeof w);
    return w;
}

} // namespace

namespace q7n::cellaid {
AdjustPosList** attachedList(OBJ** obj) {
    UniObj** att = obj ? getUniversalHandle(obj, kCellAid2TypeUniversal) : nullptr;
    // An attachment cut short (a damaged program file) names no list.
    if (!att || std::size_t(GetHandleSize(reinterpret_cast<Handle>(att))) < q7n::uni::kCellAidList + 4)
        return nullptr;
    UInt32 id = 0;
    std::memcpy(&id, reinterpret_cast<const UInt8*>(*att) + q7n::uni::kCellAidList, 4);
    return q7n::obj::fromId<AdjustPosList>(id);
}

bool pictureOffsetAccepted(Point offset) {
    // The distance counts, not the direction: a large shift to the left or up is as far off as one
    // to the right or down.
    return !(std::abs(int(offset.h)) >= 36 && std::abs(int(offset.v)) >= 36);
}
} // namespace q7n::cellaid

// A missing list or record also gives 0, so 0 alone does not prove that a measurement took place.
short CellAidGetResult(AdjustPosList** list) {
    if (!list) return kCellAidCorrected;
    AdjustPosRec** rec = GetAdjustPosRecord(list, 0);
    if (!rec) return kCellAidCorrected;
    const float contrastMin = listFloat(list, q7n::adjust::kListContrastMin);
    // One weak axis is enough: with a minimum of 10, contrasts of 12 and 8 give 55, while exactly
    // 10 passes. Testing this before the judgement makes a flat area report 55 even if its offset
    // is untrusted too.
    if (contrastMin > recFloat(rec, q7n::adjust::kRecContrastX) ||
        contrastMin > recFloat(rec, q7n::adjust::kRecContrastY))
        return kCellAidFlat;
    float worst = 0, spread = 0;
    if (judgmentAdjustPos(list, &worst, &spread) == 1) return kCellAidUntrusted;
    return kCellAidCorrected;
}

// The two bits are independent: a mode of 2 is false here and true in isNewCellAidRetryWithCV, and
// 3 sets both.
Boolean isNewCellAidRetry() {
    return (q7n::prefs::read<SInt32>(kPrefCellAidRetryMode) & 1) != 0;
}

Boolean isNewCellAidRetryWithCV() {
    return (q7n::prefs::read<SInt32>(kPrefCellAidRetryMode) & 2) != 0;
}

OBJ** findAngleCheckInCellAid(OBJ** obj) {
    if (!obj) return nullptr;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindANGLE || q7n::obj::isHidden(o)) continue;
        // Equal moveX and moveY mean the same cell; overlapping rectangles alone would also match
        // objects of other cells.
        if ((**o).moveX != (**obj).moveX || (**o).moveY != (**obj).moveY) continue;
        Rect common{};
        if (SectRect(&(**o).rect, &(**obj).rect, &common)) return o;
    }
    return nullptr;
}

// On false the outputs stay untouched, so callers must not read them; either pointer may be null.
bool cellAidRoles(OBJ** obj, bool* listOn, bool* rotationOn) {
    UniObj** att = obj ? getUniversalHandle(obj, kCellAid2TypeUniversal) : nullptr;
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    if (!att || !list) return false;
    SInt32 rotation = 0;
    std::memcpy(&rotation, reinterpret_cast<const UInt8*>(*att) + kAttachRotationOn, 4);
    if (listOn) *listOn = listWord(list, q7n::adjust::kListDisabled) == 0;
    if (rotationOn) *rotationOn = rotation != 0;
    return true;
}

// Points into the list's own block, so writes change the list, and the pointer goes stale once
// that block moves or is disposed.
SInt32* cellAidRetryFlags(OBJ** obj) {
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    if (!list) return nullptr;
    return reinterpret_cast<SInt32*>(reinterpret_cast<UInt8*>(*list) + q7n::adjust::kListAidFlags);
}
