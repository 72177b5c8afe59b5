// Editing placed groups.
#include "model/stamps/group_editing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/objects/edit_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_hooks.h"
#include "platform/ui/alerts.h"

using q7n::obj::next;
using q7n::obj::picSlotCapacity;
using q7n::obj::picSlotId;
using q7n::obj::setPicSlotId;

namespace {

std::vector<OBJ**> instanceOf(OBJ** obj) {
    std::vector<OBJ**> members;
    if (!obj || (**obj).groupNo == 0) return members;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) == 0) return members;
    for (OBJ** o = first; o; o = next(o)) {
        members.push_back(o);
        if (o == last) break;
    }
    return members;
}

// The pictures of a record, taken out of it (the record then holds none) or put back.
struct Pictures {
    SInt16 count = 0;
    std::vector<UInt32> ids;
};
Pictures takePictures(OBJ** o) {
    Pictures p;
    p.count = (**o).picNum;
    const int slots = std::min<int>(p.count, int(picSlotCapacity(o)));
    for (int i = 0; i < slots; ++i) {
        p.ids.push_back(picSlotId(o, i));
        setPicSlotId(o, i, 0);
    }
    (**o).picNum = 0;
    return p;
}
void disposePictures(const Pictures& p) {
    for (UInt32 id : p.ids)
        if (id) DisposeHandle(q7n::IdToHandle(id));
}
// Frees what the record holds now and gives it the kept pictures again; false when the record
// cannot hold them (they are freed then, as the record's own pictures would have been).
bool putPictures(OBJ** o, const Pictures& p) {
    disposePicHandle(o);
    if (picSlotCapacity(o) < long(p.ids.size()) &&
        !setHandleSize(reinterpret_cast<Handle>(o), objSizeForPictures(long(p.ids.size())))) {
        disposePictures(p);
        return false;
    }
    for (std::size_t i = 0; i < p.ids.size(); ++i) setPicSlotId(o, int(i), p.ids[i]);
    (**o).picNum = p.count;
    return true;
}

std::string folderOfStamp(OBJ** s) {
    char name[kStampNameBufferSize] = {};
    getStampNameText(s, name);
    GetFolderName(name);
    return name;
}

} // namespace

short doGroupEdit(OBJ** obj) {
    const std::vector<OBJ**> members = instanceOf(obj);
    if (members.empty()) return 0;
    bool wasOpen = false;
    for (OBJ** m : members) {
        OBJ& r = **m;
        if (r.groupFlags & kGroupOpen) {
            r.groupFlags = SInt16(r.groupFlags & ~(kGroupOpen | kGroupStretched));
            r.flags |= kObjFlagSelected;
            wasOpen = true;
        } else {
            r.groupFlags = SInt16(r.groupFlags | kGroupOpen);
            if (r.groupFlags & kGroupTouched)
                r.flags |= kObjFlagSelected;
            else
                r.flags &= ~kObjFlagSelected;
            r.groupFlags = SInt16(r.groupFlags & ~kGroupTouched);
        }
    }
    if (wasOpen)
        q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().modifyGroup2(obj);
    else
        UpDateGroupCenter(obj);
    return 1;
}

void SetGroupFinsh(OBJ** obj) {
    for (OBJ** m : instanceOf(obj)) (**m).inspected = 1;
}
void SetGroupNG(OBJ** obj) {
    for (OBJ** m : instanceOf(obj)) (**m).flags |= kObjFlagNG;
}
void SetGroupOK(OBJ** obj) {
    for (OBJ** m : instanceOf(obj)) (**m).flags &= ~kObjFlagNG;
}

void doRenewPicture(OBJ** obj) {
    auto& turns = q7n::model::turnHooks();
    for (OBJ** m : instanceOf(obj)) {
        // The capture fills an empty record; the old pictures wait aside until it succeeded.
        const Pictures old = takePictures(m);
        if (!turns.capture(nullptr, m)) {
            putPictures(m, old);
            break;
        }
        disposePictures(old);
        (**m).changeBits = SInt16((**m).changeBits | kObjChangePictures);
    }
}

void checkAndRejointEachObj() {
    SideScope side(kSideStamp);
    for (OBJ** s = getHeadObj(); s; s = next(s)) {
        UniObj** g = getGroupRecord(s);
        if (!g) continue;
        const std::string folder = folderOfStamp(s);
        clearRefcon(getHeadObj());
        const long n = groupMemberCount(g);
        for (long i = 0; i < n; ++i) {
            OBJ** member = getShapeObj2(SInt16(groupEntryStamp(g, i)));
            if (!member || folderOfStamp(member) == folder) continue;
            const Rect e = groupEntryRect(g, i);
            for (OBJ** c = getHeadObj(); c; c = next(c)) {
                const Rect r = (**c).rect;
                if ((**c).refCon != 0 || folderOfStamp(c) != folder || r.right - r.left != e.right - e.left ||
                    r.bottom - r.top != e.bottom - e.top)
                    continue;
                (**c).refCon = 1;
                setGroupEntryStamp(g, i, (**c).stampNo);
                break;
            }
        }
    }
    clearRefcon(getHeadObj());
}

short doDupGroup(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) return 0;
    UniObj** g = getGroupRecord(obj);
    SInt16 v = g ? SInt16(q7n::uni::get16(g, q7n::group::kFindExtentV)) : 0;
    SInt16 h = g ? SInt16(q7n::uni::get16(g, q7n::group::kFindExtentH)) : 0;
    const long angle = g ? groupAngleOf(g) : 0;
    if (angle == 90 || angle == 270 || angle == -90) std::swap(v, h);
    const SInt16 kept = SInt16((**obj).groupFlags & (kGroupTry180 | kGroupFindArea));
    for (OBJ** m : instanceOf(obj)) (**m).rollFlag = 0;
    doUnGroup(obj);
    if (doGrouping() == 0) return 0;
    auto give = [&](OBJ** member) {
        for (OBJ** m : instanceOf(member)) {
            (**m).groupFlags = SInt16(((**m).groupFlags & ~(kGroupTry180 | kGroupFindArea)) | kept);
            if (UniObj** mg = getGroupRecord(m)) {
                q7n::uni::put16(mg, q7n::group::kFindExtentV, UInt16(v));
                q7n::uni::put16(mg, q7n::group::kFindExtentH, UInt16(h));
            }
        }
    };
    give(obj);
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (stamp && (**stamp).groupNo == (**obj).groupNo) {
        SideScope side(kSideStamp);
        give(stamp);
    }
    return 1;
}

void DuplicateGroupStamp(OBJ** stamp, const char* find, const char* replace) {
    if (!stamp || (**stamp).groupNo == 0) return;
    SideScope side(kSideStamp);
    const SInt16 group = (**stamp).groupNo;
    UniObj** g = getGroupRecord(stamp);
    if (!g) {
        myAlert("Because there is not group information, cannot make a reproduction.");
        return;
    }
    std::vector<OBJ**> originals;
    for (OBJ** s = getHeadObj(); s; s = next(s))
        if ((**s).groupNo == group) originals.push_back(s);
    if (long(originals.size()) != groupMemberCount(g)) {
        myAlert("Because numerical value of group information does not fit, cannot make a reproduction.");
        return;
    }
    ++gGroupID;
    ++gGroupSubID;
    const std::string part = find ? find : "";
    std::vector<std::pair<SInt16, OBJ**>> made; // old stamp number, copy
    for (OBJ** s : originals) {
        const SInt16 number = getNewShapeNoMax();
        OBJ** copy = newObj();
        if (!copy) break;
        if (!copyObj(s, copy)) {
            disposeObj(copy);
            break;
        }
        (**copy).stampNo = number;
        (**copy).groupNo = gGroupID;
        (**copy).groupSubNo = gGroupSubID;
        char name[kStampNameBufferSize] = {};
        getStampNameText(s, name);
        const std::string old = name;
        const std::size_t at = part.empty() ? std::string::npos : old.find(part);
        if (at != std::string::npos) {
            std::string renamed = std::string(replace ? replace : "") + old.substr(at + part.size());
            renamed.resize(std::min<std::size_t>(renamed.size(), kStampNameMax));
            if (Handle h = newHandleClear(long(renamed.size()) + 1)) {
                std::memcpy(*h, renamed.data(), renamed.size());
                disposeDataHandle(copy);
                (**copy).dataHandle = q7n::HandleToId(h);
            }
        }
        made.emplace_back((**s).stampNo, copy);
    }
    // The copies' records name the copies.
    for (const auto& [oldNumber, copy] : made) {
        UniObj** cg = getGroupRecord(copy);
        if (!cg) continue;
        q7n::uni::put32(cg, q7n::group::kNumber, UInt32(SInt32(gGroupID)));
        for (long i = 0; i < groupMemberCount(cg); ++i)
            for (const auto& [from, to] : made)
                if (groupEntryStamp(cg, i) == from) {
                    setGroupEntryStamp(cg, i, (**to).stampNo);
                    break;
                }
    }
}

short GroupStampReadRecovery(OBJ** /*obj*/) {
    checkAndRejointEachObj();
    return 0;
}
