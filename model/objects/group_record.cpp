// The group record: field access, making, centring, refitting and turning.
#include "model/objects/group_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/objects/group_hooks.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/universal_impl.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"

using q7n::obj::next;
using namespace q7n::group;
using q7n::uni::bytes;
using q7n::uni::has;
using q7n::uni::sizeOf;

namespace {

// Copies bytes instead of casting a pointer because fields may be unaligned, such as the doubles
// at +44 and +52. A null record or a field reaching past the handle's end reads as zero.
template <typename T> T read(UniObj** g, std::size_t at) {
    T v{};
    if (g && has(g, at, sizeof(T))) std::memcpy(&v, bytes(g) + at, sizeof(T));
    return v;
}
// The counterpart of read: a write that would not fit inside the handle is dropped without a sign
// to the caller.
template <typename T> void write(UniObj** g, std::size_t at, T v) {
    if (g && has(g, at, sizeof(T))) std::memcpy(bytes(g) + at, &v, sizeof(T));
}
// Entry 2, for example, starts at 168 + 2 * 36 = 240.
std::size_t entryAt(long i) {
    return kEntries + kEntrySize * std::size_t(i);
}

// An empty rectangle is not treated specially: {0, 0, 0, 0} would pull the union to the origin.
// Callers therefore start from the first member's rectangle, not from a cleared one.
Rect unionRect(const Rect& a, const Rect& b) {
    return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                std::max(a.right, b.right)};
}
Rect offsetRect(Rect r, long dh, long dv) {
    return Rect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom + dv), SInt16(r.right + dh)};
}
// The sum is made in double, so halves survive and two shorts cannot overflow: top 10 and bottom
// 15 give 12.5.
DoublePoint centerOf(const Rect& r) {
    return DoublePoint{(double(r.top) + r.bottom) / 2.0, (double(r.left) + r.right) / 2.0};
}
// Half away from zero.
long roundAway(double c) {
    // 12.5 becomes 13 and -12.5 becomes -13.
    return long(c < 0 ? -std::trunc(-c + 0.5) : std::trunc(c + 0.5));
}

} // namespace

UniObj** getGroupRecord(OBJ** obj) {
    return obj ? getUniversalHandle(obj, kGroupTypeUniversal) : nullptr;
}

long groupMemberCount(UniObj** g) {
    if (!g || !has(g, kCount, 4)) return 0;
    const long n = SInt32(q7n::uni::get32(g, kCount));
    if (n <= 0) return 0;
    // The spare entry counts as room. A record made for 3 members has 168 + 4 * 36 = 312 bytes and
    // so room for 4: a stored 3 is kept, while a stored 1000 is cut to 4. A handle shorter than
    // its header gives 0 through the max below.
    const long room = (sizeOf(g) - long(kEntries)) / long(kEntrySize);
    return std::min(n, std::max(room, 0L));
}

Rect groupRectOf(UniObj** g) {
    return read<Rect>(g, kRect);
}
void setGroupRectOf(UniObj** g, Rect r) {
    write(g, kRect, r);
}
DoublePoint groupCenterOf(UniObj** g) {
    return DoublePoint{read<double>(g, kCenterV), read<double>(g, kCenterH)};
}
void setGroupCenterOf(UniObj** g, DoublePoint c) {
    write(g, kCenterV, c.v);
    write(g, kCenterH, c.h);
}
SInt32 groupAngleOf(UniObj** g) {
    return read<SInt32>(g, kAngle);
}
// The entry accessors check the handle's size, not the member count, so an index just past the
// last member reaches the spare entry. Loops must take their limit from groupMemberCount.
Rect groupEntryRect(UniObj** g, long i) {
    return read<Rect>(g, entryAt(i) + kEntryRect);
}
void setGroupEntryRect(UniObj** g, long i, Rect r) {
    write(g, entryAt(i) + kEntryRect, r);
}
SInt32 groupEntryStamp(UniObj** g, long i) {
    return read<SInt32>(g, entryAt(i) + kEntryStamp);
}
void setGroupEntryStamp(UniObj** g, long i, SInt32 stamp) {
    write(g, entryAt(i) + kEntryStamp, stamp);
}
SInt16 groupEntryKind(UniObj** g, long i) {
    return read<SInt16>(g, entryAt(i) + kEntryKind);
}
void setGroupEntryKind(UniObj** g, long i, SInt16 kind) {
    // Unlike the other entry setters, this one also refuses an index outside the member count.
    if (i >= 0 && i < groupMemberCount(g)) write<SInt16>(g, entryAt(i) + kEntryKind, kind);
}
DoublePoint groupEntryOffset(UniObj** g, long i) {
    return DoublePoint{read<double>(g, entryAt(i) + kEntryOffsetV),
                       read<double>(g, entryAt(i) + kEntryOffsetH)};
}
void setGroupEntryOffset(UniObj** g, long i, DoublePoint offset) {
    write(g, entryAt(i) + kEntryOffsetV, offset.v);
    write(g, entryAt(i) + kEntryOffsetH, offset.h);
}
SInt16 groupEntryAngle(UniObj** g, long i) {
    return read<SInt16>(g, entryAt(i) + kEntryAngle);
}
void setGroupEntryAngle(UniObj** g, long i, SInt16 angle) {
    write(g, entryAt(i) + kEntryAngle, angle);
}
SInt32 groupEntryState(UniObj** g, long i) {
    return read<SInt32>(g, entryAt(i) + kEntryState);
}
void setGroupEntryState(UniObj** g, long i, SInt32 state) {
    write(g, entryAt(i) + kEntryState, state);
}

UniObj** NewGroupObjHandle(OBJ** first, short group) {
    long n = 0;
    // Only the group number is compared, so neighbouring instances of the same group with
    // different sub-numbers would count as one run.
    for (OBJ** o = first; o && (**o).groupNo == group; o = next(o)) ++n;
    if (n == 0) return nullptr;
    // The handle comes cleared, so angle, centre and entry states start at 0; the centre is filled
    // in later by UpDateGroupCenter.
    auto** g = reinterpret_cast<UniObj**>(newHandleClear(bareSize(n)));
    if (!g) return nullptr;
    (**g).type = kGroupTypeUniversal;
    (**g).version = 1;
    write<SInt32>(g, kNumber, group);
    write<SInt32>(g, kCount, SInt32(n));
    Rect u = (**first).rect;
    long i = 0;
    for (OBJ** o = first; i < n; o = next(o), ++i) {
        const std::size_t at = entryAt(i);
        write<SInt32>(g, at + kEntryStamp, (**o).srcStampNo);
        write<SInt16>(g, at + kEntryKind, (**o).kind);
        write<Rect>(g, at + kEntryRect, (**o).rect);
        if ((**o).groupFlags & kGroupTouched) write<SInt32>(g, at + kEntryState, kEntryTouched);
        u = unionRect(u, (**o).rect);
    }
    // The group rectangle stays in the members' own coordinates; only the entry rectangles become
    // relative to the centre.
    setGroupRectOf(g, u);
    const DoublePoint c = centerOf(u);
    // A union from top 10 to bottom 15 has its centre at 12.5, so dv is -13 and an entry covering
    // that height runs from -3 to 2.
    const long dv = -roundAway(c.v), dh = -roundAway(c.h);
    for (i = 0; i < n; ++i) setGroupEntryRect(g, i, offsetRect(groupEntryRect(g, i), dh, dv));
    return g;
}

OBJ** UpDateGroupCenter(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) return obj;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) == 0) return obj;
    Rect u = (**first).rect;
    // Two passes are needed, because each record receives the union of the whole instance, which
    // is known only after the last member. The break comes after the work, so last itself is
    // included.
    for (OBJ** o = first; o; o = next(o)) {
        u = unionRect(u, (**o).rect);
        if (o == last) break;
    }
    const DoublePoint c = centerOf(u);
    for (OBJ** o = first; o; o = next(o)) {
        if (UniObj** g = getGroupRecord(o)) {
            setGroupCenterOf(g, c);
            setGroupRectOf(g, u);
        }
        if (o == last) break;
    }
    return last;
}

void UpDateGroupCenter() {
    SInt16 group = 0, sub = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).groupNo == 0) continue;
        // Members of an instance stand together, so a change of either number marks the first
        // member of the next one; the rest are passed over here.
        if ((**o).groupNo == group && (**o).groupSubNo == sub) continue;
        group = (**o).groupNo;
        sub = (**o).groupSubNo;
        UniObj** g = getGroupRecord(o);
        const long n = groupMemberCount(g);
        // The numbers are already remembered at this point, so when the first member has no usable
        // record the whole instance is skipped, not just that member.
        if (n == 0) continue;
        Rect u = (**o).rect;
        long i = 0;
        // The instance's length comes from the first member's record, and group numbers are not
        // compared here, so the stored count must match the members actually in the list.
        for (OBJ** m = o; m && i < n; m = next(m), ++i) u = unionRect(u, (**m).rect);
        i = 0;
        for (OBJ** m = o; m && i < n; m = next(m), ++i) {
            if (UniObj** mg = getGroupRecord(m)) {
                setGroupRectOf(mg, u);
                setGroupCenterOf(mg, centerOf(u));
            }
        }
    }
}

DoublePoint GetEachRectOffset(UniObj** g) {
    const long n = groupMemberCount(g);
    if (n == 0) return DoublePoint{0, 0};
    Rect u = groupEntryRect(g, 0);
    for (long i = 1; i < n; ++i) u = unionRect(u, groupEntryRect(g, i));
    // A side effect callers must expect: the stored rectangle is now in entry coordinates,
    // replacing whatever UpDateGroupCenter put there.
    setGroupRectOf(g, u);
    return centerOf(u);
}

void UpdateEachRect(UniObj** g) {
    const long n = groupMemberCount(g);
    if (n == 0) return;
    const DoublePoint c = GetEachRectOffset(g);
    // Truncation makes a repeated call harmless: a centre of 12.5 moves by 12 and leaves 0.5,
    // which truncates to 0. Rounding half away from zero would shift such entries back and forth
    // by 1 on each call.
    const long dv = -long(std::trunc(c.v)), dh = -long(std::trunc(c.h));
    for (long i = 0; i < n; ++i) setGroupEntryRect(g, i, offsetRect(groupEntryRect(g, i), dh, dv));
}

DoublePoint GetEachRectOffset(GroupObj** g) {
    return GetEachRectOffset(reinterpret_cast<UniObj**>(g));
}
void UpdateEachRect(GroupObj** g) {
    UpdateEachRect(reinterpret_cast<UniObj**>(g));
}

void UpdateEachRect(OBJ** obj) {
    UpdateEachRect(getGroupRecord(obj));
}

Rect SetGroupRect(OBJ** obj) {
    UniObj** g = getGroupRecord(obj);
    if (groupMemberCount(g) == 0) return Rect{0, 0, 0, 0};
    GetEachRectOffset(g);
    // Taken before the entries move. Entries covering {10, 20, 30, 60} return that rectangle and
    // end up covering {-10, -20, 10, 20}; a second call would return the latter.
    const Rect u = groupRectOf(g);
    UpdateEachRect(g);
    return u;
}

Rect GetGroupRect(OBJ** obj) {
    UniObj** g = getGroupRecord(obj);
    return g ? groupRectOf(g) : Rect{0, 0, 0, 0};
}

Rect GetGroupObjViewRect(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) return Rect{0, 0, 0, 0};
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) == 0) return Rect{0, 0, 0, 0};
    Rect u = (**first).viewRect;
    for (OBJ** o = first; o; o = next(o)) {
        u = unionRect(u, (**o).viewRect);
        if (o == last) break;
    }
    return u;
}

Boolean RectInGroupRect(OBJ** obj, const Rect* r) {
    if (!obj || !r) return false;
    Rect tested = (**obj).viewRect;
    if ((**obj).groupNo == 0) {
        // Only an ungrouped object has its turn taken into account. A member of an open group is
        // tested by its own display rectangle, and a closed group by the union of its members.
        if ((**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM)
            FrameRectAngleRect(&tested, SInt16(-(**obj).rollAngle));
    } else if (!((**obj).groupFlags & kGroupOpen)) {
        tested = GetGroupObjViewRect(obj);
    }
    return RectInRect(&tested, r);
}

OBJ** GetGroupEnd(OBJ** obj) {
    if (!obj || (**obj).groupNo == 0) return obj;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    GetGroupObj(obj, &first, &last);
    return last ? last : obj;
}

void UpdateStampGroupInformation(OBJ** stamp) {
    if (!stamp || (**stamp).groupNo == 0) return;
    UniObj** g = getGroupRecord(stamp);
    if (!g) return;
    const long n = groupMemberCount(g);
    for (long i = 0; i < n; ++i) {
        const SInt32 number = groupEntryStamp(g, i);
        // Without this skip, an entry with no stamp would match any stamp record whose number is
        // 0.
        if (number == 0) continue;
        OBJ** member = nullptr;
        for (OBJ** s = getHeadObjSide(kSideStamp); s && !member; s = next(s))
            if ((**s).stampNo == number) member = s;
        if (!member) continue;
        Rect entry = groupEntryRect(g, i);
        Rect fitted = (**member).rect;
        // Only the size is compared, because the stamp's own position says nothing about where the
        // member sits in the group. An entry of equal size keeps its place.
        if (fitted.right - fitted.left == entry.right - entry.left &&
            fitted.bottom - fitted.top == entry.bottom - entry.top)
            continue;
        centerRectRect(&entry, &fitted);
        setGroupEntryRect(g, i, fitted);
    }
    const SInt16 group = (**stamp).groupNo;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if (o == stamp || (**o).groupNo != group) continue;
        // The copy is made before the old record is disposed of, so when memory is short the
        // object keeps the record it had.
        UniObj** copy = q7n::uni::duplicateAttachment(g);
        if (!copy) continue;
        // Each object owns a separate copy. The whole record is replaced, so the receiver's centre
        // and angle become those of the stamp's record too.
        disposeUniversalType(o, kGroupTypeUniversal);
        addUniversalHandleTypes(o, copy);
    }
    // Done after the copying, so the re-centring touches the stamp's record alone.
    SetGroupRect(stamp);
}

// Takes off one full turn at most, so the sum must lie within -720 to 720. Examples: 350 + 20
// gives 10, -350 - 20 gives -10, 180 + 180 gives 0 and -90 - 90 gives 180.
long groupAngleSum(long a, long d) {
    long r = a + d;
    if (r > 360) r -= 360;
    if (r < -360) r += 360;
    if (r == 360 || r == -360) r = 0;
    if (r == -180) r = 180;
    return r;
}

long AddGroupAngle(OBJ** obj, long degrees) {
    UniObj** g = getGroupRecord(obj);
    if (!g) return 0;
    // Only obj's own record is changed; a caller turning a whole instance has to reach the other
    // members' records itself.
    if (!((**obj).groupFlags & kGroupOpen)) {
        const long angle = groupAngleSum(groupAngleOf(g), degrees);
        write<SInt32>(g, kAngle, SInt32(angle));
        return angle;
    }
    // More than one entry can name the same stamp, and each of them is turned.
    const long n = groupMemberCount(g);
    for (long i = 0; i < n; ++i)
        if (groupEntryStamp(g, i) == (**obj).stampNo)
            setGroupEntryAngle(g, i, SInt16(groupAngleSum(groupEntryAngle(g, i), SInt16(degrees))));
    return 0;
}

std::vector<OBJ**> groupInstanceMembers(OBJ** obj) {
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

OBJ** OffsetGroupObj(OBJ** obj, short dh, short dv) {
    const std::vector<OBJ**> members = groupInstanceMembers(obj);
    if (members.empty()) return obj;
    auto& hooks = q7n::model::groupHooks();
    for (OBJ** m : members) {
        hooks.offsetObj(m, dh, dv);
        (**m).groupFlags = SInt16((**m).groupFlags | kGroupMoved);
    }
    // The centre is worked out from the members' rectangles, so this has to follow the last move.
    return UpDateGroupCenter(obj);
}
