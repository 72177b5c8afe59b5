// Growing packs, keeping packs of one stamp alike, following child stamps, re-centring and
// unpacking.
//
// Instances are disposable: nothing here keeps an instance or a record address across a call
// that may make, erase or copy instances; records are looked up again after such calls.
#include "model/stamps/pack_build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/labelling/bump_objects.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::pack;

namespace {

auto& buildHooks() {
    return q7n::hooks::Hooks<q7n::model::PackHooks>::get();
}

// DoublePoint takes v first. top 10, left 20, bottom 30, right 60 gives v 20, h 40; odd sums keep
// their half.
DoublePoint buildCentre(const Rect& r) {
    return {(r.top + r.bottom) * 0.5, (r.left + r.right) * 0.5};
}

bool buildZoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

bool buildUnderEdit(OBJ** obj) {
    return ((**obj).flags204 & kObjFlags204PackEdit) != 0;
}

// The object's rectangle in the zoom scale.
Rect buildZoomRect(OBJ** obj) {
    Rect r = (**obj).rect;
    if (!buildZoomed(obj)) q7n::labelling::labellingHooks().unZoomToZoomRect(&r);
    return r;
}

// any tells a real start from the zeroed rect: the first rect is copied, since a union with 0, 0,
// 0, 0 could draw the origin in.
void buildUnite(Rect* u, bool* any, const Rect& r) {
    if (!*any)
        *u = r;
    else
        UnionRect(u, &r, u);
    *any = true;
}

// Every pack with a record on the given sides, with its side current while the visitor runs.
template <typename Visit> void forEachPackOn(std::initializer_list<long> sides, Visit visit) {
    // next(o) is read after the visitor returns, so a visitor may hide or change a pack but must
    // not take it off the list. rec is looked up just before the visit and goes stale when the
    // visitor replaces the record.
    for (long side : sides) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if ((**o).kind == kKindPACK)
                if (SymbolObjUni** rec = record(o)) visit(side, o, rec);
    }
}

// Keeps the entries whose index is listed, in that order, and shrinks the record to them.
void buildKeepEntries(SymbolObjUni** rec, const std::vector<long>& kept) {
    // kept must be in rising order: each entry moves down to a slot already copied or dropped.
    // Keeping 0, 2, 3 of four moves 2 to 1 and 3 to 2 and cuts the fourth slot. Dropped entries
    // must have had their instances erased before, because their bytes are overwritten or cut off.
    const std::size_t entry = q7n::uni::kPackEntrySize;
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (long(k) != kept[k])
            std::memmove(bytes(rec) + q7n::uni::kPackHeadSize + entry * k,
                         bytes(rec) + q7n::uni::kPackHeadSize + entry * std::size_t(kept[k]), entry);
    setCount(rec, SInt32(kept.size()));
    SetHandleSize(reinterpret_cast<Handle>(rec), recordSize(long(kept.size())));
}

} // namespace

// ---- Refitting and re-centring ------------------------------------------------------------------

static void buildWritePackRect(SymbolObjUni** rec, const Rect& r) {
    setPackRect(rec, r);
    DoublePoint c = buildCentre(r);
    setCenter(rec, float(c.h), float(c.v));
}

// Sets the object's rect and the record's rect and centre together. An equal rect gives false just
// as a missing record does, and ReduceSymbolObj stops at that false.
bool RenewPackingRect(OBJ** pack, Rect r) {
    SymbolObjUni** rec = record(pack);
    if (!rec || EqualRect(&r, &(**pack).rect)) return false;
    (**pack).rect = r;
    buildWritePackRect(rec, r);
    return true;
}

bool RenewPackingRect(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return false;
    buildWritePackRect(rec, (**pack).rect);
    return true;
}

// Lays out the children from their stamps' rects, turned and moved by each entry, and unites them;
// if the middle of that union is off the pack's origin, each offset is shifted back by it. Left
// -10 and right 30 give sumH 20, so 10 comes off each horizontal offset. True only when offsets
// were rewritten.
bool recoveryOffset(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return false;
    Rect u{};
    bool any = false;
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        OBJ** stamp = findPackStamp(stampName(rec, i));
        if (!stamp) continue;
        Rect r = (**stamp).rect;
        if (!buildZoomed(stamp)) InsetRect21(&r);
        turnRect(&r, short(angle(rec, i)));
        fMoveRect(&r, offsetX(rec, i), offsetY(rec, i));
        buildUnite(&u, &any, r);
        // The pack judges its angle against the base of its angle child.
        if ((**stamp).kind == kKindANGLE) (**pack).params336[0] = (**stamp).params336[0];
    }
    if (!any) return false;
    const int sumH = u.left + u.right, sumV = u.top + u.bottom;
    if (sumH >= -1 && sumH <= 1 && sumV >= -1 && sumV <= 1) return false;
    const int ch = sumH / 2, cv = sumV / 2;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        setOffset(rec, i, offsetX(rec, i) - ch, offsetY(rec, i) - cv);
    return true;
}

// ---- Making a pack from the selection -----------------------------------------------------------

namespace {

// Kinds that never go into a pack.
bool buildRefusedKind(SInt16 kind) {
    switch (kind) {
    case kKindCELLA:
    case kKindBADM:
    case kKindBC39:
    case kKindPlain12:
    case kKindCAPT:
    case kKindLBADM:
    case kKindV45:
    case kKindCCCC:
    case kKindV45C:
    case kKindB_FM:
    case kKindZFocus:
        return true;
    default:
        return false;
    }
}

} // namespace

// Picks the usable objects, marks them in refCon, then grows the selected pack or makes a new one,
// captures it and hands its pictures to its stamp. The result is the number of objects taken, 0
// when none was usable or no pack could be made.
int SelObjsToSymbolObj() {
    auto& hooks = buildHooks();
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).refCon = 0;

    OBJ** grow = nullptr;
    SInt32 reference = 0;
    bool refused = false;
    bool baseFound = false;
    SInt16 base = 0;
    int stereo = 0;
    std::vector<OBJ**> taken;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const SInt16 kind = (**o).kind;
        if (!((**o).flags & kObjFlagSelected) || ((**o).flags & kObjFlagHidden) || (**o).groupNo != 0)
            continue;
        if (kind == kKindEP || (kind >= 32 && !isBarcodeObject(o)) || buildRefusedKind(kind)) continue;
        if ((**o).flags204 & (0x80 | 0x500)) continue;
        // A pack is the target, not a child, so it gets no mark; with several selected, the last
        // one in the list grows.
        if (kind == kKindPACK) {
            if ((**o).rollAngle != 0 && (**o).rollRectFlag == 0) {
                q7n::model::plainErrorX("It can't be added to Pack that angle designation is given.\r"
                                        "Operate it to Pack without an angle.");
                for (OBJ** r = getHeadObj(); r; r = q7n::obj::next(r)) (**r).refCon = 0;
                return 0;
            }
            grow = o;
            if (baseFound) base = (**o).params336[0];
            if (reinterpret_cast<UInt8*>(*o)[kObjStereo] != 0) ++stereo;
            continue;
        }
        // Children are found by their stamp's name, so an object without a stamp is left out. If
        // other objects are taken and the pack is made, this passes without an alert.
        if ((**o).stampNo == 0) {
            refused = true;
            continue;
        }
        // The first accepted object fixes what the pack may hold: objects that are no barcodes
        // share the mark 1, barcodes carry their kind. After a rectangle, a barcode is left out;
        // after a barcode, only barcodes of that kind are taken.
        const SInt32 mark = isBarcodeObject(o) ? SInt32(kind) : 1;
        if (reference == 0) reference = mark;
        if (mark != reference) {
            refused = true;
            continue;
        }
        (**o).refCon = mark;
        taken.push_back(o);
        if (kind == kKindANGLE) {
            base = (**o).params336[0];
            baseFound = true;
        }
        if (reinterpret_cast<UInt8*>(*o)[kObjStereo] != 0) ++stereo;
    }

    // An IC gap whose size left its stamp's takes the stamp along.
    for (OBJ** o : taken) {
        if ((**o).kind != kKindICGAP) continue;
        OBJ** stamp = findStampObj((**o).stampNo);
        if (!stamp) continue;
        // Areas are compared, so 10 by 20 turned to 20 by 10 counts as unchanged.
        const Rect a = (**o).rect, b = (**stamp).rect;
        if (long(a.right - a.left) * (a.bottom - a.top) == long(b.right - b.left) * (b.bottom - b.top))
            continue;
        // The object gets a stamp of its own only when bit 0x80 of its change bits is set and
        // exactly one of object and stamp is zoomed. Otherwise the existing stamp takes the
        // object's outline, with changeBits naming just that for the length of the copy.
        const bool ownStamp = ((**o).changeBits & 0x80) && (((**o).flags ^ (**stamp).flags) & kObjFlagZoomed);
        if (!ownStamp) {
            (**o).changeBits = kObjChangeOutline;
            copyObjToShape(o, stamp);
            (**o).changeBits = 0;
        } else if (!newShapeObj(o)) {
            if (refused) ::doError(128, 68);
            hooks.clearSelection();
            return 0;
        }
    }

    if (taken.empty()) {
        if (refused) ::doError(128, 68);
        return 0;
    }
    Rect area{};
    bool any = false;
    for (OBJ** o : taken) buildUnite(&area, &any, buildZoomRect(o));
    OutputOperationLog("-----> SelObjsToSymbolObj %s", grow ? "AddSymbol" : "NewSymbol");
    OBJ** pack = grow ? AddSymbolObj(grow, area)
                      : NewSymbolObjWithName(area, LongPoint{(**taken[0]).moveX, (**taken[0]).moveY},
                                             (**taken[0]).blockNo, nullptr);
    if (pack) {
        disposePicHandle(pack);
        (**pack).flags &= ~kObjFlagStampPicLocked;
        hooks.doCapture(pack);
        (**pack).flags |= kObjFlagStampPicLocked;
        // The stamp takes the new pictures and passes its picture count and lock bit on to its
        // packs; then the pack's own pictures go, and its empty slots show the stamp's.
        OBJ** stamp = findStampObj((**pack).stampNo);
        if (stamp && (**stamp).kind == kKindPACK) {
            copyPictureObj2Stamp(pack, stamp);
            (**stamp).flags |= kObjFlagStampPicLocked;
            UpdateSymbolPicture(stamp);
            q7n::model::groupHooks().stampPalletUpDate(1);
            upDateStampCus(stamp);
            disposePicHandle(pack);
        }
        if (baseFound) (**pack).params336[0] = base;
        reinterpret_cast<UInt8*>(*pack)[kObjStereo] = UInt8(stereo);
        const std::string name(stamp ? stampNameText(stamp) : std::string_view{});
        OutputOperationLog("<----- SelObjsToSymbolObj %s", name.c_str());
    }
    hooks.clearSelection();
    return pack ? int(taken.size()) : 0;
}

// ---- Growing a pack -----------------------------------------------------------------------------

OBJ** AddSymbolObj(OBJ** pack, Rect area) {
    // Children are the objects whose refCon equals the pack's mark, so the caller marks them
    // beforehand; area is their union in the zoom scale. Each becomes an entry of the record and
    // is then hidden, not deleted. nullptr means no record, no matching object or no memory.
    SymbolObjUni** rec = record(pack);
    if (!rec) return nullptr;

    // 1. The mark: the barcode kind of the first child stamp that exists, else 1.
    SInt32 mark = 1;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (OBJ** stamp = findPackStamp(stampName(rec, i))) {
            if (isBarcodeObject(stamp)) mark = (**stamp).kind;
            break;
        }
    std::vector<OBJ**> marked;
    // Marks that do not fit are cleared here. If a pack of rectangles meets only barcodes, marked
    // stays empty and the pack is left untouched.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (o == pack) continue;
        if ((**o).refCon != mark) {
            (**o).refCon = 0;
            continue;
        }
        marked.push_back(o);
    }
    if (marked.empty()) return nullptr;

    // 2. The highest anchor key; entries of vanished stamps are emptied.
    SInt32 highestKey = 0;
    bool keyed = false;
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        if (findPackStamp(stampName(rec, i))) {
            // The first key other than 0 is taken whatever its sign, later ones only when higher.
            // Keys 3 and 5 make the new entries 6 and 7; with no key at all, the new entries stay
            // without one.
            if (anchorKey(rec, i) != 0 && (!keyed || anchorKey(rec, i) > highestKey))
                highestKey = anchorKey(rec, i);
            keyed = keyed || anchorKey(rec, i) != 0;
            continue;
        }
        eraseInstance(rec, i);
        setStampName(rec, i, "");
        setPlacedCenter(rec, i, Point{0, 0});
    }

    // 3. The union in the board orientation.
    Rect grown = area;
    // A negative inset widens: 4 on each side. u is kept because the pack's rect is turned below,
    // and step 7 centres the final rect on it.
    InsetRect(&grown, -4, -4);
    Rect u{};
    UnionRect(&(**pack).rect, &grown, &u);

    // 4. A turned pack takes its new children into its own unturned frame.
    const short a = rollFlag2Angle((**pack).rollFlag);
    if (a != 0) {
        const DoublePoint pc = buildCentre((**pack).rect);
        Rect before{};
        bool any = false;
        for (OBJ** o : marked) {
            buildUnite(&before, &any, buildZoomRect(o));
            DoublePoint c = pc;
            if (!buildZoomed(o)) buildHooks().zoomToUnZoomPoint(&c);
            ::doRollObj(o, a, c.h, c.v);
        }
        area = before;
        rollRect(pc.h, pc.v, short(-a), &area);
        turnRect(&(**pack).rect, short(-a));
    }

    // 5. Room for the new entries; the existing offsets follow the new centre.
    const long old = packEntries(rec);
    const long total = old + long(marked.size());
    // The size is checked as well as MemError. The count is raised only after the room exists and
    // is zeroed, so a failure leaves the count as it was.
    SetHandleSize(reinterpret_cast<Handle>(rec), recordSize(total));
    if (MemError() != noErr || GetHandleSize(reinterpret_cast<Handle>(rec)) < recordSize(total))
        return nullptr;
    std::memset(bytes(rec) + recordSize(old), 0, std::size_t(recordSize(total) - recordSize(old)));
    Rect now{};
    grown = area;
    InsetRect(&grown, -4, -4);
    UnionRect(&(**pack).rect, &grown, &now);
    // Called while the count still covers the old entries only; the new ones get offsets from the
    // new centre directly.
    UpdateSymbolInOffset(rec, now);
    const DoublePoint nc = buildCentre(now);

    // 6. One entry per marked object, in list order.
    setCount(rec, SInt32(total));
    long i = old;
    for (OBJ** o : marked) {
        setEntryFlags(rec, i, 0x00020000);
        if (keyed) setAnchorKey(rec, i, ++highestKey);
        const DoublePoint c = buildCentre(buildZoomRect(o));
        setOffset(rec, i, c.h - nc.h, c.v - nc.v);
        setPlacedCenter(rec, i, Point{0, 0});
        if (OBJ** stamp = findStampObj((**o).stampNo)) {
            setStampName(rec, i, stampNameText(stamp));
            setAngle(rec, i, rollFlag2Angle((**o).rollFlag));
            setStampNumber(rec, i, (**o).stampNo);
        }
        (**o).refCon = 0;
        (**o).flags = ((**o).flags & ~kObjFlagSelected) | kObjFlagHidden;
        ++i;
    }

    // 7. The new rectangle in the board orientation.
    if (a != 0) {
        turnRect(&now, short(-a));
        centerRectRect(&u, &now);
    }
    // Read before setPackRect replaces the record's rect: the difference is the shift the other
    // packs of this stamp must follow.
    const DoublePoint oldCentre = buildCentre(packRect(rec));
    const DoublePoint newCentre = buildCentre(now);
    (**pack).rect = now;
    setPackRect(rec, now);

    // 8. The stamp takes the new layout.
    if (OBJ** stamp = findStampObj((**pack).stampNo)) {
        // The outline bit is set for this one copy and the former bits put back, so the call
        // leaves no change mark of its own.
        const SInt16 bits = (**pack).changeBits;
        (**pack).changeBits = SInt16(bits | kObjChangeOutline);
        copyObjToShape(pack, stamp);
        (**pack).changeBits = bits;
        copyUniversalHandleType(pack, stamp, SymbolObjTypeUniversal);
        (**pack).flags |= kObjFlagSelected;
    }
    UpdateSymbolObjects(pack, newCentre.h - oldCentre.h, newCentre.v - oldCentre.v, 0);
    return pack;
}

// ---- Keeping packs of one stamp alike -----------------------------------------------------------

void UpdateSymbolObjects(OBJ** pack, double dh, double dv, unsigned char force) {
    // Copies pack's record into the other packs of its stamp on both sides, leaving out those
    // under edit. With no shift and no force, each keeps its own placed centres and stored centre;
    // otherwise the placed centres are zeroed. The NG flag and inspected mark are cleared in both
    // cases.
    if (!record(pack)) return;
    const SInt16 number = (**pack).stampNo;
    const bool keep = dh == 0 && dv == 0 && force == 0;
    forEachPackOn({kSideA, kSideB}, [&](long, OBJ** q, SymbolObjUni** qrec) {
        if (q == pack || (**q).stampNo != number || buildUnderEdit(q)) return;
        (**q).flags &= ~kObjFlagNG;
        (**q).inspected = 0;

        // Saved first because copyUniversalHandleType replaces the contents of q's record; the
        // record is fetched anew after it.
        const Rect savedRect = packRect(qrec);
        const SInt16 savedFlag = rotationFlag(qrec);
        const float savedX = centerX(qrec), savedY = centerY(qrec);
        std::vector<Point> placed(std::size_t(packEntries(qrec)), Point{0, 0});
        if (keep)
            for (long i = 0; i < long(placed.size()); ++i) placed[std::size_t(i)] = placedCenter(qrec, i);

        copyUniversalHandleType(pack, q, SymbolObjTypeUniversal);
        qrec = record(q);
        if (!qrec) return;
        // The two records can differ in length. With 3 old and 5 new entries, the first 3 get the
        // saved points and the other 2 keep what the copy brought.
        for (long i = 0, n = std::min<long>(long(placed.size()), packEntries(qrec)); i < n; ++i)
            setPlacedCenter(qrec, i, placed[std::size_t(i)]);
        if (keep) {
            setPackRect(qrec, savedRect);
            setRotationFlag(qrec, savedFlag);
            setCenter(qrec, savedX, savedY);
        }

        // The shift turned to this pack's rotation.
        const double delta = rollFlag2Angle((**q).rollFlag) - rollFlag2Angle((**pack).rollFlag);
        // A pack at 90 and q at 180 give delta 90, so the shift measured on pack is turned by that
        // before it moves q.
        DoublePoint shift{dv, dh};
        fRollPoint(0.0, 0.0, delta, &shift);
        const DoublePoint former = buildCentre((**q).rect);
        fOffsetRect(&(**q).rect, shift.h, shift.v);

        Rect r = (**pack).rect;
        turnRect(&r, short(delta));
        centerRectRect(&(**q).rect, &r);
        if (dh == 0 && dv == 0) {
            r = (**q).rect;
        } else {
            // The whole-number rects lose fractions in the moves above, so the place is corrected
            // against the former centre plus the exact shift.
            const DoublePoint c = buildCentre(r);
            OffsetRect(&r, short(std::trunc(former.h + shift.h - c.h)),
                       short(std::trunc(former.v + shift.v - c.v)));
        }
        (**q).rect = r;
        setPackRect(qrec, r);
        setRotationFlag(qrec, (**q).rollFlag);
    });
}

void UpdateSymbolPicture(OBJ** stamp) {
    if (!stamp) return;
    const SInt16 number = (**stamp).stampNo, pictures = (**stamp).picNum;
    const UInt32 bit = (**stamp).flags & kObjFlagStampPicLocked;
    const bool logging = (q7n::prefs::read<UInt8>(kPrefOperationLog) & 0x2) != 0;
    const std::string name(stampNameText(stamp));
    if (logging)
        OutputOperationLog("-----> UpdateSymbolPicture() z:%d numPic:%d %s", int(number), int(pictures),
                           name.c_str());
    forEachPackOn({kSideA, kSideB}, [&](long, OBJ** q, SymbolObjUni**) {
        if ((**q).stampNo != number) return;
        if (logging && ((**q).picNum != pictures || (**q).picNum == 0)) {
            OutputOperationLog("       UpdateSymbolPicture(1) %d %p", int((**q).picNum),
                               static_cast<void*>(q));
            OutputOperationLog("       UpdateSymbolPicture(2) %d %p", int(pictures), static_cast<void*>(q));
        }
        // The count names slots that must exist, empty ones showing the stamp's pictures.
        if (pictures > q7n::obj::picSlotCapacity(q)) FitObjHandleSizeWithNumPic(q, pictures);
        // Checked again because the slots may not have been made; the pack then keeps its old
        // count, which names no new slots.
        if (pictures > q7n::obj::picSlotCapacity(q)) return;
        (**q).picNum = pictures;
        (**q).flags = ((**q).flags & ~kObjFlagStampPicLocked) | bit;
    });
    if (logging) OutputOperationLog("<----- UpdateSymbolPicture()");
}

void UpdateSymbolInStamp(short stampNumber) {
    // Matches by the child's own stamp number; the entry stays, so its instance can be made again.
    forEachPackOn({kSideA, kSideB}, [&](long, OBJ** q, SymbolObjUni** rec) {
        if (buildUnderEdit(q)) return;
        for (long i = 0, n = packEntries(rec); i < n; ++i)
            if (OBJ** child = instance(rec, i); child && (**child).stampNo == stampNumber)
                eraseInstance(rec, i);
    });
}

// ---- Following child stamps ---------------------------------------------------------------------

int ReNewSymbolObjStampRefName(const char* oldName, const char* newName) {
    if (!oldName || !newName) return 0;
    const std::string from(oldName), to(newName);
    // The stamp must already bear the new name for instance and number to follow; otherwise only
    // the entry's name changes.
    OBJ** target = findPackStamp(to);
    int changed = 0;
    forEachPackOn({kSideA, kSideB, kSideStamp}, [&](long, OBJ** q, SymbolObjUni** rec) {
        bool renamed = false;
        for (long i = 0, n = packEntries(rec); i < n; ++i) {
            if (stampName(rec, i) != from) continue;
            setStampName(rec, i, to);
            ++changed;
            renamed = true;
            if (target && (**target).kind == kKindPACK) {
                std::fprintf(stderr, "ReNewSymbolObjStampRefName PackInPack %s->%s\n", oldName, newName);
            } else if (target && stampNumber(rec, i) != (**target).stampNo) {
                eraseInstance(rec, i);
                setStampNumber(rec, i, (**target).stampNo);
            }
        }
        if (renamed) buildHooks().setTimeStamp(q, 0);
    });
    return changed;
}

int ReNewSymbolObjStamp(OBJ** stamp, unsigned char erase, short rollFlag) {
    // With erase, the children made from the stamp are thrown away, their entries turned by
    // rollFlag, and the packs naming it refitted to children made anew. Without erase, the
    // existing children stay and just take over filter settings and search margins. The result
    // counts entries that name the stamp.
    if (!stamp) return 0;
    const std::string name(stampNameText(stamp));
    if (name.empty()) return 0;
    const short h = rollFlag2Angle(rollFlag);
    int naming = 0;
    forEachPackOn({kSideA, kSideB, kSideStamp}, [&](long side, OBJ** q, SymbolObjUni** rec) {
        if (buildUnderEdit(q) || ((**q).flags204 & 0x180) != 0) return;
        bool erased = false;
        for (long i = 0, n = packEntries(rec); i < n; ++i) {
            if (stampName(rec, i) != name) continue;
            ++naming;
            if (erase) {
                eraseInstance(rec, i);
                erased = true;
                if (h != 0) {
                    // 270 plus 180 gives 450, stored as 90; a sum of exactly 360 stays 360.
                    SInt32 sum = angle(rec, i) + h;
                    setAngle(rec, i, sum > 360 ? sum - 360 : sum);
                }
                continue;
            }
            OBJ** child = instance(rec, i);
            if (!child) continue;
            copyFilterToShape(stamp, child);
            if ((**stamp).searchMargins != 0) {
                long total = rollFlag2Angle((**q).rollFlag) + angle(rec, i);
                if (total > 360) total %= 360;
                const UInt16 m = (**stamp).searchMargins;
                // The two bytes trade places when the child lies on its side, at 90 or 270: 0x0412
                // becomes 0x1204.
                if (total == 90 || total == 270) (**child).searchMargins = UInt16((m >> 8) | (m << 8));
            }
        }
        if (erased) {
            Rect u{};
            bool any = false;
            for (long i = 0; i < packEntries(record(q)); ++i) {
                OBJ** childStamp = findPackStamp(stampName(record(q), i));
                if (!childStamp) continue;
                if (OBJ** child = PrepareCopyobj(q, i, childStamp))
                    buildUnite(&u, &any, buildZoomRect(child));
            }
            if (any) {
                InsetRect(&u, -4, -4);
                const Rect pr = (**q).rect;
                // Differences of up to 2 are let pass, which keeps the pictures: a width of 102
                // against 100 stays, 103 refits the pack.
                const bool differs = std::abs((u.right - u.left) - (pr.right - pr.left)) > 2 ||
                                     std::abs((u.bottom - u.top) - (pr.bottom - pr.top)) > 2 ||
                                     std::abs(u.left - pr.left) > 2 || std::abs(u.top - pr.top) > 2;
                if (differs) {
                    disposePicHandle(q);
                    // The pack's stamp, if it has pictures, is refitted too: it gets the same
                    // frame turned by the pack's angle, on the old centre of the stamp.
                    if (side != kSideStamp)
                        if (OBJ** own = findStampObj((**q).stampNo); own && (**own).picNum != 0) {
                            disposePicHandle(own);
                            Rect turned = u;
                            turnRect(&turned, rollFlag2Angle((**q).rollFlag));
                            centerRectRect(&(**own).rect, &turned);
                            (**own).rect = turned;
                            if (SymbolObjUni** orec = record(own)) setPackRect(orec, turned);
                        }
                    RenewPackingRect(q, u);
                    const DoublePoint c = buildCentre(u);
                    (**q).originalCentreX = float(c.h);
                    (**q).originalCentreY = float(c.v);
                }
            }
        }
        if (side != kSideStamp)
            if (OBJ** own = findStampObj((**q).stampNo)) buildHooks().setTimeStamp(own, 1);
    });
    return naming;
}

OBJ** ReduceSymbolObj(OBJ** pack) {
    // Drops the entries whose stamp has vanished, in each pack of this stamp not under edit, and
    // refits the packs to the children left. The pointer passed in comes back even when the pack
    // was emptied and hidden, so it does not tell the caller that a pack remains.
    if (!record(pack)) return pack;
    const SInt16 number = (**pack).stampNo;
    bool stampUpdated = false;
    forEachPackOn({kSideA, kSideB}, [&](long, OBJ** q, SymbolObjUni** rec) {
        if ((**q).stampNo != number || buildUnderEdit(q)) return;
        std::vector<long> kept;
        Rect u{};
        bool any = false;
        for (long i = 0; i < packEntries(record(q)); ++i) {
            OBJ** stamp = findPackStamp(stampName(record(q), i));
            if (!stamp) {
                // The instance goes now, because buildKeepEntries drops the entry without looking
                // at it.
                eraseInstance(record(q), i);
                continue;
            }
            kept.push_back(i);
            if (OBJ** child = PrepareCopyobj(q, i, stamp)) buildUnite(&u, &any, buildZoomRect(child));
        }
        rec = record(q);
        if (!kept.empty()) {
            buildKeepEntries(rec, kept);
            if (!any) return;
            InsetRect(&u, -4, -4);
            if (!RenewPackingRect(q, u)) return;
            disposePicHandle(q);
            // The stamp is rewritten once, from the pack that was passed in.
            if (q == pack && !stampUpdated) {
                if (OBJ** stamp = findStampObj(number)) {
                    (**q).changeBits = SInt16((**q).changeBits | kObjChangeOutline);
                    copyObjToShape(q, stamp);
                    copyUniversalHandleType(q, stamp, SymbolObjTypeUniversal);
                }
                stampUpdated = true;
            }
            return;
        }
        // Nothing is left: the pack is turned into a hidden rectangle instead of being removed,
        // since the walk still reads the next object from it. The new kind also keeps it out of
        // the search below.
        disposeUniversalType(q, SymbolObjTypeUniversal);
        (**q).kind = kKindRECT;
        (**q).flags |= kObjFlagHidden;
    });
    // The stamp goes after the walk: deleting it renumbers the stamps and walks every side.
    bool anyLeft = false;
    // This walk sees packs under edit too, so a stamp still used by one is kept.
    forEachPackOn({kSideA, kSideB},
                  [&](long, OBJ** q, SymbolObjUni**) { anyLeft = anyLeft || (**q).stampNo == number; });
    if (!anyLeft)
        if (OBJ** stamp = findStampObj(number); stamp && (**stamp).kind == kKindPACK) delOneStamp(stamp, 0);
    return pack;
}

OBJ** clearFinshNewGroup(OBJ** pack) {
    SymbolObjUni** rec = record(pack);
    // A pack without a record comes back unchanged, anything else without one gives nullptr. Only
    // children that have an instance are reset; none is made for it.
    if (!rec) return (pack && (**pack).kind == kKindPACK) ? pack : nullptr;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (OBJ** child = instance(rec, i)) buildHooks().clearFinshInObj(child);
    return pack;
}

// ---- Unpacking ----------------------------------------------------------------------------------

int UnpackSymObject() {
    int unpacked = 0;
    for (long side : {long(kSideA), long(kSideB)}) {
        SideScope scope(side);
        // Listed first, because newObj adds to the list being walked.
        std::vector<OBJ**> packs;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if ((**o).kind == kKindPACK && record(o) && !buildUnderEdit(o)) packs.push_back(o);
        for (OBJ** pack : packs) {
            // Children without an instance would be lost with the pack: they are made first.
            SymObject(pack, kSymMake, nullptr);
            for (long i = 0; i < packEntries(record(pack)); ++i) {
                OBJ** child = instance(record(pack), i);
                if (!child) continue;
                if (OBJ** copy = newObj()) copyObj(child, copy);
                eraseInstance(record(pack), i);
            }
            (**pack).flags |= kObjFlagHidden;
            ++unpacked;
        }
        // Done once per side, after the last pack, so the handles in packs hold until the loop is
        // over.
        if (!packs.empty()) disposeHideObj(nullptr);
    }
    return unpacked;
}
