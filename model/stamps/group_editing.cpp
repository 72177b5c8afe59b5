// Editing placed groups.
#include "model/stamps/group_editing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/objects/edit_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/undo.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/obj_offsets.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_geometry.h"
#include "model/turns/turn_hooks.h"
#include "platform/geometry/rotation.h"
#include "platform/ui/alerts.h"

using q7n::obj::next;
using q7n::obj::picSlotCapacity;
using q7n::obj::picSlotId;
using q7n::obj::setPicSlotId;

namespace {

std::vector<OBJ**> instanceOf(OBJ** obj) {
    return groupInstanceMembers(obj);
}

// The pictures of a record, taken out of it (the record then holds none) or put back.
struct Pictures {
    // The count is kept apart from the ids because a record may state more pictures than it has
    // slots for; putPictures restores the stated count, not the size of the list.
    SInt16 count = 0;
    std::vector<UInt32> ids;
};
Pictures takePictures(OBJ** o) {
    Pictures p;
    p.count = (**o).picNum;
    const int slots = std::min<int>(p.count, int(picSlotCapacity(o)));
    for (int i = 0; i < slots; ++i) {
        p.ids.push_back(picSlotId(o, i));
        // Clearing the slot hands the picture over to the returned list. If the id stayed in the
        // record too, freeing the record's pictures would also free the ones set aside.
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
    // Whatever a failed capture left in the record is freed before the kept ids are written over
    // its slots. The record grows only when it has fewer slots than there are kept ids.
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
    // The name is reduced to its folder in place inside the local buffer, so the stamp's own name
    // stays as it is.
    GetFolderName(name);
    return name;
}

} // namespace

namespace {

DoublePoint memberCentreOf(const Rect& r) {
    // Dividing as double keeps half pixels: edges 10 and 21 give 15.5. The vertical coordinate
    // comes first, as in Point.
    return DoublePoint{(double(r.top) + r.bottom) / 2.0, (double(r.left) + r.right) / 2.0};
}
Rect membersUnionOf(const std::vector<OBJ**>& members) {
    // Needs at least one member, since the union starts from the first one's rectangle.
    Rect u = (**members.front()).rect;
    for (OBJ** m : members) {
        const Rect& r = (**m).rect;
        u = Rect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right)};
    }
    return u;
}
long roundChangeAway(double v) {
    // The cast cuts towards zero, so half is added in the direction of the sign first: 2.5 becomes
    // 3 and -2.5 becomes -3. Moves to either side are thus rounded alike.
    return long(v > 0 ? v + 0.5 : v - 0.5);
}
// The entry of the record that names the stamp; -1 when none does.
long entryOfStampNo(UniObj** g, SInt32 stamp) {
    // When a record names the same stamp twice, the first entry is returned.
    for (long i = 0; i < groupMemberCount(g); ++i)
        if (groupEntryStamp(g, i) == stamp) return i;
    return -1;
}
// The instances of group G on the current side in list order, each a run of adjacent records.
std::vector<std::vector<OBJ**>> runsOfGroup(SInt16 group) {
    std::vector<std::vector<OBJ**>> runs;
    OBJ** before = nullptr;
    for (OBJ** o = getHeadObj(); o; before = o, o = next(o)) {
        if ((**o).groupNo != group) continue;
        // The record before is remembered even when it belongs to another group, so a foreign
        // record in between splits a run. Sub-numbers 1, 1, 2 in a row give two runs, and so do 1,
        // foreign, 1.
        if (!before || (**before).groupNo != group || (**before).groupSubNo != (**o).groupSubNo)
            runs.emplace_back();
        runs.back().push_back(o);
    }
    return runs;
}
bool holdsMember(const std::vector<OBJ**>& v, OBJ** o) {
    return std::find(v.begin(), v.end(), o) != v.end();
}

} // namespace

// Spreads the edits made to one instance through its whole group. Changed members first update
// their stamps, then the definition gets new offsets, the other instances are moved to match, and
// members deleted here are deleted elsewhere. Last, the record is rewritten and copied to the
// group's other records. The order matters, because each stage reads entries that the rewrite at
// the end clears.
void ModifyGroup(OBJ** obj) {
    const std::vector<OBJ**> edited = instanceOf(obj);
    UniObj** R = getGroupRecord(obj);
    if (edited.empty() || !R) return;
    const SInt16 G = (**obj).groupNo;
    const long side = gSide;
    const long m = long(edited.size());
    clearUndo(nullptr);
    const long n = groupMemberCount(R);
    // Each entry starts as unmatched and is set to normal once an edited member is found for it.
    // What is still unmatched afterwards stands for a member that is gone from the edited
    // instance.
    for (long i = 0; i < n; ++i) {
        setGroupEntryOffset(R, i, DoublePoint{0, 0});
        setGroupEntryState(R, i, q7n::group::kEntryUnmatched);
    }
    // The other instances of the group: on each board side, the runs of G not edited.
    auto othersOn = [&](long s) {
        SideScope scope(s);
        updatePrevious();
        std::vector<std::vector<OBJ**>> others;
        for (auto& run : runsOfGroup(G))
            if (!(s == side && holdsMember(edited, run.front()))) others.push_back(run);
        return others;
    };
    // The centres of the other instances are brought up to date before their members move, since
    // the moving pass measures each member from the centre held in its own instance's record.
    for (long s : {kSideA, kSideB}) {
        SideScope scope(s);
        for (const auto& run : othersOn(s)) UpDateGroupCenter(run.front());
    }
    // The changed members carry their change into their stamps and the stamps' other users.
    for (OBJ** member : edited) {
        // A member without change bits leaves its stamp alone, so an edit of one member does not
        // disturb the stamps of the others.
        const SInt16 bits = (**member).changeBits;
        OBJ** stamp = bits != 0 ? getShapeObj2((**member).stampNo) : nullptr;
        if (!stamp) continue;
        UniObj** sg = getGroupRecord(stamp);
        // Copying the member onto the stamp can bring the member's group record along. The stamp's
        // own angle and centre are therefore kept here and written back, and the record is fetched
        // again because the earlier handle may no longer be the stamp's.
        const SInt32 keptAngle = sg ? groupAngleOf(sg) : 0;
        const DoublePoint keptCentre = sg ? groupCenterOf(sg) : DoublePoint{0, 0};
        copyObjToShape(member, stamp);
        if ((sg = getGroupRecord(stamp)) != nullptr) {
            q7n::uni::put32(sg, q7n::group::kAngle, UInt32(keptAngle));
            setGroupCenterOf(sg, keptCentre);
        }
        // Bits 0, 2 and 3 go on as separate flags: change bits of 5 pass 1, 1 and 0.
        FitOhToStamp(member, stamp, bits & 0x1, (bits >> 2) & 0x1, (bits >> 3) & 0x1);
    }
    // The definition: each member's centre relative to the instance centre, unturned.
    const DoublePoint rc = groupCenterOf(R);
    const SInt32 angle = groupAngleOf(R);
    for (OBJ** member : edited) {
        const long i = entryOfStampNo(R, (**member).stampNo);
        if (i < 0) continue;
        const DoublePoint c = memberCentreOf((**member).rect);
        // Offsets are stored as if the instance were not turned, so that instances at different
        // angles can share them. With the centre at (100, 100) and angle 0, a member centred at v
        // 100, h 130 gets the offset v 0, h 30.
        DoublePoint off{c.v - rc.v, c.h - rc.h};
        if (angle != 0) fRollPoint(0, 0, -angle, &off);
        setGroupEntryOffset(R, i, off);
        setGroupEntryState(R, i, q7n::group::kEntryNormal);
    }
    // Every other instance moves its members to the definition's places.
    for (long s : {kSideA, kSideB}) {
        for (const auto& run : othersOn(s)) {
            SideScope scope(s);
            UniObj** own = getGroupRecord(run.front());
            if (!own) continue;
            const DoublePoint C = groupCenterOf(own);
            const SInt32 a = groupAngleOf(own);
            for (OBJ** member : run) {
                const long i = entryOfStampNo(R, (**member).stampNo);
                if (i < 0) continue;
                const DoublePoint c = memberCentreOf((**member).rect);
                // The member's present offset is turned back to angle 0 to be comparable with the
                // definition. The difference is then turned to this instance's angle and applied.
                // At angle 0, a wanted h of 30 against a present 28 moves the member 2 to the
                // right.
                DoublePoint now{c.v - C.v, c.h - C.h};
                if (a != 0) fRollPoint(0, 0, -a, &now);
                const DoublePoint want = groupEntryOffset(R, i);
                DoublePoint change{want.v - now.v, want.h - now.h};
                if (a != 0) fRollPoint(0, 0, a, &change);
                // OffsetObj takes the horizontal distance first, the reverse of the order in
                // DoublePoint.
                q7n::model::OffsetObj(member, roundChangeAway(change.h), roundChangeAway(change.v));
            }
        }
    }
    // Entries still unmatched name members deleted from the edited instance: they go everywhere.
    long stampsDisposed = 0;
    for (long i = 0; i < n; ++i) {
        if (groupEntryState(R, i) != q7n::group::kEntryUnmatched) continue;
        const SInt32 number = groupEntryStamp(R, i);
        // A stamp an edited member still uses is no deleted member's (a record naming it twice).
        if (std::any_of(edited.begin(), edited.end(), [&](OBJ** e) { return (**e).stampNo == number; }))
            continue;
        for (long s : {kSideA, kSideB, kSideStamp}) {
            SideScope scope(s);
            for (OBJ** o = getHeadObj(); o;) {
                // The successor is read before the record may be disposed; afterwards it could not
                // be asked for its next.
                OBJ** after = next(o);
                if ((**o).stampNo == number && (**o).groupNo == G && !(s == side && holdsMember(edited, o))) {
                    disposeObj(o);
                    if (s == kSideStamp) ++stampsDisposed;
                }
                o = after;
            }
        }
    }
    // The definition is rewritten from the edited members in list order; what was worked out per
    // stamp (offset, member angle) stays with its stamp.
    {
        // Offsets and angles are collected before the entries are zeroed, and in the order of the
        // edited members, which may differ from the old entry order. A member the record did not
        // name starts with offset and angle 0.
        std::vector<std::pair<DoublePoint, SInt16>> kept;
        for (OBJ** member : edited) {
            const long i = entryOfStampNo(R, (**member).stampNo);
            kept.emplace_back(i < 0 ? DoublePoint{0, 0} : groupEntryOffset(R, i),
                              i < 0 ? SInt16(0) : groupEntryAngle(R, i));
        }
        if (!setHandleSize(reinterpret_cast<Handle>(R), q7n::group::bareSize(m))) return;
        // Only the entries are cleared. The part of the record before them, with its angle and
        // centre, stays in place for the steps that follow.
        std::memset(q7n::uni::bytes(R) + q7n::group::kEntries, 0,
                    std::size_t(q7n::group::bareSize(m)) - q7n::group::kEntries);
        q7n::uni::put32(R, q7n::group::kCount, UInt32(m));
        for (long i = 0; i < m; ++i) {
            OBJ** member = edited[std::size_t(i)];
            setGroupEntryStamp(R, i, (**member).stampNo);
            setGroupEntryRect(R, i, (**member).rect);
            setGroupEntryKind(R, i, (**member).kind);
            setGroupEntryOffset(R, i, kept[std::size_t(i)].first);
            setGroupEntryAngle(R, i, kept[std::size_t(i)].second);
        }
        setGroupRectOf(R, membersUnionOf(edited));
        SetGroupRect(obj);
        if (angle != 0)
            for (long i = 0; i < m; ++i) {
                // The entry rectangles are turned back about the origin, being relative to the
                // group's centre, so the definition holds them at angle 0 like the offsets.
                Rect r = groupEntryRect(R, i);
                rollRect(0, 0, SInt16(-angle), &r);
                setGroupEntryRect(R, i, r);
            }
    }
    // Every other record of the group takes the definition with its own angle and centre.
    auto takeDefinition = [&](OBJ** o, const std::vector<OBJ**>& run) {
        // This object's record is the definition itself, so replacing it would dispose the source
        // that the remaining copies are made from.
        if (o == obj) return;
        UniObj** copy = q7n::uni::duplicateAttachment(R);
        if (!copy) return;
        UniObj** own = getGroupRecord(o);
        // The old record's angle has to be read before that record is disposed below. The centre
        // is not carried over but worked out from the run's union.
        q7n::uni::put32(copy, q7n::group::kAngle, UInt32(own ? groupAngleOf(own) : 0));
        const Rect u = membersUnionOf(run);
        setGroupCenterOf(copy, memberCentreOf(u));
        setGroupRectOf(copy, u);
        disposeUniversalType(o, kGroupTypeUniversal);
        addUniversalHandleTypes(o, copy);
    };
    for (long s : {kSideA, kSideB, kSideStamp}) {
        SideScope scope(s);
        updatePrevious();
        if (s == kSideStamp) {
            // On the stamp side the whole group counts as one run, whatever the stamps'
            // sub-numbers or places in the list, so their records share one centre and rectangle.
            std::vector<OBJ**> stamps;
            for (OBJ** o = getHeadObj(); o; o = next(o))
                if ((**o).groupNo == G) stamps.push_back(o);
            if (!stamps.empty())
                for (OBJ** o : stamps) takeDefinition(o, stamps);
            continue;
        }
        for (const auto& run : runsOfGroup(G))
            for (OBJ** o : run) takeDefinition(o, run);
    }
    // The menu is refreshed only if stamps were removed; disposing placed objects on the board
    // sides does not count.
    if (stampsDisposed > 0) ::updateShapeMenu();
    if (OBJ** stamp = getShapeObj2((**obj).stampNo)) upDateStampCus(stamp);
}

// Switches an instance between open for editing of single members and closed. Closing hands the
// edits on through the modifyGroup2 hook, while opening only brings the group's centre up to date.
// Returns 0 when the object has no instance, otherwise 1.
short doGroupEdit(OBJ** obj) {
    const std::vector<OBJ**> members = instanceOf(obj);
    if (members.empty()) return 0;
    bool wasOpen = false;
    for (OBJ** m : members) {
        OBJ& r = **m;
        if (r.groupFlags & kGroupOpen) {
            // Closing selects the whole instance again and drops the stretched mark along with the
            // open one.
            r.groupFlags = SInt16(r.groupFlags & ~(kGroupOpen | kGroupStretched));
            r.flags |= kObjFlagSelected;
            wasOpen = true;
        } else {
            r.groupFlags = SInt16(r.groupFlags | kGroupOpen);
            // On opening, only the members marked as touched stay selected. The mark is used up
            // here, so the next opening starts without it.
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
    // The inspected mark and the NG flag are held per record, so these three functions set them on
    // each member to keep the instance uniform.
    for (OBJ** m : instanceOf(obj)) (**m).inspected = 1;
}
void SetGroupNG(OBJ** obj) {
    for (OBJ** m : instanceOf(obj)) (**m).flags |= kObjFlagNG;
}
void SetGroupOK(OBJ** obj) {
    for (OBJ** m : instanceOf(obj)) (**m).flags &= ~kObjFlagNG;
}

// Captures new pictures member by member and stops at the first failure. Members already done keep
// their new pictures, the failing one gets its old ones back, and the rest are not touched.
void doRenewPicture(OBJ** obj) {
    auto& turns = q7n::model::turnHooks();
    for (OBJ** m : instanceOf(obj)) {
        // The capture fills an empty record; the old pictures wait aside until it succeeded.
        const Pictures old = takePictures(m);
        if (!turns.captureObject(nullptr, m)) {
            putPictures(m, old);
            break;
        }
        // The old pictures are freed only after the capture succeeded, because until then they are
        // the only way back.
        disposePictures(old);
        (**m).changeBits = SInt16((**m).changeBits | kObjChangePictures);
    }
}

// Repairs group records whose entries name stamps from another folder. Such an entry is pointed at
// the first stamp in the record's own folder that has the same width and height and has not been
// taken by an earlier entry.
void checkAndRejointEachObj() {
    SideScope side(kSideStamp);
    for (OBJ** s = getHeadObj(); s; s = next(s)) {
        UniObj** g = getGroupRecord(s);
        if (!g) continue;
        const std::string folder = folderOfStamp(s);
        // refCon marks the stamps already taken for the current record. It is cleared for each
        // record, so two records may choose the same stamp, while two repaired entries of one
        // record may not.
        clearRefcon(getHeadObj());
        const long n = groupMemberCount(g);
        for (long i = 0; i < n; ++i) {
            OBJ** member = getShapeObj2(SInt16(groupEntryStamp(g, i)));
            if (!member || folderOfStamp(member) == folder) continue;
            const Rect e = groupEntryRect(g, i);
            for (OBJ** c = getHeadObj(); c; c = next(c)) {
                const Rect r = (**c).rect;
                // Only the size is compared, not the position: an entry 40 wide and 20 high
                // matches any free stamp of 40 by 20 in the folder.
                if ((**c).refCon != 0 || folderOfStamp(c) != folder || r.right - r.left != e.right - e.left ||
                    r.bottom - r.top != e.bottom - e.top)
                    continue;
                (**c).refCon = 1;
                setGroupEntryStamp(g, i, (**c).stampNo);
                break;
            }
        }
    }
    // The marks of the last record are removed so that later users of refCon find it at zero.
    clearRefcon(getHeadObj());
}

short doDupGroup(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) return 0;
    UniObj** g = getGroupRecord(obj);
    // Extents, angle and flags are read before the instance is ungrouped, as they belong to the
    // old grouping and are needed again for the new one.
    SInt16 v = g ? SInt16(q7n::uni::get16(g, q7n::group::kFindExtentV)) : 0;
    SInt16 h = g ? SInt16(q7n::uni::get16(g, q7n::group::kFindExtentH)) : 0;
    const long angle = g ? groupAngleOf(g) : 0;
    // At a quarter turn the vertical and horizontal extents change places: v 20 and h 50 become v
    // 50 and h 20.
    if (angle == 90 || angle == 270 || angle == -90) std::swap(v, h);
    const SInt16 kept = SInt16((**obj).groupFlags & (kGroupTry180 | kGroupFindArea));
    for (OBJ** m : instanceOf(obj)) (**m).rollFlag = 0;
    doUnGroup(obj);
    if (doGrouping() == 0) return 0;
    auto give = [&](OBJ** member) {
        // Just the two kept bits are replaced, so the other flags set by the new grouping survive.
        // The extents go into each member's record, not only into the first one's.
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
    // The stamps receive the same settings only if the object's stamp belongs to the newly formed
    // group. The stamp side is made current first, because the instance members are looked up
    // there.
    if (stamp && (**stamp).groupNo == (**obj).groupNo) {
        SideScope side(kSideStamp);
        give(stamp);
    }
    return 1;
}

// Copies all stamps of a group into a new group under new stamp numbers, renaming them on request.
// It works in two passes: the first makes the copies and notes which number each came from, the
// second makes the copied records name the copies.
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
    // The stamps found must equal the record's member count, or the copied definition would not
    // describe the copied stamps.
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
            // The new name is the replacement plus the text after the match: finding "A/" and
            // putting "B/" turns "A/chip" into "B/chip". An empty search text or one that does not
            // occur keeps the copied name.
            std::string renamed = std::string(replace ? replace : "") + old.substr(at + part.size());
            renamed.resize(std::min<std::size_t>(renamed.size(), kStampNameMax));
            // The extra cleared byte ends the string. The old name is disposed only once the new
            // handle exists, so the copy keeps its name when memory is short.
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
                    // Leaving the loop after a replacement keeps the new number from being
                    // compared with the remaining old numbers and replaced again.
                    setGroupEntryStamp(cg, i, (**to).stampNo);
                    break;
                }
    }
}

// The argument is ignored: the repair runs over all stamps, and the result is 0 in each case.
short GroupStampReadRecovery(OBJ** /*obj*/) {
    checkAndRejointEachObj();
    return 0;
}
