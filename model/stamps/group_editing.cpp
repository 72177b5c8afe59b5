// Editing placed groups.
#include "model/stamps/group_editing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/objects/edit_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_hooks.h"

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

short GroupStampReadRecovery(OBJ** /*obj*/) {
    checkAndRejointEachObj();
    return 0;
}
