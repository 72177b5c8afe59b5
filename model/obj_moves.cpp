// Object offsets, move points and reference values.
#include "model/obj_moves.h"

#include <cstring>

#include "model/objects/dup_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_geometry.h"
#include "model/turns/turn_hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::model {

namespace {

using q7n::obj::set;

bool isPack(OBJ** obj) {
    return (**obj).kind == kKindPACK;
}

void clearCachedBoardPosition(OBJ** obj) {
    set<SInt32>(obj, kObjRealCentreX, 0);
    set<SInt32>(obj, kObjRealCentreY, 0);
}

// A cell aid's position-adjustment list measures against the move point it was made at; a
// shifted move point becomes its new reference.
constexpr std::size_t kAdjustReferenceX = 24, kAdjustReferenceY = 28;

// Follows the object's cell aid to the list ID stored in it and from there to the list, giving up
// quietly when a link is absent or too short. It copies the move point as it stands, so the caller
// must have shifted that first.
void setCellAidReference(OBJ** obj) {
    UniObj** cell = getUniversalHandle(obj, kCellAid2TypeUniversal);
    if (!cell || GetHandleSize(reinterpret_cast<Handle>(cell)) < long(q7n::uni::kCellAidList + 4)) return;
    UInt32 id = 0;
    std::memcpy(&id, reinterpret_cast<const char*>(*cell) + q7n::uni::kCellAidList, 4);
    Handle list = IdToHandle(id);
    // The list must reach byte 32, the end of the Y reference, before either value is written.
    if (!list || GetHandleSize(list) < long(kAdjustReferenceY + 4)) return;
    const SInt32 x = (**obj).moveX, y = (**obj).moveY;
    std::memcpy(*list + kAdjustReferenceX, &x, 4);
    std::memcpy(*list + kAdjustReferenceY, &y, 4);
}

} // namespace

// Unlike OffsetMovePoint, this leaves the move corrections and the cell aid's reference as they
// are.
void SetMovePoint(OBJ** obj, long x, long y) {
    if (!obj) return;
    (**obj).moveX = SInt32(x);
    (**obj).moveY = SInt32(y);
    // Negative kinds are markers. The hook runs after the new point is stored, so it can take the
    // point from the record.
    if ((**obj).kind < 0) dupHooks().updateMarkerPosition(obj);
    if (isPack(obj)) SetMovePointForSymbolObj(obj, x, y);
}

void OffsetMovePoint(OBJ** obj, long dx, long dy) {
    if (!obj) return;
    // A correction held for the old move point is dropped, not carried into the shifted one.
    set<SInt32>(obj, kObjMoveCorrectionX, 0);
    set<SInt32>(obj, kObjMoveCorrectionY, 0);
    clearCachedBoardPosition(obj);
    (**obj).moveX = SInt32((**obj).moveX + dx);
    (**obj).moveY = SInt32((**obj).moveY + dy);
    if ((**obj).kind < 0) dupHooks().updateMarkerPosition(obj);
    if (isPack(obj)) OffsetMovePointForSymbolObj(obj, dx, dy);
    // Comes after the shift because it copies moveX and moveY from the record as the new
    // reference.
    setCellAidReference(obj);
}

void ClearObjRefcon() {
    ::clearRefcon(getHeadObj());
}

void OffsetObjects(OBJ** obj, long dh, long dv) {
    if (!obj) return;
    constexpr SInt16 kMovesAlone = 0x1, kMovedWithGroup = 0x8;
    SInt16 groupFlags = (**obj).groupFlags;
    if ((**obj).groupNo != 0 && !(groupFlags & kMovesAlone)) {
        // An earlier call has already shifted this object with its group. When three members are
        // passed one after another, the first call shifts and marks the group and the other two
        // return here. Nothing here clears the mark, so it must be cleared elsewhere before the
        // group can move again.
        if (groupFlags & kMovedWithGroup) return;
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        if (GetGroupObj(obj, &first, &last) > 0 && first) {
            for (OBJ** o = first; o; o = q7n::obj::next(o)) {
                // Objects of other groups may lie between the first and last member in the list,
                // so each one's number is compared.
                if ((**o).groupNo == (**obj).groupNo) {
                    OffsetObj(o, dh, dv);
                    (**o).groupFlags = SInt16((**o).groupFlags | kMovedWithGroup);
                }
                // Tested after the shift, so that the last member is moved too.
                if (o == last) break;
            }
            return;
        }
    }
    // Reached by an ungrouped object, by one that moves alone, and by one whose group lookup found
    // no members.
    OffsetObj(obj, dh, dv);
}

} // namespace q7n::model
