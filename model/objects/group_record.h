// The group record (universal handle type 4) that every member of a group instance and every
// group stamp carries, and the operations that measure, re-centre and turn an instance.
//
// Layout (offsets from the start of the handle, host order in memory):
//   +32 group number (32-bit), +36 group rectangle (4 shorts), +44/+52 centre v/h (doubles),
//   +60 angle (32-bit), +72 grab handles (4 rectangles), +136 stretch rectangle, +144/+146 find
//   area extent, +148/+150 offset found by the group search, +164 member count n, +168 the n
//   36-byte member entries, then one spare entry. While bit 1 of the owner's +172 is set, the
//   names block (256 + 256n bytes) follows at 204 + 36n.
// Invariant: a record is never shorter than it claims only by accident of this code; every
// reader bounds the member count by the handle's size, since damaged files can claim anything.
#pragma once

#include <cstddef>
#include <vector>

#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::group {
constexpr std::size_t kNumber = 32;
constexpr std::size_t kRect = 36;
constexpr std::size_t kCenterV = 44;
constexpr std::size_t kCenterH = 52;
constexpr std::size_t kAngle = 60;
constexpr std::size_t kReserved64 = 64;
constexpr std::size_t kHandles = 72; // four rectangles: top-left, top-right, bottom-right, bottom-left
constexpr std::size_t kStretchRect = 136;
constexpr std::size_t kFindExtentV = q7n::uni::kGroupFindExtentV;
constexpr std::size_t kFindExtentH = q7n::uni::kGroupFindExtentH;
constexpr std::size_t kFoundV = 148;
constexpr std::size_t kFoundH = 150;
constexpr std::size_t kCount = 164;
constexpr std::size_t kEntries = 168;
constexpr std::size_t kEntrySize = 36;
// Within an entry.
constexpr std::size_t kEntryStamp = 0;    // 32-bit stamp number of the member's group stamp
constexpr std::size_t kEntryKind = 4;     // 16-bit
constexpr std::size_t kEntryRect = 6;     // 4 shorts, relative to the group centre
constexpr std::size_t kEntryOffsetV = 14; // double
constexpr std::size_t kEntryOffsetH = 22; // double
constexpr std::size_t kEntryAngle = 30;   // 16-bit
constexpr std::size_t kEntryState = 32;   // 32-bit
constexpr long kNameSize = 256;

// The size of a record of n members without and with its names block.
constexpr long bareSize(long n) {
    return long(kEntries + kEntrySize * std::size_t(n + 1));
}
constexpr long namedSize(long n) {
    return bareSize(n) + kNameSize * (n + 1);
}
static_assert(bareSize(0) == 204 && namedSize(1) == 460 + 292);

// The entry states.
constexpr SInt32 kEntryNormal = 0;
constexpr SInt32 kEntryUnmatched = 1;
constexpr SInt32 kEntryTouched = 4;
constexpr SInt32 kEntryAdding = -1;
} // namespace q7n::group

// Group flag bits (+172).
enum : SInt16 {
    kGroupOpen = 0x1,
    kGroupNamesAttached = kObjGroupFlagStampNames,
    kGroupTouched = 0x4,
    kGroupMoved = 0x8,
    kGroupStamp = 0x10,
    kGroupTry180 = 0x20,
    kGroupFindArea = 0x40,
    kGroupFound = 0x80,
    kGroupFound180 = 0x100,
    kGroupStretched = 0x200,
    kGroupFindTicks = 0x800,
};

// Every function below takes the group record as the attachment it is (UniObj**); the typed
// view GroupObj** is accepted where callers hold one.

// The object's group record, null when it has none.
UniObj** getGroupRecord(OBJ** obj);
// The member count the record can back: the stored count bounded by the handle's size (0 for a
// null record or a negative count).
long groupMemberCount(UniObj** g);
// Whole fields of the record.
Rect groupRectOf(UniObj** g);
void setGroupRectOf(UniObj** g, Rect r);
DoublePoint groupCenterOf(UniObj** g);
void setGroupCenterOf(UniObj** g, DoublePoint c);
SInt32 groupAngleOf(UniObj** g);
Rect groupEntryRect(UniObj** g, long i);
void setGroupEntryRect(UniObj** g, long i, Rect r);
SInt32 groupEntryStamp(UniObj** g, long i);
void setGroupEntryStamp(UniObj** g, long i, SInt32 stamp);
SInt16 groupEntryKind(UniObj** g, long i);
void setGroupEntryKind(UniObj** g, long i, SInt16 kind);
DoublePoint groupEntryOffset(UniObj** g, long i);
void setGroupEntryOffset(UniObj** g, long i, DoublePoint offset);
SInt16 groupEntryAngle(UniObj** g, long i);
void setGroupEntryAngle(UniObj** g, long i, SInt16 angle);
SInt32 groupEntryState(UniObj** g, long i);
void setGroupEntryState(UniObj** g, long i, SInt32 state);

// A new record for the run of consecutive records from first that carry group: one entry per
// record (its source stamp, kind, rectangle; state 4 when it carries bit 2 of +172), the union
// of their rectangles at +36 and the entry rectangles made relative to its rounded centre. Null
// when memory is short or first does not carry group.
UniObj** NewGroupObjHandle(OBJ** first, short group);

// The instance's centre and rectangle recomputed into every member's record; the last member
// (the object itself when it is not grouped).
OBJ** UpDateGroupCenter(OBJ** obj);
// The same for every instance of the current side.
void UpDateGroupCenter();
// The union of the entry rectangles into +36; its centre (vertical first); (0, 0) for null.
DoublePoint GetEachRectOffset(UniObj** g);
DoublePoint GetEachRectOffset(GroupObj** g);
// The entry rectangles re-centred on their union.
void UpdateEachRect(UniObj** g);
void UpdateEachRect(GroupObj** g);
void UpdateEachRect(OBJ** obj);
// The union of the entry rectangles into +36, then re-centred; the union (empty without record).
Rect SetGroupRect(OBJ** obj);
// The record's rectangle (+36), empty without a record.
Rect GetGroupRect(OBJ** obj);
// The union of the display rectangles (+18) of the instance's members; empty when ungrouped.
Rect GetGroupObjViewRect(OBJ** obj);
// Whether the object (or the whole instance of a closed group) lies inside r.
Boolean RectInGroupRect(OBJ** obj, const Rect* r);
// The last member of the object's instance (the object itself when ungrouped).
OBJ** GetGroupEnd(OBJ** obj);
// The members of obj's instance on the current side, first to last; empty when obj is null or
// ungrouped.
std::vector<OBJ**> groupInstanceMembers(OBJ** obj);
// Moves every member of the instance by (dh, dv) with what it owns, marks each as moved with its
// group (bit 3 of +172) and updates the instance centre; the last member (the object itself when
// it is not grouped, and then nothing moves).
OBJ** OffsetGroupObj(OBJ** obj, short dh, short dv);
// The entry rectangles refitted to the current group stamps, the record copied to the other
// records of the current side with the same group number, the stamp's rectangle set.
void UpdateStampGroupInformation(OBJ** stamp);

// Adds a turn in degrees to the instance (or, while it is open, to the member entries of the
// object's stamp); the new instance angle, 0 when open or without a record. Angles stay within
// -359 .. 359, with 360 and -360 as 0 and -180 as 180.
long AddGroupAngle(OBJ** obj, long degrees);
// The angle rule alone: a + d brought into range.
long groupAngleSum(long a, long d);
