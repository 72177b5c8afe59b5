// Group counters, renumbering after a load, and instance selection.
#include "model/objects/group_numbers.h"

#include <algorithm>
#include <vector>

#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_names.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_impl.h"

using q7n::obj::next;

SInt16 gGroupID = 0;
SInt16 gGroupSubID = 0;
SInt16 IDMem = 0;
SInt16 SubIDMem = 0;

short GetGroupNum() {
    return gGroupID;
}
void SetGroupNum(short n) {
    if (n > gGroupID) gGroupID = n;
}
short GetGroupSubNum() {
    return gGroupSubID;
}
void SetGroupSubNum(short n) {
    if (n > gGroupSubID) gGroupSubID = n;
}
short AddMaxGroupSubNum(long n) {
    gGroupSubID = SInt16(gGroupSubID + n);
    return gGroupSubID;
}
void ClearGroupID() {
    gGroupID = gGroupSubID = IDMem = SubIDMem = 0;
}

short AutoIncrementGroupSubNum(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) {
        IDMem = SubIDMem = 0;
        return 0;
    }
    if ((**obj).groupNo == IDMem && (**obj).groupSubNo == SubIDMem) {
        (**obj).groupSubNo = gGroupSubID;
        return gGroupSubID;
    }
    IDMem = (**obj).groupNo;
    SubIDMem = (**obj).groupSubNo;
    gGroupSubID = SInt16(std::max(gGroupSubID, (**obj).groupSubNo) + 1);
    (**obj).groupSubNo = gGroupSubID;
    return gGroupSubID;
}

namespace {

// A member that lost its record takes the record of its group's first member on the current side
// that has one (by then, possibly one repaired before it).
void giveGroupRecords(const std::vector<OBJ**>& withoutRecord) {
    for (OBJ** o : withoutRecord) {
        for (OBJ** s = getHeadObj(); s; s = next(s)) {
            if (s == o || (**s).groupNo != (**o).groupNo) continue;
            UniObj** g = getGroupRecord(s);
            if (!g) continue;
            if (UniObj** copy = q7n::uni::duplicateAttachment(g)) addUniversalHandleTypes(o, copy);
            break;
        }
    }
}

} // namespace

void ReGroupNumber() {
    ReGroupNumber(nullptr);
}

void ReGroupNumber(const bool* grouped) {
    SInt16 maxGroup = 0, maxSub = 0;
    for (long side : {kSideA, kSideB, kSideStamp}) {
        SideScope scope(side);
        q7n::model::dupHooks().arrangeBlock();
        // Sorting into blocks numbers only the groups there are: a side without any has nothing
        // to renumber, no names to drop and no member to repair.
        if (grouped && !grouped[side]) continue;
        // Members without a group record, in list order: found on the same walk (nothing below
        // gives or takes a record but the repair after it), so that the list is walked once.
        std::vector<OBJ**> withoutRecord;
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            OBJ& r = **o;
            if (r.groupNo != 0 && r.groupNo < gGroupID) r.groupNo = SInt16(r.groupNo + gGroupID);
            if (r.groupSubNo != 0 && r.groupSubNo < gGroupSubID)
                r.groupSubNo = SInt16(r.groupSubNo + gGroupSubID);
            DelGroupStampName(o);
            maxGroup = std::max(maxGroup, (**o).groupNo);
            maxSub = std::max(maxSub, (**o).groupSubNo);
            if ((**o).groupNo != 0 && !getGroupRecord(o)) withoutRecord.push_back(o);
        }
        giveGroupRecords(withoutRecord);
    }
    gGroupID = SInt16(maxGroup + 1);
    gGroupSubID = SInt16(maxSub + 1);
}

void RepairGroupMemberRecords(long side) {
    SideScope scope(side);
    std::vector<OBJ**> withoutRecord;
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if ((**o).groupNo != 0 && !getGroupRecord(o)) withoutRecord.push_back(o);
    giveGroupRecords(withoutRecord);
}

void ReGroupStampSideNumber() {
    SInt16 largest = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) {
        if ((**s).groupNo != 0 && (**s).groupNo < gGroupID) (**s).groupNo = SInt16((**s).groupNo + gGroupID);
        if (UniObj** g = getGroupRecord(s))
            if (q7n::uni::has(g, q7n::group::kNumber, 4))
                q7n::uni::put32(g, q7n::group::kNumber, UInt32(SInt32((**s).groupNo)));
        largest = std::max(largest, (**s).groupNo);
    }
    gGroupID = largest;
}

namespace {

bool closedGroup(OBJ** obj) {
    return (**obj).groupNo != 0 && !((**obj).groupFlags & kGroupOpen);
}
void setSelected(OBJ** o, bool on) {
    if (on)
        (**o).flags |= kObjFlagSelected;
    else
        (**o).flags &= ~kObjFlagSelected;
}
template <typename F> void eachMember(OBJ** obj, F f) {
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) == 0) return;
    for (OBJ** m = first; m; m = next(m)) {
        f(m);
        if (m == last) break;
    }
}
void setTouched(OBJ** o, bool on) {
    (**o).groupFlags = SInt16(on ? ((**o).groupFlags | kGroupTouched) : ((**o).groupFlags & ~kGroupTouched));
}

} // namespace

void groupSelect(OBJ** obj) {
    if (!obj) return;
    setSelected(obj, true);
    if (!closedGroup(obj)) return;
    eachMember(obj, [](OBJ** m) {
        setSelected(m, true);
        setTouched(m, false);
    });
    setTouched(obj, true);
}

void groupInOneSelect(OBJ** obj) {
    if (!obj) return;
    setSelected(obj, true);
    if (!closedGroup(obj)) return;
    eachMember(obj, [](OBJ** m) { setTouched(m, false); });
    setTouched(obj, true);
}

void groupUnSelect(OBJ** obj) {
    if (!obj) return;
    setSelected(obj, false);
    if (!closedGroup(obj)) return;
    eachMember(obj, [](OBJ** m) {
        setSelected(m, false);
        setTouched(m, false);
    });
}

void UnSelectoGroupMember(OBJ** obj) {
    if (!obj || !((**obj).flags & kObjFlagSelected) || !closedGroup(obj)) return;
    eachMember(obj, [obj](OBJ** m) {
        if (m != obj) setSelected(m, false);
    });
}
