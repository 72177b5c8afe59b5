// The pack record: the children of a pack object (kind 14), universal handle type 7.
//
// A pack stands for several stamps placed together. The pack object carries the rectangle,
// rotation, block and position of the whole; each child is a 350-byte entry of this record that
// names the child's stamp and gives its offset from the pack centre and its angle. The record is
// kept in memory as its stored image (78-byte head, then the entries), so every field is read and
// written at its named offset (q7n::uni::kPack*) through the accessors below; nothing copies a
// struct over it.
//
// Invariants:
//  - the handle is 78 + 350 x count bytes; readers never trust `count` beyond the entries that
//    lie wholly inside the handle (packEntries);
//  - `instance` is owned by its entry: whoever clears it erases the instance first;
//  - `refCon` is 0 outside a sort;
//  - with follow parents (packFlags bit 0 while preference byte 1826 has bit 1) entry 0 is the
//    parent and the entries stay in parent order.
#pragma once

#include <cstddef>
#include <string_view>

#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "platform/geometry/geometry_types.h"

// Bits of the pack-options byte of the preference record.
constexpr UInt8 kPackOptionAnchorKeys = 0x2; // bit 1: follow parents and anchor keys allowed
// Bit 0 of packFlags: the children follow the parent's found offset.
constexpr UInt32 kPackFollowParents = 0x1;
// Bit of the edit flags (+204) while a pack is edited as temporary objects.
constexpr UInt16 kObjFlags204PackEdit = 0x400;

namespace q7n::pack {

// ---- Record access ------------------------------------------------------------------------------

// The pack record of an object: its type-7 attachment; null for a null object, an object of
// another kind or a pack without record.
SymbolObjUni** record(OBJ** obj);
// Bytes of the record (re-read after anything that may move memory).
inline UInt8* bytes(SymbolObjUni** rec) {
    return reinterpret_cast<UInt8*>(*rec);
}
// The number of entries that lie wholly inside the handle, at most `count`; 0 for null.
long packEntries(SymbolObjUni** rec);
// Size in bytes of a record of n entries.
constexpr long recordSize(long n) {
    return long(q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(n));
}

// Head fields.
SInt32 count(SymbolObjUni** rec);
void setCount(SymbolObjUni** rec, SInt32 n);
Rect packRect(SymbolObjUni** rec);
void setPackRect(SymbolObjUni** rec, const Rect& r);
SInt16 rotationFlag(SymbolObjUni** rec);
void setRotationFlag(SymbolObjUni** rec, SInt16 flag);
float centerX(SymbolObjUni** rec);
float centerY(SymbolObjUni** rec);
void setCenter(SymbolObjUni** rec, float x, float y);
UInt32 flags(SymbolObjUni** rec);
void setFlags(SymbolObjUni** rec, UInt32 f);
UInt8 firstNgDetail(SymbolObjUni** rec);
void setFirstNgDetail(SymbolObjUni** rec, UInt8 v);

// Entry fields; i must be below packEntries(rec).
UInt32 entryFlags(SymbolObjUni** rec, long i);
void setEntryFlags(SymbolObjUni** rec, long i, UInt32 v);
double offsetX(SymbolObjUni** rec, long i);
double offsetY(SymbolObjUni** rec, long i);
void setOffset(SymbolObjUni** rec, long i, double x, double y);
SInt32 angle(SymbolObjUni** rec, long i);
void setAngle(SymbolObjUni** rec, long i, SInt32 a);
SInt16 stampNumber(SymbolObjUni** rec, long i);
void setStampNumber(SymbolObjUni** rec, long i, SInt16 n);
Point placedCenter(SymbolObjUni** rec, long i);
void setPlacedCenter(SymbolObjUni** rec, long i, Point p);
SInt32 refCon(SymbolObjUni** rec, long i);
void setRefCon(SymbolObjUni** rec, long i, SInt32 v);
SInt32 anchorKey(SymbolObjUni** rec, long i);
void setAnchorKey(SymbolObjUni** rec, long i, SInt32 v);
// Bit l set: the child belongs to allowed-NG pattern l (l = 0..31).
UInt32 okPatternMask(SymbolObjUni** rec, long i);
void setOkPatternMask(SymbolObjUni** rec, long i, UInt32 v);
// Children with the same non-zero OR id stand in for each other.
SInt32 altGroup(SymbolObjUni** rec, long i);
void setAltGroup(SymbolObjUni** rec, long i, SInt32 v);
// The stamp name, up to its terminator or the end of the 256-byte field.
std::string_view stampName(SymbolObjUni** rec, long i);
// Stores the name, cut to 255 bytes, the rest of the field zeroed.
void setStampName(SymbolObjUni** rec, long i, std::string_view name);
OBJ** instance(SymbolObjUni** rec, long i);
// Only sets the id: the caller erases a previous instance first.
void setInstance(SymbolObjUni** rec, long i, OBJ** obj);
// Erases the entry's instance (if any) and clears the field.
void eraseInstance(SymbolObjUni** rec, long i);

// Preference reads of the pack options.
bool anchorKeysAllowed();               // preference byte 1826, bit 1
bool followParents(SymbolObjUni** rec); // allowed and packFlags bit 0

} // namespace q7n::pack

// ---- Creating packs -----------------------------------------------------------------------------

// NewSymbolObjWithName with no name.
OBJ** NewSymbolObj(Rect rect, LongPoint position, short block);
// Makes a pack on the current side from the objects marked for packing (ref-con non-zero): a
// kind-14 object with rect grown by 4 pixels, its record and its stamp. Null when the side is
// empty, nothing is marked or the stamp cannot be made (then the side is visible again and no
// pack is left behind). Without memory for the record the object is returned without one.
OBJ** NewSymbolObjWithName(Rect rect, LongPoint position, short block, char* name);
// Fills a zeroed record of `count` entries from the marked objects of the current side, in list
// order; each marked object loses its mark and is hidden.
void NewSymbolObj(SymbolObjUni** record, DoublePoint center, short count);
// Re-bases every offset from the centre of packRect to the centre of newRect, so that the
// children keep their board places; packRect is not changed.
void UpdateSymbolInOffset(SymbolObjUni** record, Rect newRect);

// ---- Flags and queries --------------------------------------------------------------------------

// packFlags; 0 for a null object, another kind or a pack without record.
unsigned long getSymbolObjFlag(OBJ** obj);
// Stores flags on every pack of sides 0 to 2 with a record, not under edit and (unless `all`)
// of the same stamp number as `pack`; bit 0 is dropped for a pack none of whose entries can
// lead. Returns the number of packs changed.
long setSymbolObjFlag(OBJ** pack, unsigned long flags, unsigned long all);
// Switches follow parents for every pack of the stamp number and keeps it as the default for new
// packs (preference word 1834, bit 0). Only while preference byte 1826 has bit 1.
void setPackFollowParents(OBJ** pack, unsigned char on);
// The entry count; 0 for a non-pack or a pack without record.
long getHasNewGroupNumofStamp(OBJ** obj);
// 1 when an entry names the stamp (by its name text), else 0.
short UseSymbolInStamp(OBJ** pack, OBJ** stamp);
// 1 when an entry's name equals `name`, else 0.
short UseSymbolInStamp(const char* name, OBJ** pack);

// ---- Orders of the children ---------------------------------------------------------------------

// Sorts the entries by refCon ascending, then clears every refCon. Equal keys may change order.
void SortSymbolObj(OBJ** pack, SymbolObjUni** record);
void SymObjectClearRefcon(SymbolObjUni** record);
// The shift the pack's angle (+104) gives a child: the child's centre relative to the pack
// centre (in the child's scale) turned by minus the angle, rounded, minus the unturned one.
void getChildrenOffset(OBJ** pack, OBJ** child, int* dh, int* dv);
// Sorts by anchor key when any is set (true); false otherwise.
bool SymObjectSortAnchorKey(OBJ** pack, SymbolObjUni** record);
// Makes the next child the parent (anchor keys), unless a child has a gain set: then the keys
// are cleared and the system beeps. Nothing in pack-editing mode.
void SymObjectShiftAnchorKey(OBJ** pack);
// Clears the anchor keys and restores parent order. Nothing in pack-editing mode.
void SymObjectClearAnchorKey(OBJ** pack);
// Gives every other pack of the stamp number with the same entry count this pack's order.
void SymObjectCopyAnchorKey(OBJ** pack);
// Parent order: anchor keys when set, else (with follow parents) the largest child first.
void SymObjectSortBigArea(OBJ** pack, SymbolObjUni** record);
