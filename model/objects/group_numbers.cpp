// Group counters, renumbering after a load, and instance selection.
#include "model/objects/group_numbers.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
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

// The repair of members that lost their group record, gathered on the side's one walk. A member
// takes a copy of the record of its group's first member in list order that has one at that
// moment: the first donor of the list, or a member repaired before it that stands in front of that
// donor. Keeping that first holder per group makes the repair one pass over the members, whatever
// the length of the list.
class GroupRecordRepair {
public:
    // Called for every object of the side in list order, once its group number is final.
    void note(OBJ** o) {
        const SInt16 group = (**o).groupNo;
        if (group != 0) {
            if (!getGroupRecord(o))
                withoutRecord_.push_back({o, place_});
            else
                holder_.try_emplace(group, Member{o, place_});
        }
        ++place_;
    }
    void give() {
        for (const Member& m : withoutRecord_) {
            const auto it = holder_.find((**m.obj).groupNo);
            if (it == holder_.end()) continue;
            if (UniObj** copy = q7n::uni::duplicateAttachment(getGroupRecord(it->second.obj)))
                addUniversalHandleTypes(m.obj, copy);
            if (m.place < it->second.place && getGroupRecord(m.obj)) it->second = m;
        }
    }

private:
    struct Member {
        OBJ** obj;
        std::size_t place; // in list order
    };
    std::vector<Member> withoutRecord_;
    std::unordered_map<SInt16, Member> holder_;
    std::size_t place_ = 0;
};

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
        // Members without a group record and their donors: found on the same walk (nothing below
        // gives or takes a record but the repair after it), so that the list is walked once.
        GroupRecordRepair repair;
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            OBJ& r = **o;
            if (r.groupNo != 0 && r.groupNo < gGroupID) r.groupNo = SInt16(r.groupNo + gGroupID);
            if (r.groupSubNo != 0 && r.groupSubNo < gGroupSubID)
                r.groupSubNo = SInt16(r.groupSubNo + gGroupSubID);
            DelGroupStampName(o);
            maxGroup = std::max(maxGroup, (**o).groupNo);
            maxSub = std::max(maxSub, (**o).groupSubNo);
            repair.note(o);
        }
        repair.give();
    }
    gGroupID = SInt16(maxGroup + 1);
    gGroupSubID = SInt16(maxSub + 1);
}

void RepairGroupMemberRecords(long side) {
    SideScope scope(side);
    GroupRecordRepair repair;
    for (OBJ** o = getHeadObj(); o; o = next(o)) repair.note(o);
    repair.give();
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
