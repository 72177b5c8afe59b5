// Group checks of the run. Every member is judged through the one-object check of the judgement
// hooks, so a group judges exactly as its members would one by one, shifted by the group's offset.
#include "inspection/judge/group_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "checks/matching/find_pic.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/judge/dispatch.h"
#include "inspection/markers/position_aid.h"
#include "machine/lighting_state.h"
#include "model/obj_moves.h"
#include "model/objects/group_hooks.h"
#include "model/objects/group_object.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace q7n::inspection {

namespace {

constexpr SInt16 kGroupBitNG = 0x400;            // bit 10: the group has NG members (last member)
constexpr SInt16 kGroupBitLimits = 0x800;        // bit 11: the found offset is judged against the range
constexpr UInt32 kFlagRedWorld = 0x200;          // bit 9: judged on the red world
constexpr UInt32 kFlagUseStampPicture = 0x40000; // bit 18
constexpr std::size_t kPrefGroupOffsetToMeasure = 1538; // byte: bit 0 adds the group offset

std::vector<OBJ**> membersFrom(OBJ** first, long count) {
    std::vector<OBJ**> out;
    for (OBJ** o = first; o && long(out.size()) < count; o = obj::next(o)) out.push_back(o);
    return out;
}

template <typename T> T recordField(UniObj** g, std::size_t offset) {
    T v{};
    if (g && *g && std::size_t(GetHandleSize(reinterpret_cast<Handle>(g))) >= offset + sizeof(T))
        std::memcpy(&v, reinterpret_cast<const char*>(*g) + offset, sizeof(T));
    return v;
}
template <typename T> void setRecordField(UniObj** g, std::size_t offset, T value) {
    if (g && *g && std::size_t(GetHandleSize(reinterpret_cast<Handle>(g))) >= offset + sizeof(T))
        std::memcpy(reinterpret_cast<char*>(*g) + offset, &value, sizeof(T));
}

bool quarterTurned(SInt32 angle) {
    return angle == 90 || angle == 270 || angle == -90;
}

// The group's offset as found (vertical, horizontal), from the member's record.
Point foundOffset(OBJ** o) {
    UniObj** g = getGroupRecord(o);
    return Point{recordField<SInt16>(g, group::kFoundV), recordField<SInt16>(g, group::kFoundH)};
}

// Judges one member shifted by its group's found offset; false when the check was broken off.
bool judgeMember(WindowRef window, GWorldPtr world, OBJ** o) {
    const bool shifted = (**o).groupNo != 0 && ((**o).groupFlags & kGroupFound);
    const Point off = shifted ? foundOffset(o) : Point{0, 0};
    if (shifted) q7n::model::OffsetObjExceptCash(o, off.h, off.v);
    const Boolean judged = judgeHooks().checkObjOneInWorld(window, world, o);
    if (shifted) {
        q7n::model::OffsetObjExceptCash(o, -off.h, -off.v);
        if ((prefs::read<UInt8>(kPrefGroupOffsetToMeasure) & 1) && !((**o).flags & kObjFlagSearchMargin182)) {
            auto m = obj::measureOffsetOf(o);
            m.h += off.h;
            m.v += off.v;
            obj::setMeasureOffset(o, m);
        }
    }
    return judged;
}

// With DOAL lighting each member is judged on its own lighting world; a member that asks for the
// world already wanted keeps the world chosen for the member before it.
GWorldPtr memberWorld(GWorldPtr current, OBJ** o) {
    if (!gHasDOAL) return current;
    if (!(gVDWorld && gVDWorld == gWorld))
        if (GWorldPtr zoomed = q7n::camera::SwitchZoomUnZoomV3(o)) current = zoomed;
    if ((**o).worldNo != gWantsWorld)
        if (GWorldPtr lit = GetTargetWorld((**o).worldNo, ((**o).flags & kObjFlagZoomed) ? 1 : 0))
            current = lit;
    return current;
}

long judgeList(WindowRef window, GWorldPtr world, const std::vector<OBJ**>& list) {
    long ng = 0;
    GWorldPtr current = world;
    for (OBJ** o : list) {
        current = memberWorld(current, o);
        if (!judgeMember(window, current, o)) return -1;
        if ((**o).flags & kObjFlagNG) ++ng;
    }
    return ng;
}

} // namespace

GroupOrder groupJudgingOrder(SInt16 flags) {
    const bool either = flags & kGroupTry180;
    const SInt16 turned = kGroupFindArea | kGroupFound | kGroupFound180;
    const bool foundTurned = (flags & turned) == turned;
    if (foundTurned) return either ? GroupOrder::OneEightyThen0 : GroupOrder::Only180;
    return either ? GroupOrder::ZeroThen180 : GroupOrder::Only0;
}

} // namespace q7n::inspection

using namespace q7n;
using namespace q7n::inspection;

long clearObjGroupFind(OBJ** first, long count) {
    for (OBJ** o : membersFrom(first, count)) (**o).groupFlags &= SInt16(~(kGroupFound | kGroupFound180));
    return 0;
}

long checkObjGroup0(WindowRef window, GWorldPtr world, OBJ** first, long count) {
    return judgeList(window, world, membersFrom(first, count));
}

long checkObjGroup180(WindowRef window, GWorldPtr world, OBJ** first, long count, short finished) {
    const std::vector<OBJ**> members = membersFrom(first, count);
    if (members.empty()) return 0;
    std::vector<OBJ**> copies;
    long ng = -1;
    {
        SideScope scratch(kSideScratch);
        clearObjHiSpeed();
        Rect all = (**members.front()).rect;
        for (OBJ** m : members) UnionRect(&all, &(**m).rect, &all);
        const double cx = (all.left + all.right) / 2.0, cy = (all.top + all.bottom) / 2.0;
        bool made = true;
        for (OBJ** m : members) {
            OBJ** c = newObj();
            if (!c || !copyObj(m, c)) {
                made = false;
                break;
            }
            if (finished == 0) {
                (**c).inspected = 0;
                (**c).flags &= ~kObjFlagNG;
                (**c).ngCode = 0;
            } else {
                (**c).inspected = (**m).inspected;
                (**c).flags = (**m).flags;
            }
            disposeErrPic(c);
            (**c).undoPartner = obj::toId(m);
            // The copy judges from its member's cached pictures, turned with it.
            CopyCacheWorld(m, c);
            (**c).flags |= kFlagUseStampPicture;
            doRollObj(c, 180, cx, cy);
            Roll180CacheWorld(c);
            copies.push_back(c);
        }
        if (made) ng = judgeList(window, world, copies);
        // The members take the copies' results only from a whole judgement without NG.
        if (ng == 0) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                OBJ** m = members[i];
                OBJ** c = copies[i];
                (**m).flags = ((**m).flags & ~kObjFlagNG) | ((**c).flags & kObjFlagNG);
                (**m).ngCode = (**c).ngCode;
                (**m).score = (**c).score;
                disposeErrPic(m);
                (**m).errPic = (**c).errPic;
                (**c).errPic = 0;
                (**m).inspected = 1;
            }
        }
        clearObjHiSpeed(); // the copies go with the scratch side
    }
    return ng;
}

OBJ** checkObjGroup(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!obj) return nullptr;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    const long count = GetGroupObj2(obj, &first, &last);
    if (count <= 0 || !first || !last)
        return judgeHooks().checkObjOneInWorld(window, world, obj) ? obj : nullptr;
    short finished = 0;
    for (OBJ** m : membersFrom(first, count))
        if ((**m).inspected) ++finished;

    long ng = 0;
    switch (groupJudgingOrder((**obj).groupFlags)) {
    case GroupOrder::Only0:
        ng = checkObjGroup0(window, world, first, count);
        break;
    case GroupOrder::ZeroThen180:
        ng = checkObjGroup0(window, world, first, count);
        if (ng != -1 && ng != 0) ng = checkObjGroup180(window, world, first, count, finished);
        break;
    case GroupOrder::Only180:
        ng = checkObjGroup180(window, world, first, count, finished);
        break;
    case GroupOrder::OneEightyThen0:
        ng = checkObjGroup180(window, world, first, count, finished);
        if (ng != -1 && ng != 0) ng = checkObjGroup0(window, world, first, count);
        break;
    }
    clearObjGroupFind(first, count);
    if (ng == -1) return nullptr;
    if (ng > 0)
        (**last).groupFlags |= kGroupBitNG;
    else
        (**last).groupFlags &= SInt16(~kGroupBitNG);
    return last;
}

namespace {

// The matching step of the group finder by the group's smaller side.
short findStep(const Rect& r) {
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    return side < 25 ? 1 : side < 33 ? 2 : side < 49 ? 3 : 4;
}

// Every member finished and NG with the code and the found offset.
void groupNG(const std::vector<OBJ**>& members, SInt16 code, Point off) {
    for (OBJ** m : members) {
        (**m).inspected = 1;
        (**m).flags |= kObjFlagNG;
        (**m).ngCode = code;
        obj::setMeasureOffset(m, {off.h, off.v});
        (**m).groupFlags &= SInt16(~(kGroupFound | kGroupFound180));
    }
}

} // namespace

OBJ** checkObjGroupFind(WindowRef, GWorldPtr world, OBJ** obj) {
    if (!obj) return obj;
    const SInt16 flags = (**obj).groupFlags;
    if ((flags & kGroupFound) || !(flags & kGroupFindArea)) return obj;

    Point range{2, 2}; // vertical, horizontal
    if (UniObj** g = getGroupRecord(obj)) {
        range =
            Point{recordField<SInt16>(g, group::kFindExtentV), recordField<SInt16>(g, group::kFindExtentH)};
        if (quarterTurned(groupAngleOf(g))) std::swap(range.v, range.h);
    }
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    const long count = GetGroupObj2(obj, &first, &last);
    const std::vector<OBJ**> members = membersFrom(first, count);
    bool onRedWorld = false;
    for (OBJ** m : members) {
        (**m).groupFlags &= SInt16(~(kGroupFound | kGroupFound180));
        obj::setMeasureOffset(m, {});
        (**m).ngCode = 0;
        (**m).flags &= ~kObjFlagNG;
        onRedWorld = onRedWorld || ((**m).flags & kFlagRedWorld);
    }
    // Under DOAL lighting the group is sought on the world that most of its area is judged on.
    if (gHasDOAL && !members.empty()) {
        long area[6] = {};
        for (OBJ** m : members) {
            const Rect& r = (**m).rect;
            area[std::min<int>((**m).worldNo, 5)] += long(r.right - r.left) * (r.bottom - r.top);
        }
        const UInt8 widest = UInt8(std::max_element(std::begin(area), std::end(area)) - std::begin(area));
        if (widest != gWantsWorld)
            if (GWorldPtr lit = GetTargetWorld(widest, ((**obj).flags & kObjFlagZoomed) ? 1 : 0)) world = lit;
    }

    // Without the group's combined picture there is nothing to search: the members are judged at
    // their taught places.
    OBJ** whole = MakeGroupObject(obj, 1);
    if (!whole) return obj;
    PicHandle picture = GetCurrentPicture(whole, 0);
    if (!picture || !world) {
        EraseObj(whole);
        return obj;
    }
    Point searchRange = range;
    if (flags & kGroupBitLimits) {
        searchRange.v = SInt16(searchRange.v + 8);
        searchRange.h = SInt16(searchRange.h + 8);
    }
    const Rect taught = (**whole).rect;
    Rect area = taught;
    InsetRect(&area, SInt16(-searchRange.h), SInt16(-searchRange.v));
    const Rect worldBounds = (*GetGWorldPixMap(world))->bounds;
    SectRect(&area, &worldBounds, &area);

    FindPic finder;
    finder.SetReso(4);
    finder.NewFindPic(world, picture, area, taught, findStep(taught), 1);
    if (!onRedWorld) finder.SetColorValue(2);
    finder.SetShapeValue(2);
    Rect found0{}, found180{};
    const double score0 = finder.Find(&found0);
    double score180 = -1000000;
    if (flags & kGroupTry180) {
        finder.TurnFindPic(180);
        score180 = finder.Find(&found180);
    }
    finder.Dispose();
    const bool turned = score180 > score0;
    const double best = turned ? score180 : score0;
    const Rect found = turned ? found180 : found0;
    const Point off{SInt16(found.top - taught.top), SInt16(found.left - taught.left)};
    EraseObj(whole);

    for (OBJ** m : members) {
        UniObj** g = getGroupRecord(m);
        if (!g) continue;
        (**m).groupFlags &= SInt16(~(kGroupFound | kGroupFound180));
        setRecordField<SInt16>(g, group::kFoundV, 0);
        setRecordField<SInt16>(g, group::kFoundH, 0);
        if (best > 3) {
            (**m).groupFlags |= kGroupFound;
            if (turned) (**m).groupFlags |= kGroupFound180;
            setRecordField<SInt16>(g, group::kFoundV, off.v);
            setRecordField<SInt16>(g, group::kFoundH, off.h);
        }
    }
    if (flags & kGroupBitLimits) {
        if (best <= 3) {
            groupNG(members, 24, Point{0, 0});
            return last;
        }
        const bool overH = range.h != 0 && std::abs(off.h) > range.h;
        const bool overV = range.v != 0 && std::abs(off.v) > range.v;
        if (overH || overV) {
            groupNG(members, overH && overV ? 23 : overH ? 21 : 22, off);
            return last;
        }
    }
    return obj;
}

long HideObj(OBJ** obj) {
    if (!obj) return 0;
    if ((**obj).groupNo == 0) {
        (**obj).flags |= kObjFlagHidden;
        return 1;
    }
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    const long count = GetGroupObj2(obj, &first, &last);
    const std::vector<OBJ**> members = membersFrom(first, count);
    for (OBJ** m : members) (**m).flags |= kObjFlagHidden;
    return long(members.size());
}

namespace {

// What the rebuild keeps of one member of an instance.
struct KeptMember {
    SInt32 moveX = 0, moveY = 0;
    ObjInfo info{};
    bool hasInfo = false;
    std::string note;
};

// The members of the object's instance, the side's previous links rebuilt first.
std::vector<OBJ**> instanceOf(OBJ** o) {
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    const long count = GetGroupObj(o, &first, &last);
    return membersFrom(first, count);
}

// The instances of a group on the current side that are not hidden: their first members.
std::vector<OBJ**> visibleInstances(SInt16 group) {
    std::vector<OBJ**> out;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).groupNo != group || ((**o).flags & kObjFlagHidden)) continue;
        OBJ** prev = obj::prev(o);
        if (prev && (**prev).groupNo == group && (**prev).groupSubNo == (**o).groupSubNo) continue;
        out.push_back(o);
    }
    return out;
}

DoublePoint centreOf(const Rect& r) {
    return DoublePoint{(r.top + r.bottom) / 2.0, (r.left + r.right) / 2.0};
}

Rect unionOf(const std::vector<OBJ**>& list) {
    Rect u = (**list.front()).rect;
    for (OBJ** o : list) UnionRect(&u, &(**o).rect, &u);
    return u;
}

// The stamp cursor's code for a turn in degrees: quarter turns as 0 to 3, any other angle as its
// degrees (1 to 3 degrees cannot be told from quarter turns and go as none).
short cursorCode(long degrees) {
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    if (degrees % 90 == 0) return short(degrees / 90);
    return degrees < 4 ? 0 : short(degrees);
}

// How the rebuilt group is sought: bits 5 and 6 of the group flags and the search range.
struct FindSettings {
    SInt16 bits = 0;
    SInt16 rangeV = 0, rangeH = 0;
};

void giveFindSettings(OBJ** m, const FindSettings& find) {
    (**m).groupFlags = SInt16(((**m).groupFlags & ~(kGroupTry180 | kGroupFindArea)) | find.bits);
    setRecordField<SInt16>(getGroupRecord(m), group::kFindExtentV, find.rangeV);
    setRecordField<SInt16>(getGroupRecord(m), group::kFindExtentH, find.rangeH);
}

// One other instance replaced by a paste of the new group stamp at its centre, turned by its own
// angle plus turn. The pasted members keep the instance's camera fields, block, information and
// find settings. False when the paste failed: the instance then stays as it was.
bool replaceInstance(OBJ** first, OBJ** newStamp, long turn, const FindSettings& find,
                     const std::vector<std::string>& comments) {
    const std::vector<OBJ**> old = instanceOf(first);
    if (old.empty()) return true;
    if (!newStamp) return false;
    const Rect oldUnion = unionOf(old);
    const DoublePoint centre = centreOf(oldUnion);
    const long angle = getGroupRecord(old.front()) ? groupAngleOf(getGroupRecord(old.front())) : 0;
    std::vector<KeptMember> kept(old.size());
    for (std::size_t i = 0; i < old.size(); ++i) {
        kept[i].moveX = (**old[i]).moveX;
        kept[i].moveY = (**old[i]).moveY;
        kept[i].hasInfo = getObjDatas(old[i], &kept[i].info);
        if (const char* note = getObjNotePtr(old[i])) kept[i].note = note;
        (**old[i]).flags |= kObjFlagHidden;
    }
    const SInt16 block = (**old.front()).blockNo, blockFlags = (**old.front()).blockFlags;

    const short code = PushPopStampStatic(cursorCode(angle + turn), 1);
    const UInt8 aidStopped = gStopUnAidPosition;
    gStopUnAidPosition = 1; // the paste point is already a board point
    OBJ** pasted = inspection::boardViewPort().StampPastes(newStamp, centre, false);
    gStopUnAidPosition = aidStopped;
    PushPopStampStatic(code, 0);
    if (!pasted) {
        for (OBJ** o : old) (**o).flags &= ~kObjFlagHidden;
        return false;
    }

    const std::vector<OBJ**> made = instanceOf(pasted);
    for (std::size_t i = 0; i < made.size(); ++i) {
        OBJ** m = made[i];
        // A member the edit added lies in the field of the instance's first member.
        const KeptMember& field = i < kept.size() ? kept[i] : kept.front();
        (**m).moveX = field.moveX;
        (**m).moveY = field.moveY;
        (**m).blockNo = block;
        (**m).blockFlags = blockFlags;
        giveFindSettings(m, find);
        if (i < kept.size() && kept[i].hasInfo && (getObjInfoHandle(m) || setBeginningDay(m))) {
            setObjDatas(m, &kept[i].info);
            if (!kept[i].note.empty()) setObjNotePtr(m, kept[i].note.c_str());
        }
        // Only a comment written on the edited member is spread; an instance keeps its own names.
        if (i < comments.size() && !comments[i].empty()) setObjComment(m, comments[i].c_str());
    }
    if (!made.empty()) {
        const DoublePoint now = centreOf(unionOf(made));
        const long dh = std::lround(centre.h - now.h), dv = std::lround(centre.v - now.v);
        if (dh != 0 || dv != 0)
            for (OBJ** m : made) q7n::model::OffsetObj(m, dh, dv);
    }
    return true;
}

// Gives a stamp the name of another one.
bool takeName(OBJ** stamp, OBJ** from) {
    char name[kStampNameBufferSize] = {};
    const std::size_t n = getStampNameText(from, name);
    Handle h = NewHandleClear(long(n) + 1);
    if (!h) return false;
    std::memcpy(*h, name, n);
    disposeDataHandle(stamp);
    (**stamp).dataHandle = HandleToId(h);
    return true;
}

} // namespace

short ModifyGroup2(OBJ** obj) {
    if (!obj) return 0;
    clearUndo(nullptr);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).flags &= ~kObjFlagSelected;
    const std::vector<OBJ**> members = (**obj).groupNo != 0 ? instanceOf(obj) : std::vector<OBJ**>{};
    if (members.size() < 2) {
        (**obj).groupNo = 0;
        (**obj).groupSubNo = 0;
        (**obj).stampNo = 0;
        return 0;
    }
    const SInt16 oldGroup = (**obj).groupNo;
    UniObj** record = getGroupRecord(obj);
    long turn = record ? groupAngleOf(record) : 0;
    if (turn != 0) turn = 360 - turn;
    FindSettings find;
    find.rangeV = recordField<SInt16>(record, group::kFindExtentV);
    find.rangeH = recordField<SInt16>(record, group::kFindExtentH);
    if (record && quarterTurned(groupAngleOf(record))) std::swap(find.rangeV, find.rangeH);
    find.bits = SInt16((**members.front()).groupFlags & (kGroupTry180 | kGroupFindArea));
    std::vector<std::string> comments;
    std::vector<SInt16> oldStamps;
    std::vector<OBJ**> copies;
    for (OBJ** m : members) {
        char comment[kObjNameMax + 1] = {};
        getObjComment(m, comment);
        comments.emplace_back(comment);
        oldStamps.push_back((**m).stampNo);
    }

    // The edited members become a new group of copies; the originals are hidden.
    for (OBJ** m : members) {
        OBJ** c = newObj();
        if (!c || !copyObj(m, c)) {
            if (c) disposeObj(c);
            for (OBJ** made : copies) disposeObj(made);
            for (OBJ** o : members) (**o).flags &= ~kObjFlagHidden;
            return 0;
        }
        disposeUniversalType(c, kGroupTypeUniversal);
        (**c).groupNo = 0;
        (**c).groupSubNo = 0;
        (**c).flags = ((**c).flags | kObjFlagSelected) & ~kObjFlagHidden;
        (**m).flags |= kObjFlagHidden;
        copies.push_back(c);
    }
    const short newGroup = doGrouping();
    if (newGroup == 0) {
        // A refused grouping leaves the group as it was.
        for (OBJ** c : copies) disposeObj(c);
        for (OBJ** m : members) (**m).flags &= ~kObjFlagHidden;
        return 0;
    }
    for (OBJ** c : copies) {
        giveFindSettings(c, find);
        (**c).flags |= kFlagUseStampPicture;
    }

    // Every other instance of the old group takes the new group's shape.
    OBJ** newStamp = getShapeObj2((**copies.front()).stampNo);
    bool failed = false;
    for (long side : {kSideA, kSideB}) {
        SideScope scope(side);
        updatePrevious();
        for (OBJ** instance : visibleInstances(oldGroup))
            if (!replaceInstance(instance, newStamp, turn, find, comments)) failed = true;
    }
    if (failed) doNote(129, 62);

    // The new group stamps take the names of the stamps they replace; then the old ones go. An
    // instance that could not be replaced still uses them: they stay, under their names.
    for (std::size_t i = 0; i < copies.size() && !failed; ++i) {
        OBJ** now = getShapeObj2((**copies[i]).stampNo);
        OBJ** was = getShapeObj2(oldStamps[i]);
        if (!now || !was || !takeName(now, was)) {
            myAlert("Group stamp update error!");
            return newGroup;
        }
    }
    std::vector<OBJ**> oldGroupStamps;
    for (OBJ** s = getHeadObjSide(kSideStamp); s && !failed; s = obj::next(s))
        if ((**s).groupNo == oldGroup) oldGroupStamps.push_back(s);
    for (OBJ** s : oldGroupStamps) delOneStamp(s, 0);
    model::groupHooks().stampPalletUpDate(1);
    for (long side : {kSideA, kSideB}) {
        SideScope scope(side);
        disposeHideObj(nullptr);
        updatePrevious();
        for (OBJ** instance : visibleInstances(newGroup)) UpDateGroupCenter(instance);
    }
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).groupNo == newGroup && (**o).groupSubNo == (**copies.front()).groupSubNo)
            (**o).flags |= kObjFlagSelected;
    return newGroup;
}
