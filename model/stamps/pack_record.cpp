// The pack record: field access at the named offsets, creating packs, flags and the orders of
// the children.
#include "model/stamps/pack_record.h"
#include "model/stamps/main_mode.h"

#include "model/stamps/stamp_copy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamp_life.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"

using namespace q7n::uni;

namespace q7n::pack {

namespace {

// Entry i starts behind the head and i whole entries: with 78 and 350 bytes, entry 2 starts at
// 778. Nothing is checked here; the accessors test the offset with inside().
std::size_t entryAt(long i) {
    return kPackHeadSize + kPackEntrySize * std::size_t(i);
}

// Tests against the real handle size and not against count, so a wrong count cannot lead an access
// past the end. A field that ends exactly on the last byte still passes.
bool inside(SymbolObjUni** rec, std::size_t offset, std::size_t n) {
    return rec && *rec && long(offset + n) <= GetHandleSize(reinterpret_cast<Handle>(rec));
}

// Copies bytes instead of casting the pointer, because a 78-byte head and 350-byte entries leave
// fields at addresses that do not suit their type. A field outside the handle reads as zero, which
// callers cannot tell from a stored zero.
template <typename T> T getAt(SymbolObjUni** rec, std::size_t offset) {
    T v{};
    if (inside(rec, offset, sizeof(T))) std::memcpy(&v, bytes(rec) + offset, sizeof(T));
    return v;
}
// A write outside the handle is dropped without a sign to the caller.
template <typename T> void putAt(SymbolObjUni** rec, std::size_t offset, T v) {
    if (inside(rec, offset, sizeof(T))) std::memcpy(bytes(rec) + offset, &v, sizeof(T));
}

} // namespace

SymbolObjUni** record(OBJ** obj) {
    if (!obj || !*obj || (**obj).kind != kKindPACK) return nullptr;
    UniObj** u = getUniversalHandle(obj, SymbolObjTypeUniversal);
    // Demands a whole head, so the head fields can be read from any record returned here. Entries
    // are not checked; loops take their bound from packEntries.
    if (!u || GetHandleSize(reinterpret_cast<Handle>(u)) < long(kPackHeadSize)) return nullptr;
    return reinterpret_cast<SymbolObjUni**>(u);
}

long packEntries(SymbolObjUni** rec) {
    if (!rec || !*rec) return 0;
    long size = GetHandleSize(reinterpret_cast<Handle>(rec));
    // Only whole entries count: a handle of 1000 bytes has room for (1000 - 78) / 350 = 2. A count
    // of 5 then gives 2, and a negative count gives 0.
    long room = size < long(kPackHeadSize) ? 0 : (size - long(kPackHeadSize)) / long(kPackEntrySize);
    return std::clamp<long>(count(rec), 0, room);
}

SInt32 count(SymbolObjUni** rec) {
    return getAt<SInt32>(rec, kPackCount);
}
// Changes the number only and does not resize the handle. On a cleared record it must run before
// packEntries, which is capped by this count.
void setCount(SymbolObjUni** rec, SInt32 n) {
    putAt(rec, kPackCount, n);
}
Rect packRect(SymbolObjUni** rec) {
    return getAt<Rect>(rec, kPackRect);
}
void setPackRect(SymbolObjUni** rec, const Rect& r) {
    putAt(rec, kPackRect, r);
}
SInt16 rotationFlag(SymbolObjUni** rec) {
    return getAt<SInt16>(rec, kPackRotationFlag);
}
void setRotationFlag(SymbolObjUni** rec, SInt16 flag) {
    putAt(rec, kPackRotationFlag, flag);
}
float centerX(SymbolObjUni** rec) {
    return getAt<float>(rec, kPackCenterX);
}
float centerY(SymbolObjUni** rec) {
    return getAt<float>(rec, kPackCenterY);
}
void setCenter(SymbolObjUni** rec, float x, float y) {
    putAt(rec, kPackCenterX, x);
    putAt(rec, kPackCenterY, y);
}
UInt32 flags(SymbolObjUni** rec) {
    return getAt<UInt32>(rec, kPackFlags);
}
void setFlags(SymbolObjUni** rec, UInt32 f) {
    putAt(rec, kPackFlags, f);
}
UInt8 firstNgDetail(SymbolObjUni** rec) {
    return getAt<UInt8>(rec, kPackFirstNgDetail);
}
void setFirstNgDetail(SymbolObjUni** rec, UInt8 v) {
    putAt(rec, kPackFirstNgDetail, v);
}

UInt32 entryFlags(SymbolObjUni** rec, long i) {
    return getAt<UInt32>(rec, entryAt(i) + kPackEntryFlags);
}
void setEntryFlags(SymbolObjUni** rec, long i, UInt32 v) {
    putAt(rec, entryAt(i) + kPackEntryFlags, v);
}
double offsetX(SymbolObjUni** rec, long i) {
    return getAt<double>(rec, entryAt(i) + kPackOffsetX);
}
double offsetY(SymbolObjUni** rec, long i) {
    return getAt<double>(rec, entryAt(i) + kPackOffsetY);
}
// x is the horizontal and y the vertical distance from the pack centre, the reverse of
// DoublePoint, which takes v first.
void setOffset(SymbolObjUni** rec, long i, double x, double y) {
    putAt(rec, entryAt(i) + kPackOffsetX, x);
    putAt(rec, entryAt(i) + kPackOffsetY, y);
}
SInt32 angle(SymbolObjUni** rec, long i) {
    return getAt<SInt32>(rec, entryAt(i) + kPackAngle);
}
void setAngle(SymbolObjUni** rec, long i, SInt32 a) {
    putAt(rec, entryAt(i) + kPackAngle, a);
}
SInt16 stampNumber(SymbolObjUni** rec, long i) {
    return getAt<SInt16>(rec, entryAt(i) + kPackStampNumber);
}
void setStampNumber(SymbolObjUni** rec, long i, SInt16 n) {
    putAt(rec, entryAt(i) + kPackStampNumber, n);
}
Point placedCenter(SymbolObjUni** rec, long i) {
    return getAt<Point>(rec, entryAt(i) + kPackPlacedCenter);
}
void setPlacedCenter(SymbolObjUni** rec, long i, Point p) {
    putAt(rec, entryAt(i) + kPackPlacedCenter, p);
}
SInt32 refCon(SymbolObjUni** rec, long i) {
    return getAt<SInt32>(rec, entryAt(i) + kPackRefCon);
}
void setRefCon(SymbolObjUni** rec, long i, SInt32 v) {
    putAt(rec, entryAt(i) + kPackRefCon, v);
}
SInt32 anchorKey(SymbolObjUni** rec, long i) {
    return getAt<SInt32>(rec, entryAt(i) + kPackAnchorKey);
}
void setAnchorKey(SymbolObjUni** rec, long i, SInt32 v) {
    putAt(rec, entryAt(i) + kPackAnchorKey, v);
}
UInt32 okPatternMask(SymbolObjUni** rec, long i) {
    return getAt<UInt32>(rec, entryAt(i) + kPackOkPatternMask);
}
void setOkPatternMask(SymbolObjUni** rec, long i, UInt32 v) {
    putAt(rec, entryAt(i) + kPackOkPatternMask, v);
}
SInt32 altGroup(SymbolObjUni** rec, long i) {
    return getAt<SInt32>(rec, entryAt(i) + kPackAltGroup);
}
void setAltGroup(SymbolObjUni** rec, long i, SInt32 v) {
    putAt(rec, entryAt(i) + kPackAltGroup, v);
}

// The view points into the record itself, so sorting the entries or moving the memory changes what
// it shows. Copy the text to keep it longer.
std::string_view stampName(SymbolObjUni** rec, long i) {
    std::size_t at = entryAt(i) + kPackStampName;
    if (!inside(rec, at, kPackStampNameSize)) return {};
    const char* p = reinterpret_cast<const char*>(bytes(rec) + at);
    return {p, strnlen(p, kPackStampNameSize)};
}

void setStampName(SymbolObjUni** rec, long i, std::string_view name) {
    std::size_t at = entryAt(i) + kPackStampName;
    if (!inside(rec, at, kPackStampNameSize)) return;
    // Leaves one byte for the terminator: of a 300-character name, 255 are kept.
    std::size_t n = std::min(name.size(), kPackStampNameSize - 1);
    // The name may be a view into this very field.
    std::array<char, kPackStampNameSize> field{};
    std::memcpy(field.data(), name.data(), n);
    // Writes the full field, so no tail of a longer earlier name stays behind the new one.
    std::memcpy(bytes(rec) + at, field.data(), field.size());
}

// The field holds a 32-bit id and not a pointer, so it goes through fromId here and toId in
// setInstance.
OBJ** instance(SymbolObjUni** rec, long i) {
    return q7n::obj::fromId<OBJ>(getAt<UInt32>(rec, entryAt(i) + kPackInstance));
}
void setInstance(SymbolObjUni** rec, long i, OBJ** obj) {
    putAt(rec, entryAt(i) + kPackInstance, q7n::obj::toId(obj));
}
void eraseInstance(SymbolObjUni** rec, long i) {
    OBJ** child = instance(rec, i);
    // The child was read first, as this clears the only reference in the entry. Clearing before
    // EraseObj means the entry no longer names the child while it is being erased.
    setInstance(rec, i, nullptr);
    if (child) EraseObj(child);
}

bool anchorKeysAllowed() {
    return (q7n::prefs::read<UInt8>(kPrefPackOptions) & kPackOptionAnchorKeys) != 0;
}
bool followParents(SymbolObjUni** rec) {
    // Both are needed: a pack with the bit set behaves as if it were off while the preference
    // forbids it.
    return anchorKeysAllowed() && (flags(rec) & kPackFollowParents) != 0;
}

// Puts the entries in the given order: order[k] is the old index of the entry that goes to k.
static void reorder(SymbolObjUni** rec, const std::vector<long>& order) {
    long n = long(order.size());
    // A length that differs from the entry count leaves the record untouched. The order must also
    // name each old index once, or an entry would be lost and another doubled.
    if (n != packEntries(rec)) return;
    // The entries are overwritten in place, so they are read from a copy; with order {1, 0} the
    // first write would otherwise destroy the entry needed by the second. Whole entries move, so
    // names, instances and keys stay together.
    std::vector<UInt8> copy(std::size_t(n) * kPackEntrySize);
    std::memcpy(copy.data(), bytes(rec) + kPackHeadSize, copy.size());
    for (long k = 0; k < n; ++k)
        std::memcpy(bytes(rec) + entryAt(k), copy.data() + std::size_t(order[k]) * kPackEntrySize,
                    kPackEntrySize);
}

// Sorts the entries by a key per entry, ascending, equal keys in their present order.
static void sortByKeys(SymbolObjUni** rec, const std::vector<std::int64_t>& keys) {
    std::vector<long> order(keys.size());
    // Starts from the present order and sorts the indices, not the keys: keys {5, 2, 5} give the
    // order {1, 0, 2}, which is the form reorder takes.
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = long(k);
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) { return keys[a] < keys[b]; });
    reorder(rec, order);
}

} // namespace q7n::pack

using namespace q7n::pack;

namespace {

// The rectangle's centre (v, h) in doubles.
DoublePoint recordCentreOf(const Rect& r) {
    // Keeps half pixels: edges 0 and 5 give 2.5. Offsets built from these centres therefore lose
    // nothing to rounding.
    return {(r.top + r.bottom) * 0.5, (r.left + r.right) * 0.5};
}

bool recordIsZoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

long roundAway(double v) {
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, so opposite shifts
    // stay equal in size. Zero takes the second branch and still gives 0.
    return v > 0 ? long(std::trunc(v + 0.5)) : long(std::trunc(v - 0.5));
}

// Every pack object of sides 0 to 2, with its side current while the visitor runs.
template <typename Visit> void forEachPack(Visit visit) {
    for (long side : {kSideA, kSideB, kSideStamp}) {
        // getHeadObj returns the list of the current side, so the side must be switched before the
        // walk starts.
        SideScope scope(side);
        // The next object is read from o after the visitor returns, so a visitor must not dispose
        // of the object it is given.
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if ((**o).kind == kKindPACK)
                if (SymbolObjUni** rec = record(o)) visit(side, o, rec);
    }
}

bool underEdit(OBJ** obj) {
    return ((**obj).flags204 & kObjFlags204PackEdit) != 0;
}

// Whether any entry of the pack can lead the others: every entry but a histogram stamp without
// position search.
bool someEntryCanLead(SymbolObjUni** rec) {
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        OBJ** stamp = findPackStamp(stampName(rec, i));
        // A stamp that cannot be found counts as able to lead, so a missing stamp does not switch
        // follow parents off. A pack without entries falls through to false.
        if (!stamp || (**stamp).kind != kKindHISTs || (**stamp).searchMargins != 0) return true;
    }
    return false;
}

} // namespace

// ---- Creating packs -----------------------------------------------------------------------------

OBJ** NewSymbolObj(Rect rect, LongPoint position, short block) {
    return NewSymbolObjWithName(rect, position, block, nullptr);
}

OBJ** NewSymbolObjWithName(Rect rect, LongPoint position, short block, char* name) {
    short marked = 0;
    SInt32 lastMark = 0;
    // Counts the marks before anything is allocated, because the record's size depends on the
    // number. The walk covers the current side only.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).refCon == 0) continue;
        // The count stops at 32767 because it is passed on as a short. Marked objects beyond it
        // get no entry and keep their mark.
        if (marked < std::numeric_limits<short>::max()) ++marked;
        // Ends up as the mark of the last marked object in list order; that one alone decides
        // about the barcode field below.
        lastMark = (**o).refCon;
    }
    if (marked == 0) return nullptr;

    OBJ** pack = newObj();
    if (!pack) return nullptr;
    setBeginningDay(pack);
    // Grows the local copy by 4 on each side, so the centre used for the offsets stays put: edges
    // 10 and 50 become 6 and 54, both with centre 30.
    InsetRect(&rect, -4, -4);
    (**pack).rect = rect;
    (**pack).moveX = position.h;
    (**pack).moveY = position.v;
    (**pack).blockNo = block;
    (**pack).kind = kKindPACK;
    (**pack).flags = kObjFlagZoomed;
    if (isBarcodeType(int(lastMark))) {
        SInt16 one = 1;
        std::memcpy(reinterpret_cast<char*>(*pack) + kObjBarcodePack, &one, 2);
    }

    // The record must start out zeroed: the filling sets only some fields, and instance, refCon
    // and anchorKey rely on being 0 until something sets them.
    auto* rec = reinterpret_cast<SymbolObjUni**>(newHandleClear(recordSize(marked)));
    if (!rec) return pack;
    // The record is filled and attached before the stamp is made, so newShapeObjWithName receives
    // a pack that already has its children.
    NewSymbolObj(rec, recordCentreOf(rect), marked);
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));

    // On failure the children are shown again, but their marks were already cleared while filling
    // the record. A new attempt has to mark them again.
    if (!newShapeObjWithName(pack, name)) {
        // No pack without its stamp: the children become board objects again.
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).flags &= ~kObjFlagHidden;
        disposeObj(pack);
        return nullptr;
    }
    return pack;
}

void NewSymbolObj(SymbolObjUni** rec, DoublePoint center, short n) {
    if (!rec) return;
    (**rec).head.type = SymbolObjTypeUniversal;
    (**rec).head.version = 1;
    // Must come before packEntries: with the cleared count of 0 the room would be 0 and no entry
    // would be filled.
    setCount(rec, n);
    long i = 0;
    long room = packEntries(rec);
    // Stops at the room in the handle as well as at the end of the list, so more marked objects
    // than entries cannot write past the record.
    for (OBJ** o = getHeadObj(); o && i < room; o = q7n::obj::next(o)) {
        if ((**o).refCon == 0) continue;
        setEntryFlags(rec, i, kPackEntryMade);
        DoublePoint c = recordCentreOf((**o).rect);
        // Brings the centre of an unzoomed object to the zoomed scale before the subtraction.
        // NewSymbolObjWithName makes the pack zoomed, so its centre and the stored offsets are in
        // that scale too.
        if (!recordIsZoomed(o)) q7n::hooks::Hooks<q7n::model::PackHooks>::get().unZoomToZoomPoint(&c);
        setOffset(rec, i, c.h - center.h, c.v - center.v);
        // Without a stamp the entry still gets its offset, while name, angle and stamp number stay
        // at the zeros of the cleared record.
        if (OBJ** stamp = findStampObj((**o).stampNo)) {
            setStampName(rec, i, stampNameText(stamp));
            setAngle(rec, i, SInt32(rollFlag2Angle((**o).rollFlag)));
            setStampNumber(rec, i, (**o).stampNo);
        }
        (**o).refCon = 0;
        (**o).flags |= kObjFlagHidden;
        // Advances for marked objects only, so the entries follow each other without gaps.
        ++i;
    }
}

void UpdateSymbolInOffset(SymbolObjUni** rec, Rect newRect) {
    if (!rec) return;
    // A child's place is centre plus offset and must not change: if the centre goes from 100 to
    // 110, an offset of 20 becomes 10, and both give 120. Store the new rectangle with setPackRect
    // afterwards, since a second call would otherwise shift the offsets again.
    DoublePoint was = recordCentreOf(packRect(rec)), now = recordCentreOf(newRect);
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        setOffset(rec, i, offsetX(rec, i) + was.h - now.h, offsetY(rec, i) + was.v - now.v);
}

// ---- Flags and queries --------------------------------------------------------------------------

unsigned long getSymbolObjFlag(OBJ** obj) {
    SymbolObjUni** rec = record(obj);
    return rec ? flags(rec) : 0;
}

long setSymbolObjFlag(OBJ** pack, unsigned long f, unsigned long all) {
    if (!pack) return 0;
    // The pack supplies only its stamp number here; its own flags change when the walk reaches it,
    // under the same conditions as the others.
    SInt16 number = (**pack).stampNo;
    long changed = 0;
    forEachPack([&](long side, OBJ** o, SymbolObjUni** rec) {
        if (underEdit(o) || (!all && (**o).stampNo != number)) return;
        UInt32 value = UInt32(f);
        // Decided for each pack from its own entries, so one call can leave the bit set in some
        // packs and cleared in others. The remaining bits are stored as given.
        if ((value & kPackFollowParents) && !someEntryCanLead(rec)) value &= ~kPackFollowParents;
        setFlags(rec, value);
        // Counts packs written, including those that already had this value.
        ++changed;
        if (side == kSideStamp) q7n::hooks::Hooks<q7n::model::PackHooks>::get().setTimeStamp(o, 1);
    });
    return changed;
}

void setPackFollowParents(OBJ** pack, unsigned char on) {
    if (!record(pack) || !anchorKeysAllowed()) return;
    // setSymbolObjFlag replaces the whole word, so the present flags are read first and only bit 0
    // is altered: 6 becomes 7 when switched on, and 7 becomes 6 when switched off. The other packs
    // of the stamp number receive this pack's remaining bits as well.
    unsigned long f = getSymbolObjFlag(pack);
    f = on ? (f | kPackFollowParents) : (f & ~static_cast<unsigned long>(kPackFollowParents));
    setSymbolObjFlag(pack, f, 0);
    // Only bit 0 of the word is changed. The default is kept even if setSymbolObjFlag dropped the
    // bit for packs that have no entry able to lead.
    UInt32 word = q7n::prefs::read<UInt32>(kPrefPackFollowDefault);
    word = on ? (word | 1u) : (word & ~1u);
    q7n::prefs::write<UInt32>(kPrefPackFollowDefault, word);
}

long getHasNewGroupNumofStamp(OBJ** obj) {
    return packEntries(record(obj));
}

short UseSymbolInStamp(OBJ** pack, OBJ** stamp) {
    if (!stamp) return 0;
    // Makes a terminated copy, because the view may end at the handle's end without a terminator
    // and the other overload takes a C string.
    std::string name(stampNameText(stamp));
    return UseSymbolInStamp(name.c_str(), pack);
}

short UseSymbolInStamp(const char* name, OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    if (!rec || !name) return 0;
    // Names are compared whole and byte by byte, so upper and lower case differ and a common
    // beginning is not enough.
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (stampName(rec, i) == name) return 1;
    return 0;
}

// ---- Orders of the children ---------------------------------------------------------------------

void SortSymbolObj(OBJ** /*pack*/, SymbolObjUni** rec) {
    long n = packEntries(rec);
    // Also covers a null record, for which packEntries gives 0.
    if (n == 0) return;
    // Compared as values, not by their difference, which overflows for keys far apart.
    std::vector<std::int64_t> keys(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) keys[std::size_t(i)] = refCon(rec, i);
    sortByKeys(rec, keys);
    // Clears only after the entries have moved, which keeps refCon at 0 outside a sort.
    SymObjectClearRefcon(rec);
}

void SymObjectClearRefcon(SymbolObjUni** rec) {
    for (long i = 0, n = packEntries(rec); i < n; ++i) setRefCon(rec, i, 0);
}

void getChildrenOffset(OBJ** pack, OBJ** child, int* dh, int* dv) {
    // Both results are zeroed before any check, so an early return reports no shift.
    if (dh) *dh = 0;
    if (dv) *dv = 0;
    if (!pack || !child || !dh || !dv) return;
    DoublePoint pc = recordCentreOf((**pack).rect);
    bool packZoom = recordIsZoomed(pack), childZoom = recordIsZoomed(child);
    // Only the pack centre is converted, and only when the scales differ, so the difference below
    // and the returned shift are in the child's scale.
    if (packZoom && !childZoom) q7n::hooks::Hooks<q7n::model::PackHooks>::get().zoomToUnZoomPoint(&pc);
    if (!packZoom && childZoom) q7n::hooks::Hooks<q7n::model::PackHooks>::get().unZoomToZoomPoint(&pc);
    DoublePoint cc = recordCentreOf((**child).rect);
    DoublePoint d{cc.v - pc.v, cc.h - pc.h};
    DoublePoint turned = d;
    // The point is already relative to the pack centre, so it turns about the origin. For a child
    // 10 to the right, a quarter turn leaves h at 0, so dh becomes 0 - 10 = -10; at angle 0 both
    // shifts are 0.
    fRollPoint(0.0, 0.0, -double((**pack).rollAngle), &turned);
    *dh = int(roundAway(turned.h - d.h));
    *dv = int(roundAway(turned.v - d.v));
}

bool SymObjectSortAnchorKey(OBJ** pack, SymbolObjUni** rec) {
    long n = packEntries(rec);
    bool any = false;
    for (long i = 0; i < n; ++i) any = any || anchorKey(rec, i) != 0;
    if (!any) return false;
    // SortSymbolObj sorts by refCon and clears it, so the keys are copied there. The anchor keys
    // travel with their entries and remain set: keys {2, 3, 1} bring the third entry to the front,
    // and a later call finds the order already right.
    for (long i = 0; i < n; ++i) setRefCon(rec, i, anchorKey(rec, i));
    SortSymbolObj(pack, rec);
    return true;
}

void SymObjectSortBigArea(OBJ** pack, SymbolObjUni** rec) {
    if (!rec || !anchorKeysAllowed()) return;
    // Anchor keys win over the area and apply even when the pack does not follow parents.
    if (SymObjectSortAnchorKey(pack, rec)) return;
    if (!(flags(rec) & kPackFollowParents)) return;
    long n = packEntries(rec);
    // Keys in 64 bits: an area of a large child times four does not fit a 32-bit word.
    std::vector<std::int64_t> keys(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        // An entry without an instance has no area to compare; the lowest value puts it behind all
        // entries that have one.
        std::int64_t key = std::numeric_limits<std::int64_t>::min();
        if (OBJ** child = instance(rec, i)) {
            SInt16 kind = (**child).kind;
            if (kind >= kKindHISTs && kind <= kKindANGLE) {
                // These kinds get a fixed key and not their area, so however large they are, they
                // come after a child of another kind with gain set 0.
                key = -10000;
            } else {
                const Rect& r = (**child).rect;
                std::int64_t area = std::int64_t(r.right - r.left) * (r.bottom - r.top);
                // Counts an unzoomed child as if both sides were twice as long, which makes areas
                // comparable: 20 by 30 gives 600, then 2400.
                if (!recordIsZoomed(child)) area *= 4;
                // Each gain set lowers the key by 10000: an area of 5000 gives 5000 in set 0 and
                // -5000 in set 1. This is a deduction and not a strict grouping, so a large enough
                // child of a higher set can still come first.
                key = area - 10000 * std::int64_t((**child).gainSet);
            }
        }
        keys[std::size_t(i)] = key;
    }
    // Skips the rewrite when the keys already fall or stay level.
    if (!std::is_sorted(keys.begin(), keys.end(), std::greater<>())) {
        // sortByKeys sorts ascending, so the keys are negated to bring the largest first. The
        // lowest 64-bit value has no positive counterpart; it is mapped to the highest, which
        // still sorts last.
        std::vector<std::int64_t> descending(keys.size(), 0);
        for (std::size_t k = 0; k < keys.size(); ++k)
            descending[k] = keys[k] == std::numeric_limits<std::int64_t>::min()
                                ? std::numeric_limits<std::int64_t>::max()
                                : -keys[k];
        sortByKeys(rec, descending);
    }
    SymObjectClearRefcon(rec);
}

void SymObjectShiftAnchorKey(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    if (!rec || GetMainMode() == 3) return;
    long n = packEntries(rec);
    // All children are checked before any key is written, so a refused shift never leaves a
    // half-made order.
    for (long i = 0; i < n; ++i) {
        OBJ** child = instance(rec, i);
        if (child && (**child).gainSet != 0) {
            // Children judged in their own gain pass cannot lead the pack.
            SymObjectClearAnchorKey(pack);
            SysBeep(1);
            return;
        }
    }
    std::vector<std::int64_t> keys(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        // Entry 0 goes to the back and the others move up: with four entries the keys are 4, 1, 2,
        // 3 and the old entry 1 leads. Repeated calls go round the children.
        std::int64_t key = i == 0 ? n : i;
        OBJ** child = instance(rec, i);
        // Puts these kinds behind the others while keeping their own order. This holds up to 1000
        // entries, since plain keys reach n and raised ones start at 1001.
        if (child && (**child).kind >= kKindDONUT && (**child).kind <= kKindANGLE) key += 1000;
        keys[std::size_t(i)] = key;
    }
    sortByKeys(rec, keys);
    // Numbers the new order from 1, because 0 means no key. SymObjectSortAnchorKey can then
    // restore this order later.
    for (long i = 0; i < n; ++i) setAnchorKey(rec, i, SInt32(i + 1));
    SymObjectCopyAnchorKey(pack);
}

void SymObjectClearAnchorKey(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    if (!rec || GetMainMode() == 3) return;
    // The keys must be gone before SymObjectSortBigArea runs, as any key left would make it sort
    // by anchor keys instead of by area.
    for (long i = 0, n = packEntries(rec); i < n; ++i) setAnchorKey(rec, i, 0);
    SymObjectSortBigArea(pack, rec);
    SymObjectCopyAnchorKey(pack);
}

void SymObjectCopyAnchorKey(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return;
    long n = packEntries(rec);
    SInt16 number = (**pack).stampNo;
    forEachPack([&](long, OBJ** other, SymbolObjUni** orec) {
        // Equal entry counts let the loops below use one n for both records. The source pack is
        // skipped because it already has the order.
        if (other == pack || (**other).stampNo != number || packEntries(orec) != n) return;
        for (long k = 0; k < n; ++k) {
            // An entry that matches none of ours keeps its place behind the matched ones.
            SInt32 key = SInt32(n + k);
            for (long i = 0; i < n; ++i) {
                // An entry matches when the stamp number is the same and both offsets differ by
                // less than 3; a difference of exactly 3 fails. The first match wins, so two
                // entries close together may get the same key.
                if (stampNumber(rec, i) != stampNumber(orec, k)) continue;
                float dx = std::fabs(float(offsetX(rec, i)) - float(offsetX(orec, k)));
                float dy = std::fabs(float(offsetY(rec, i)) - float(offsetY(orec, k)));
                if (dx < 3.0f && dy < 3.0f) {
                    key = SInt32(i);
                    break;
                }
            }
            setRefCon(orec, k, key);
        }
        // Has to run before the anchor keys are copied: they go over by position, and only after
        // the sort does position i stand for the same child in both packs.
        SortSymbolObj(other, orec);
        bool anyKey = false;
        for (long i = 0; i < n; ++i) {
            setAnchorKey(orec, i, anchorKey(rec, i));
            anyKey = anyKey || anchorKey(rec, i) != 0;
        }
        // Without anchor keys the other pack falls back to its own parent order, worked out from
        // the areas of its own instances.
        if (!anyKey) SymObjectSortBigArea(other, orec);
    });
}
