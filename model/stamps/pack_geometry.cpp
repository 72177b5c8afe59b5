// Packs following their objects: moves, move points, turns, zero angle, duplicates, resizes and
// the removal of a pack from a pack.
#include "model/stamps/pack_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/labelling/bump_objects.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/obj_offsets.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "platform/geometry/rotation.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::pack;

namespace {

// Tells the scale of an object's rectangle: with the flag set it is in full-resolution pixels,
// without it in half-scale pixels, so the two kinds have to be converted before they are compared
// or joined.
bool geoZoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

bool geoUnderEdit(OBJ** obj) {
    return ((**obj).flags204 & kObjFlags204PackEdit) != 0;
}

// The record of a pack that is not under edit; null otherwise.
SymbolObjUni** geoFreeRecord(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    return rec && !geoUnderEdit(pack) ? rec : nullptr;
}

// Integer centre (h, v) of a rectangle, as Rect2Center gives it.
Point geoIntCentre(const Rect& r) {
    // Point lists v before h, so the top and bottom pair comes first. Halves are cut toward zero:
    // edges 3 and 8 give 5.
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// Corrects by a single turn, which suits a sum or difference of two angles below 360: -60 becomes
// 300 and 390 becomes 30, but 800 would come out as 440.
SInt32 geoNormalised(SInt32 a) {
    if (a < 0) a += 360;
    if (a >= 360) a -= 360;
    return a;
}

} // namespace

// Call it after the pack's own rectangle has moved: packRect is copied from that rectangle as it
// stands, while the centre is advanced here by dh and dv. A second call for the same move would
// shift the centre and the instances again.
SymbolObjUni** OffsetObjSymObj(OBJ** pack, long dh, long dv) {
    SymbolObjUni** rec = geoFreeRecord(pack);
    if (!rec) return nullptr;
    setPackRect(rec, (**pack).rect);
    setCenter(rec, float(centerX(rec) + dh), float(centerY(rec) + dv));
    for (long i = 0; i < packEntries(record(pack)); ++i) {
        OBJ** child = instance(record(pack), i);
        if (!child) {
            // Without an instance no placement exists to shift, so the placed centre is reset
            // instead of being advanced.
            setPlacedCenter(record(pack), i, Point{0, 0});
            continue;
        }
        // An unzoomed child lives in the half scale; C++ division truncates toward zero.
        const long h = geoZoomed(child) ? dh : dh / 2, v = geoZoomed(child) ? dv : dv / 2;
        // The placed centre below gets the same h and v as the instance, in the child's own scale.
        // With dv = -3 an unzoomed child and its placed centre both move by -1, a zoomed one by
        // -3. The record is looked up again after the move instead of relying on the handle taken
        // before it.
        q7n::model::OffsetObj(child, h, v);
        rec = record(pack);
        Point p = placedCenter(rec, i);
        p.h = short(p.h + h);
        p.v = short(p.v + v);
        setPlacedCenter(rec, i, p);
    }
    return record(pack);
}

// The values come from the pack's own moveX, moveY and blockNo, so these must be set before the
// call. Entries without an instance are passed over.
void SetMovePointForSymbolObj(OBJ** pack, long /*x*/, long /*y*/) {
    SymbolObjUni** rec = geoFreeRecord(pack);
    if (!rec) return;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (OBJ** child = instance(rec, i)) {
            (**child).moveX = (**pack).moveX;
            (**child).moveY = (**pack).moveY;
            (**child).blockNo = (**pack).blockNo;
        }
}

// The move point is added to what the instance already has, so calling twice adds twice; the block
// number is a plain copy from the pack.
void OffsetMovePointForSymbolObj(OBJ** pack, long dx, long dy) {
    SymbolObjUni** rec = geoFreeRecord(pack);
    if (!rec) return;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (OBJ** child = instance(rec, i)) {
            (**child).moveX = SInt32((**child).moveX + dx);
            (**child).moveY = SInt32((**child).moveY + dy);
            (**child).blockNo = (**pack).blockNo;
        }
}

OBJ** GetSymObjWhichCloseToThePoint(OBJ** pack, Point pt) {
    SymbolObjUni** rec = geoFreeRecord(pack);
    if (!rec || !((**pack).flags & kObjFlagPackGeometryMark)) return pack;
    OBJ** best = nullptr;
    // Also the limit of the search: a child 32767 or more away is not chosen, and the pack is
    // returned if no other child qualifies.
    long nearest = 32767;
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        OBJ** child = instance(rec, i);
        if (!child || ((**child).flags & kObjFlagHidden)) continue;
        const Point c = geoIntCentre((**child).viewRect);
        const long d = std::labs(long(c.h) - pt.h) + std::labs(long(c.v) - pt.v);
        // The strict comparison keeps the earlier entry on a tie. For a point at (10, 10), a
        // centre at h 14, v 13 is 4 + 3 = 7 away and loses to one at h 10, v 16, which is 6 away.
        if (d < nearest) {
            nearest = d;
            best = child;
        }
    }
    return best ? best : pack;
}

// Works on the record even while the pack is under edit, unlike the operations that go through
// geoFreeRecord. The offsets turn about (0, 0) because they are relative to the pack centre. An
// entry at 30 degrees turned by 90 gives -60, stored as 300. The instances still show the old
// placement and are erased.
void trunSymbolObj(OBJ** pack, short degrees) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return;
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        DoublePoint p{offsetY(rec, i), offsetX(rec, i)};
        fRollPoint(0.0, 0.0, -double(degrees), &p);
        setOffset(rec, i, p.h, p.v);
        setAngle(rec, i, geoNormalised(angle(rec, i) - degrees));
        eraseInstance(rec, i);
    }
}

// Here the turn moves out of the record's rotation flag and into the entries: offsets and angles
// take plus c, where trunSymbolObj applies minus its argument. On every early return the target is
// left untouched.
OBJ** SymbolObj2ZeroAngle(OBJ** pack, OBJ** target) {
    SymbolObjUni** rec = geoFreeRecord(pack);
    if (!rec || !record(target) || !((**pack).flags & kObjFlagPackGeometryMark)) return pack;
    const SInt16 flag = rotationFlag(rec);
    if (flag == 0) return pack;
    const short c = rollFlag2Angle(flag);
    setRotationFlag(rec, 0);
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        eraseInstance(rec, i);
        DoublePoint p{offsetY(rec, i), offsetX(rec, i)};
        fRollPoint(0.0, 0.0, double(c), &p);
        setOffset(rec, i, p.h, p.v);
        // Just the upper end wraps: 300 + 90 = 390 is stored as 30.
        SInt16 sum = SInt16(angle(rec, i) + c);
        if (sum > 359) sum = SInt16(sum - 360);
        setAngle(rec, i, sum);
    }
    // Copied last, so that the target receives the record with the flag at 0 and the entries
    // already turned; copying earlier would hand over a half-converted pack.
    copyObj(pack, target);
    return pack;
}

// Offsets, entry angles and stamp names stay, as they are what the instances can be remade from;
// what is cleared describes the place of the original cell.
void ClearSymbolForDupCell(OBJ** pack) {
    SymbolObjUni** rec = geoFreeRecord(pack);
    if (!rec) return;
    setPackRect(rec, Rect{0, 0, 0, 0});
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        setPlacedCenter(rec, i, Point{0, 0});
        eraseInstance(rec, i);
    }
}

void resizePackOffset(OBJ** pack, Rect from, Rect to) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return;
    const Point cf = geoIntCentre(from), ct = geoIntCentre(to);
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        // The offset becomes a point inside the old rectangle, in whole pixels, is mapped to the
        // new one and made relative to the new centre. Going from 0..100 to 0..200, an offset of
        // 20 is 70, maps to 140 and becomes 140 - 100 = 40. Fractions of the old offset are
        // dropped.
        Point p{short(std::trunc(offsetY(rec, i) + cf.v)), short(std::trunc(offsetX(rec, i) + cf.h))};
        QDMapPt(&p, &from, &to);
        setOffset(rec, i, double(p.h - ct.h), double(p.v - ct.v));
        setPlacedCenter(rec, i, Point{0, 0});
    }
}

int RemovePackInPack(OBJ** pack, OBJ** inner) {
    SymbolObjUni** rec = record(pack);
    const long n = packEntries(rec);
    if (!rec || !inner || n == 0) return 0;
    const std::string name(stampNameText(inner));
    const SInt16 number = (**inner).stampNo;
    // Holds the indices that stay, in rising order; the compaction further down depends on that
    // order.
    std::vector<long> kept;
    for (long i = 0; i < n; ++i)
        if (!(stampName(rec, i) == name && stampNumber(rec, i) == number)) kept.push_back(i);
    const int removed = int(n - long(kept.size()));
    if (removed == 0) return 0;
    // Leaves before any entry is erased or moved, so the hidden pack keeps its instances too.
    if (kept.empty()) {
        (**pack).flags |= kObjFlagHidden;
        return int(n);
    }
    Rect u{};
    // The union stands for the whole pack only if every kept child has an instance. With one
    // missing it could come out too small, so the pack then keeps its rectangle.
    bool any = false, allMade = true;
    for (long i = 0; i < n; ++i) {
        const bool stays = std::find(kept.begin(), kept.end(), i) != kept.end();
        if (!stays) {
            // Must come before the compaction, which overwrites the entry and with it the link to
            // the instance.
            eraseInstance(rec, i);
            continue;
        }
        OBJ** child = instance(rec, i);
        if (!child) {
            allMade = false;
            continue;
        }
        Rect r = (**child).rect;
        // The union is built in the zoomed scale, so a half-scale rectangle is converted first.
        if (!geoZoomed(child)) q7n::labelling::labellingHooks().unZoomToZoomRect(&r);
        // The first child seeds the union, so the zero rectangle does not take part in it.
        if (!any)
            u = r;
        else
            UnionRect(&u, &r, &u);
        any = true;
    }
    // Closes the gaps from the front. A kept index is never below its new place, so no entry is
    // overwritten before it has been copied: with 0, 2 and 3 kept, entry 2 goes to place 1, then
    // entry 3 to place 2.
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (long(k) != kept[k])
            std::memmove(bytes(rec) + q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * k,
                         bytes(rec) + q7n::uni::kPackHeadSize +
                             q7n::uni::kPackEntrySize * std::size_t(kept[k]),
                         q7n::uni::kPackEntrySize);
    setCount(rec, SInt32(kept.size()));
    // The handle is cut to the size for the new count only after the entries have moved down; the
    // record is then looked up again before further use.
    SetHandleSize(reinterpret_cast<Handle>(rec), recordSize(long(kept.size())));
    rec = record(pack);
    if (any && allMade) {
        // A negative inset grows the rectangle by 4 on every side: 10..50 becomes 6..54. The
        // picture is given up only if the result differs from the present rectangle.
        InsetRect(&u, -4, -4);
        if (!EqualRect(&u, &(**pack).rect)) {
            (**pack).rect = u;
            disposePicHandle(pack);
            setPackRect(rec, Rect{0, 0, 0, 0});
        }
    }
    return removed;
}

// ---- Load repairs -------------------------------------------------------------------------------

namespace {

// A stamp whose outline was a turned rectangle becomes its upright frame: its rectangle the
// second rectangle, its pictures turned by its angle, no polygon.
void straightenStamp(OBJ** stamp) {
    (**stamp).rect = (**stamp).rect2;
    (**stamp).rect2 = Rect{0, 0, 0, 0};
    (**stamp).rollRectFlag = 0;
    const float degrees = float((**stamp).rollAngle);
    // picNum may be negative, so its absolute value counts, limited to the slots the stamp really
    // has.
    const int pictures =
        std::min<int>(std::abs(int((**stamp).picNum)), int(q7n::obj::picSlotCapacity(stamp)));
    for (int i = 0; i < pictures; ++i) {
        PicHandle pic = q7n::obj::picSlot(stamp, i);
        if (!pic) continue;
        PicHandle turned = turnedPicture(pic, degrees);
        if (!turned) continue; // a picture that cannot be turned stays as it was
        // The turned picture takes the slot before the old one is killed, so the slot does not
        // point to a released picture.
        q7n::obj::setPicSlot(stamp, i, turned);
        KillPicture(pic);
    }
    if ((**stamp).kind == kKindPOLY) (**stamp).kind = kKindRECT;
    disposePolyHandle(stamp);
}

// Turns the pack to the angle of its first turned histogram child; false when it has none.
bool convertAnglePack(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    SInt16 f = 0;
    // A histogram stamp at angle 0 does not end the search; the first one with a non-zero angle
    // decides.
    for (long i = 0, n = packEntries(rec); i < n && f == 0; ++i)
        if (OBJ** stamp = findPackStamp(stampName(rec, i)); stamp && (**stamp).kind == kKindHISTs)
            f = (**stamp).rollAngle;
    // Nothing has been changed up to here, so a pack without such a child stays as it was.
    if (f == 0) return false;
    (**pack).rollAngle = f;
    (**pack).inspected = 1;
    (**pack).flags |= kObjFlagNG;
    disposePicHandle(pack);
    for (long i = 0; i < packEntries(record(pack)); ++i) {
        rec = record(pack);
        OBJ** stamp = findPackStamp(stampName(rec, i));
        if (!stamp) continue;
        (**stamp).kindByte219 = 1;
        DoublePoint p{offsetY(rec, i), offsetX(rec, i)};
        fRollPoint(0.0, 0.0, double(f), &p);
        setOffset(rec, i, p.h, p.v);
        if ((**stamp).kind == kKindICGAP) {
            // Only children of this kind take a quarter turn on their entry angle: 300 becomes 390
            // and is stored as 30. For the others just the offset turns.
            SInt32 a = angle(rec, i) + 90;
            setAngle(rec, i, a >= 360 ? a - 360 : a);
        }
        // Several packs may share a stamp. Straightening clears rollRectFlag, so the next pack
        // does not turn the same pictures a second time.
        if ((**stamp).rollRectFlag != 0) straightenStamp(stamp);
    }
    return true;
}

// The localised text used as a format for one count: only a single %d is taken as one, so that a
// translation with other conversions cannot read arguments that are not there.
std::string countFormatted(const char* format, long n) {
    std::string out;
    bool used = false;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !used) {
            out += std::to_string(n);
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

bool packAngleConversion(long formatFlags) {
    // Bit 11 must be set and bit 12 clear: 0x800 asks for the conversion, 0 and 0x1800 do not.
    // Other bits have no influence.
    return (formatFlags & 0x1800) == 0x800;
}

bool packRepairsConcern(OBJ** o) {
    return (**o).kind == kKindPACK || getUniversalHandle(o, SymbolEdiRefTypeUniversal) != nullptr;
}

long PackHaveToZoom(long formatFlags, long* convertedOut, bool editReferences) {
    const bool conversion = packAngleConversion(formatFlags);
    // kindByte219 serves as a mark for stamps touched by the conversion. It is cleared first,
    // because the closing pass resets the angle of every stamp carrying a 1.
    if (conversion)
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) (**s).kindByte219 = 0;

    long zoomed = 0;
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            if ((**o).kind == kKindPACK && !geoZoomed(o)) {
                (**o).flags |= kObjFlagZoomed;
                ++zoomed;
            }
            if (editReferences) disposeUniversalType(o, SymbolEdiRefTypeUniversal);
        }

    long converted = 0;
    if (conversion) {
        for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
            for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o))
                if (packEntries(record(o)) > 0 && convertAnglePack(o)) ++converted;
        // The angles are reset only after all packs are converted. convertAnglePack reads the
        // stamp's rollAngle, so an earlier reset would leave a later pack with the same histogram
        // stamp at 0 and unconverted.
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
            if ((**s).kindByte219 == 1) {
                (**s).rollAngle = 0;
                (**s).kindByte219 = 0;
            }
        if (converted > 0) {
            char format[512] = {};
            GetCStringsByKey("To Pack with the angle", format);
            q7n::model::plainNoteX(countFormatted(format, converted));
        }
    }

    long removals = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
        if ((**s).kind != kKindPACK) continue;
        for (OBJ** t = getHeadObjSide(kSideStamp); t; t = q7n::obj::next(t)) {
            // The board sides are searched for s only once another pack stamp was found to hold
            // it. The total grows by one per call that found entries, not by the number of
            // entries.
            if (t == s || (**t).kind != kKindPACK || RemovePackInPack(t, s) == 0) continue;
            ++removals;
            for (long side : {long(kSideA), long(kSideB)})
                for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o))
                    if (RemovePackInPack(o, s) > 0) ++removals;
        }
    }
    if (removals > 0) {
        char text[100];
        std::snprintf(text, sizeof text, "%ld found PackInPack, and it was modified.", removals);
        q7n::model::plainErrorX(text);
    }
    if (convertedOut) *convertedOut = converted;
    return zoomed;
}
