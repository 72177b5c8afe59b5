// Forming and dissolving groups.
#include "model/stamps/group_forming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/undo.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/base/not_yet.h"
#include "platform/system/clock.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

using q7n::obj::next;
using q7n::obj::prev;

namespace {

// The time, in ticks, after which making group stamps shows the busy cursor.
constexpr std::uint32_t kBusyTicks = 180;

// Marks of an open pack's temporary objects and of a pack under edit (+204 bits 7, 8 and 10).
constexpr UInt16 kPackEditMarks = 0x80 | 0x100 | 0x400;

// Kinds whose objects may be formed into a group.
constexpr std::array kGroupableKinds{kKindRECT,  kKindOVAL, kKindRGN,  kKindPlain3, kKindPOLY,
                                     kKindICGAP, kKindST05, kKindSOLD, kKindSOLDM,  kKindCAPT,
                                     kKindMKNG,  kKindMKOK, kKindMKAW, kKindBCIL};
bool groupableKind(SInt16 kind) {
    return std::find(kGroupableKinds.begin(), kGroupableKinds.end(), kind) != kGroupableKinds.end();
}

bool candidate(OBJ** o) {
    const OBJ& r = **o;
    return (r.flags & kObjFlagSelected) && !(r.flags & kObjFlagHidden) && !(r.flags204 & kPackEditMarks) &&
           r.kind != kKindPACK && groupableKind(r.kind);
}

// The counts cover candidates only; block is the number of the last candidate that lies in a
// block, or 0.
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

// Walks the current side once and rewrites refCon on every object: 1 for a candidate, 0 for the
// rest. AddObjToGroup finds its objects by these marks, so nothing may change refCon between the
// two.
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
            // The first grouped candidate stands for its instance; otherInstance counts the later
            // ones whose group or sub-number differs. Members 5/0, 5/0 and 5/1 give grouped 3 and
            // otherInstance 1.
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

// The first matching rule wins, so the order decides which alert appears. Two members of one
// closed instance plus one loose object give k 3, grouped 2 and otherInstance 0, which passes
// unless zoom or gain sets are mixed.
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
        // Cuts at the last separator: if that is ':', "GP_4:>A.0" gives "GP_4". The first stamp
        // found decides for the group, and a name without a separator is taken whole.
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
        // An object that already knows its source stamp keeps that number as the lookup key;
        // otherwise its present stamp is the source. A group stamp is not written as a source.
        const SInt16 source = r.srcStampNo != 0 ? r.srcStampNo : r.stampNo;
        if (OBJ** st = getShapeObj2(source); st && !((**st).groupFlags & kGroupStamp))
            (**o).srcStampNo = (**st).stampNo;
        if (s.block != 0) (**o).blockNo = s.block;
    }
    // The members become one run at the tail, in list order, before the blocks are arranged.
    for (OBJ** o : s.candidates) moveToTailObj(o);
    q7n::model::dupHooks().arrangeBlock();
    updatePrevious();
    // Arranging the blocks may have moved the run, so its start is searched again instead of taken
    // from the candidates.
    OBJ** first = nullptr;
    for (OBJ** o = getHeadObj(); o && !first; o = next(o))
        if ((**o).groupNo == gGroupID) first = o;
    if (!first) return gGroupID;
    while (prev(first) && (**prev(first)).groupNo == gGroupID) first = prev(first);
    ResistGroupingInformation(first);
    return gGroupID;
}

// Entry i of the new record belongs to the i-th object counted from first, so the members must
// already be one adjacent run. The caller sets gGroupID beforehand: the record and, through
// groupFolder, the stamp names depend on it.
void ResistGroupingInformation(OBJ** first) {
    if (!first) return;
    const char sep = stampFolderSeparator();
    UniObj** g = NewGroupObjHandle(first, gGroupID);
    if (!g) return;
    const std::string folder = groupFolder(sep);
    const long n = groupMemberCount(g);
    // Making many stamps takes a while: the palette waits, and after 3 seconds the busy cursor
    // shows.
    auto& hooks = q7n::model::groupHooks();
    hooks.stampPalletUpDate(0);
    const std::uint32_t start = q7n::time::ticks();
    bool busy = false;
    std::vector<OBJ**> members;
    std::vector<OBJ**> stamps;
    OBJ** m = first;
    for (long i = 0; i < n && m; ++i, m = next(m)) {
        members.push_back(m);
        // Until a new stamp is made, the entry holds the source stamp's number; it is read here
        // because setGroupEntryStamp below replaces it.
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
        // The second member, a rectangle without a source stamp, ends in "/Rect.1"; one from a
        // stamp whose last name is A ends in ">A.1".
        name += "." + std::to_string(i);
        while (checkDoubleBoxingStampName(name.c_str(), nullptr)) name += "+";
        OBJ** stamp = addShapeObj(m, name.c_str());
        if (!stamp) continue;
        (**stamp).groupFlags = kGroupStamp;
        (**stamp).srcStampNo = SInt16(source);
        setGroupEntryStamp(g, i, (**stamp).stampNo);
        stamps.push_back(stamp);
        if (!busy && q7n::time::ticks() - start > kBusyTicks) {
            if (CursHandle watch = GetCursor(watchCursor)) SetCursor(*watch);
            busy = true;
        }
    }
    InitCursor();
    hooks.stampPalletUpDate(1);
    // The copies are made after the loop so that each one carries the stamp numbers of all
    // entries. The old record goes only once its copy exists; g itself belongs to no object and is
    // disposed of at the end.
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

namespace {

// Grows the record by one entry in place of its spare one (a new zeroed spare follows); false
// when it cannot grow.
bool appendEntry(UniObj** g, Rect r, SInt32 stamp, SInt16 kind, SInt16 angle) {
    // With n = 3 the spare slot is index 3: it is cleared and becomes the new entry, and index 4,
    // just gained, is cleared as the new spare. A failed resize returns before anything is
    // written.
    const long n = groupMemberCount(g);
    Handle h = reinterpret_cast<Handle>(g);
    if (!setHandleSize(h, q7n::group::bareSize(n + 1))) return false;
    std::memset(q7n::uni::bytes(g) + q7n::group::bareSize(n), 0, q7n::group::kEntrySize);
    std::memset(q7n::uni::bytes(g) + q7n::group::kEntries + q7n::group::kEntrySize * std::size_t(n), 0,
                q7n::group::kEntrySize);
    q7n::uni::put32(g, q7n::group::kCount, UInt32(n + 1));
    setGroupEntryRect(g, n, r);
    setGroupEntryStamp(g, n, stamp);
    std::memcpy(q7n::uni::bytes(g) + q7n::group::kEntries + q7n::group::kEntrySize * std::size_t(n) +
                    q7n::group::kEntryKind,
                &kind, 2);
    setGroupEntryAngle(g, n, angle);
    setGroupEntryState(g, n, q7n::group::kEntryAdding);
    return true;
}

// Replaces the object's record by a copy of the master with the instance's own angle and centre.
void giveRecord(OBJ** o, UniObj** master, SInt32 angle, DoublePoint centre) {
    // If the copy fails, the object keeps its old record. angle and centre come by value because
    // the record they were read from may be the one disposed of here.
    UniObj** copy = q7n::uni::duplicateAttachment(master);
    if (!copy) return;
    q7n::uni::put32(copy, q7n::group::kAngle, UInt32(angle));
    setGroupCenterOf(copy, centre);
    disposeUniversalType(o, kGroupTypeUniversal);
    addUniversalHandleTypes(o, copy);
}

} // namespace

// Sorts the marked objects, makes stamps for the loose ones, extends a master copy of the group
// record and pastes the new members into each instance from those stamps. The originals are hidden
// meanwhile and disposed of near the end, so their handles are dead after that.
void AddObjToGroup() {
    const SInt16 keptID = gGroupID;
    SInt16 G = 0, S = 0, block = 0, blockFlags = 0;
    OBJ** F = nullptr;
    bool findArea = false;
    for (OBJ** o = getHeadObj(); o; o = next(o)) (**o).groupFlags = SInt16((**o).groupFlags & ~kGroupTouched);
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).refCon != 1) continue;
        if ((**o).groupNo != 0) {
            G = (**o).groupNo;
            S = (**o).groupSubNo;
            if (!F) F = o;
            (**o).refCon = 0;
            findArea = findArea || ((**o).groupFlags & kGroupFindArea);
        } else {
            (**o).groupFlags = SInt16((**o).groupFlags | kGroupTouched);
        }
        // The block is taken off the marked objects and given at the end to the whole of F's
        // instance, also when only a loose object had one.
        if ((**o).blockNo != 0) {
            block = (**o).blockNo;
            blockFlags = (**o).blockFlags;
            (**o).blockNo = 0;
            (**o).blockFlags = 0;
        }
    }
    if (!F) return;
    const long side = gSide;
    for (long s : {kSideA, kSideB}) {
        SideScope scope(s);
        updatePrevious();
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            if ((**o).groupNo != G) continue;
            // F's record becomes the master for all instances, so centre and rects are brought up
            // to date before it is copied.
            UpDateGroupCenter(o);
            UpdateEachRect(o);
        }
    }
    // The objects to add go to the tail in list order, marked as being added.
    std::vector<OBJ**> added;
    // moveToTailObj changes the list under the walk, so each round starts again at the head. It
    // ends because each round clears one mark, and the first marked object goes first, which keeps
    // list order.
    for (;;) {
        OBJ** o = getHeadObj();
        while (o && !((**o).groupFlags & kGroupTouched)) o = next(o);
        if (!o) break;
        OBJ& r = **o;
        r.groupFlags = SInt16(r.groupFlags & ~kGroupTouched);
        r.groupNo = G;
        // -1 keeps the added run apart from the group's real instances while its stamps are made;
        // it becomes 0 again below.
        r.groupSubNo = SInt16(-1);
        r.srcStampNo = r.stampNo;
        moveToTailObj(o);
        added.push_back(o);
    }
    if (added.empty()) return;
    updatePrevious();
    // ResistGroupingInformation and groupFolder take the group from gGroupID, so it names G for
    // this call only; the next new group then counts on from the former number.
    gGroupID = G;
    ResistGroupingInformation(added.front());
    gGroupID = keptID;
    std::vector<OBJ**> newStamps;
    for (OBJ** o : added) {
        OBJ** st = getShapeObj2((**o).stampNo);
        if (st) newStamps.push_back(st);
        if (findArea) {
            (**o).groupFlags = SInt16((**o).groupFlags | kGroupFindArea);
            if (st) (**st).groupFlags = SInt16((**st).groupFlags | kGroupFindArea);
        }
    }
    UniObj** master = q7n::uni::duplicateAttachment(getGroupRecord(F));
    if (!master) return;
    const SInt32 theta = groupAngleOf(master);
    if (theta != 0) {
        for (OBJ** st : newStamps) {
            const Rect r = (**st).rect;
            doRollObj(st, SInt16(theta < 0 ? -theta : theta), (double(r.left) + r.right) / 2.0,
                      (double(r.top) + r.bottom) / 2.0);
        }
    }
    const DoublePoint mc = groupCenterOf(master);
    const long before = groupMemberCount(master);
    // With the old entries set to normal, only those appended next are in the adding state.
    for (long i = 0; i < before; ++i) setGroupEntryState(master, i, q7n::group::kEntryNormal);
    for (OBJ** o : added) {
        (**o).groupSubNo = 0;
        (**o).flags |= kObjFlagHidden;
        // The entry rect is unturned and measured from the group centre. At angle 0 with centre h
        // 100, v 200, a rect with left 110, right 130, top 190, bottom 210 becomes left 10, right
        // 30, top -10, bottom 10.
        Rect r = (**o).rect;
        rollRect(mc.h, mc.v, SInt16(-theta), &r);
        const long dv = -long(std::trunc(mc.v)), dh = -long(std::trunc(mc.h));
        r = Rect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom + dv), SInt16(r.right + dh)};
        appendEntry(master, r, (**o).stampNo, (**o).kind, SInt16(theta));
    }
    // The offset must be measured before UpdateEachRect works on the same record; its whole-number
    // part D is added to each paste position below.
    const DoublePoint shift = GetEachRectOffset(master);
    const DoublePoint D{std::trunc(shift.v), std::trunc(shift.h)};
    UpdateEachRect(master);
    auto& edit = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    const long n = groupMemberCount(master);
    for (long s : {kSideA, kSideB}) {
        SideScope scope(s);
        updatePrevious();
        // Collected before any paste, because pasting and moving to the tail change the list being
        // walked.
        std::vector<OBJ**> members;
        for (OBJ** o = getHeadObj(); o; o = next(o))
            if ((**o).groupNo == G && !((**o).flags & kObjFlagHidden) && (**o).undoMark != 3 &&
                getGroupRecord(o))
                members.push_back(o);
        // Instances by sub-number, in list order; the pasted members join their instance's run.
        std::vector<std::vector<OBJ**>> instances;
        // A change of sub-number starts a new instance, which holds because an instance is one
        // adjacent run: 0, 0, 1, 1 gives two lists of two.
        for (OBJ** o : members) {
            if (instances.empty() || (**instances.back().front()).groupSubNo != (**o).groupSubNo)
                instances.emplace_back();
            instances.back().push_back(o);
        }
        for (auto& inst : instances) {
            OBJ** first = inst.front();
            UniObj** own = getGroupRecord(first);
            // Read before the loop below, which disposes of the record own points to.
            const SInt32 angle = groupAngleOf(own);
            const DoublePoint centre = groupCenterOf(own);
            for (OBJ** o : inst) giveRecord(o, master, angle, centre);
            for (long i = 0; i < n; ++i) {
                if (groupEntryState(master, i) != q7n::group::kEntryAdding) continue;
                OBJ** stamp = getShapeObj2(SInt16(groupEntryStamp(master, i)));
                if (!stamp) continue;
                const Rect er = groupEntryRect(master, i);
                // The middle of the entry rect is placed from the instance's centre and then
                // turned about it. Entry left 10, right 30, top -10, bottom 10 with centre h 300,
                // v 150, D 0 and angle 0 gives x 320, y 150.
                FloatPoint p{float((double(er.left) + er.right) / 2.0 + centre.h + D.h),
                             float((double(er.top) + er.bottom) / 2.0 + centre.v + D.v)};
                fRollPoint(float(centre.h), float(centre.v), float(angle), &p);
                // Angle 90 gives 270 and angle 0 gives 360.
                const short rotation = short(std::abs(360 - angle));
                OBJ** pasted = edit.shapePaste(stamp, DoublePoint{p.y, p.x}, rotation);
                if (!pasted) continue;
                (**pasted).groupNo = G;
                (**pasted).groupSubNo = (**first).groupSubNo;
                (**pasted).moveX = (**first).moveX;
                (**pasted).moveY = (**first).moveY;
                (**pasted).blockNo = (**first).blockNo;
                (**pasted).blockFlags = (**first).blockFlags;
                giveRecord(pasted, master, angle, centre);
                inst.push_back(pasted);
            }
            // Only the members' copies go back to normal; the master keeps its adding marks, which
            // the next instance needs.
            for (OBJ** o : inst) {
                UniObj** g = getGroupRecord(o);
                for (long i = 0; i < groupMemberCount(g); ++i)
                    setGroupEntryState(g, i, q7n::group::kEntryNormal);
                UpdateEachRect(g);
            }
            // The instance, pasted members included, becomes one run at the tail.
            for (OBJ** o : inst) moveToTailObj(o);
        }
    }
    for (OBJ** st = getHeadObjSide(kSideStamp); st; st = next(st)) {
        if ((**st).groupNo != G || !getGroupRecord(st)) continue;
        giveRecord(st, master, 0, groupCenterOf(getGroupRecord(st)));
        q7n::uni::put32(getGroupRecord(st), q7n::group::kNumber, UInt32(SInt32(G)));
        (**st).groupSubNo = S;
    }
    {
        // The hidden originals lie on the side that was current on entry. They go only now, after
        // the stamps made from them have served the pastes.
        SideScope scope(side);
        disposeHideObj(nullptr);
    }
    for (long s : {kSideA, kSideB}) {
        SideScope scope(s);
        q7n::model::dupHooks().arrangeBlock();
        updatePrevious();
    }
    DisposeHandle(reinterpret_cast<Handle>(master));
    for (OBJ** o = getHeadObj(); o; o = next(o)) (**o).flags &= ~kObjFlagSelected;
    groupSelect(F);
    if (block != 0) {
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        if (GetGroupObj(F, &first, &last) > 0)
            for (OBJ** o = first; o; o = next(o)) {
                (**o).blockNo = block;
                (**o).blockFlags = blockFlags;
                if (o == last) break;
            }
    }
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
        // The undo copy is made while record and numbers are still in place, so it holds the
        // grouped state.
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
