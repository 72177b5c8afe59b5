// Forming and dissolving groups.
#include "model/stamps/group_forming.h"

#include <cstdio>
#include <string>
#include <vector>

#include "model/objects/edit_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/not_yet.h"
#include "platform/ui/alerts.h"

using q7n::obj::next;
using q7n::obj::prev;

namespace {

// Marks of an open pack's temporary objects and of a pack under edit (+204 bits 7, 8 and 10).
constexpr UInt16 kPackEditMarks = 0x80 | 0x100 | 0x400;

bool groupableKind(SInt16 kind) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 10:
    case 11:
    case 13:
    case 200:
    case 201:
    case 202:
    case 203:
        return true;
    default:
        return false;
    }
}

bool candidate(OBJ** o) {
    const OBJ& r = **o;
    return (r.flags & kObjFlagSelected) && !(r.flags & kObjFlagHidden) && !(r.flags204 & kPackEditMarks) &&
           r.kind != kKindPACK && groupableKind(r.kind);
}

struct Survey {
    std::vector<OBJ**> candidates;
    long grouped = 0;
    long open = 0;
    long otherInstance = 0;
    long zoomed = 0;
    long unzoomed = 0;
    bool sameGainSet = true;
    SInt16 block = 0;
};

Survey survey() {
    Survey s;
    OBJ** firstGrouped = nullptr;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        (**o).refCon = 0;
        if (!candidate(o)) continue;
        (**o).refCon = 1;
        if (!s.candidates.empty() && (**o).gainSet != (**s.candidates.front()).gainSet) s.sameGainSet = false;
        s.candidates.push_back(o);
        if ((**o).groupNo != 0) {
            ++s.grouped;
            if ((**o).groupFlags & kGroupOpen) ++s.open;
            if (!firstGrouped)
                firstGrouped = o;
            else if ((**o).groupNo != (**firstGrouped).groupNo ||
                     (**o).groupSubNo != (**firstGrouped).groupSubNo)
                ++s.otherInstance;
        }
        if ((**o).flags & kObjFlagZoomed)
            ++s.zoomed;
        else
            ++s.unzoomed;
        if ((**o).blockNo != 0) s.block = (**o).blockNo;
    }
    return s;
}

short refusal(const Survey& s) {
    const long k = long(s.candidates.size());
    if (s.open > 0) return kRefuseOpenInstance;
    if (k <= 1) return kRefuseTooFew;
    if (s.grouped == k && s.otherInstance == 0) return kRefuseOneInstance;
    if (s.otherInstance > 0) return kRefuseSeveralInstances;
    if (s.zoomed > 0 && s.unzoomed > 0) return kRefuseMixedZoom;
    if (!s.sameGainSet) return kRefuseMixedGainSets;
    return 0;
}

std::string nameOfStamp(OBJ** stamp) {
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    return name;
}

const char* shapeWord(SInt16 kind) {
    return kind == kKindPOLY ? "Poly" : kind == kKindOVAL ? "Oval" : "Rect";
}

// The folder of the group's stamps: that of a stamp already in the group, else "GP_<n>" with
// "+" appended while such a folder exists.
std::string groupFolder(char sep) {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) {
        if ((**s).groupNo != gGroupID) continue;
        std::string name = nameOfStamp(s);
        const std::size_t at = name.rfind(sep);
        return at == std::string::npos ? name : name.substr(0, at);
    }
    char text[32];
    std::snprintf(text, sizeof text, "GP_%ld", long(gGroupID));
    std::string folder = text;
    while (checkDoubleBoxingFolderName(folder.c_str(), nullptr)) folder += "+";
    return folder;
}

} // namespace

short doGrouping() {
    clearUndo(nullptr);
    const Survey s = survey();
    if (const short item = refusal(s)) {
        doMemError(kGroupingErrors, item);
        return 0;
    }
    if (s.grouped > 0) {
        AddObjToGroup();
        return 0;
    }
    ++gGroupID;
    ++gGroupSubID;
    for (OBJ** o : s.candidates) {
        OBJ& r = **o;
        r.groupNo = gGroupID;
        r.groupSubNo = 0;
        r.changeBits = 0;
        const SInt16 source = r.srcStampNo != 0 ? r.srcStampNo : r.stampNo;
        if (OBJ** st = getShapeObj2(source); st && !((**st).groupFlags & kGroupStamp))
            (**o).srcStampNo = (**st).stampNo;
        if (s.block != 0) (**o).blockNo = s.block;
    }
    // The members become one run at the tail, in list order, before the blocks are arranged.
    for (OBJ** o : s.candidates) moveToTailObj(o);
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().arrangeBlock();
    updatePrevious();
    OBJ** first = nullptr;
    for (OBJ** o = getHeadObj(); o && !first; o = next(o))
        if ((**o).groupNo == gGroupID) first = o;
    if (!first) return gGroupID;
    while (prev(first) && (**prev(first)).groupNo == gGroupID) first = prev(first);
    ResistGroupingInformation(first);
    return gGroupID;
}

void ResistGroupingInformation(OBJ** first) {
    if (!first) return;
    const char sep = stampFolderSeparator();
    UniObj** g = NewGroupObjHandle(first, gGroupID);
    if (!g) return;
    const std::string folder = groupFolder(sep);
    const long n = groupMemberCount(g);
    std::vector<OBJ**> members;
    std::vector<OBJ**> stamps;
    OBJ** m = first;
    for (long i = 0; i < n && m; ++i, m = next(m)) {
        members.push_back(m);
        const SInt32 source = groupEntryStamp(g, i);
        OBJ** sourceStamp = source != 0 ? getShapeObj2(SInt16(source)) : nullptr;
        // folder, separator, then ">" and the source stamp's last name or "/" and the shape.
        std::string name = folder + sep;
        if (sourceStamp) {
            char last[kStampNameBufferSize] = {};
            getStampNameText(sourceStamp, last);
            GetLastName(last);
            name += std::string(">") + last;
        } else {
            name += std::string("/") + shapeWord(groupEntryKind(g, i));
        }
        name += "." + std::to_string(i);
        while (checkDoubleBoxingStampName(name.c_str(), nullptr)) name += "+";
        OBJ** stamp = addShapeObj(m, name.c_str());
        if (!stamp) continue;
        (**stamp).groupFlags = kGroupStamp;
        (**stamp).srcStampNo = SInt16(source);
        setGroupEntryStamp(g, i, (**stamp).stampNo);
        stamps.push_back(stamp);
    }
    for (const auto& list : {members, stamps}) {
        for (OBJ** o : list) {
            UniObj** copy = q7n::uni::duplicateAttachment(g);
            if (!copy) continue;
            disposeUniversalType(o, kGroupTypeUniversal);
            addUniversalHandleTypes(o, copy);
        }
    }
    DisposeHandle(reinterpret_cast<Handle>(g));
}

void AddObjToGroup() {
    Q7N_NOT_YET("AddObjToGroup");
}

void doUnGroup(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) return;
    clearUndo(nullptr);
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) == 0) return;
    std::vector<OBJ**> members;
    for (OBJ** o = first; o; o = next(o)) {
        members.push_back(o);
        if (o == last) break;
    }
    for (OBJ** o : members) {
        makeClone(o);
        disposeUniversalType(o, kGroupTypeUniversal);
        OBJ& r = **o;
        r.groupFlags = 0;
        r.srcStampNo = 0;
        r.groupSubNo = 0;
        r.groupNo = 0;
        r.stampNo = 0;
    }
}
