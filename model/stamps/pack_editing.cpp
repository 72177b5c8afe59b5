// Pack editing: opening a pack as temporary objects, rebuilding it from them, cancelling, and the
// guards of saving and deleting while a pack is open.
#include "model/stamps/pack_editing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/obj_offsets.h"
#include "model/stamps/pack_build.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/pict_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::pack;
using namespace q7n::uni;

namespace {

// Whether this process has ever put an edit mark (edit child, temporary child, pack under edit)
// on an object. Only this file sets the marks, and a load clears them, so an object can carry one
// only when this flag was raised first: the object itself was marked here, or its record was
// copied from one that was. The flag is never lowered, since such copies may outlive the edit
// (undo records, cut objects) and come back. A save then needs no walk of the program to know
// that no pack is open.
std::atomic<bool> editMarksMade{false};

// The marks of this file are set through here, because CheckSymbolEditingBeforeSave returns at
// once while the flag is down. A mark written straight into flags204 could let a save pass with a
// pack still open.
void addEditMarks(OBJ** o, UInt16 marks) {
    editMarksMade.store(true, std::memory_order_relaxed);
    (**o).flags204 = UInt16((**o).flags204 | marks);
}

auto& editHooks() {
    return q7n::hooks::Hooks<q7n::model::PackHooks>::get();
}

auto& pictureHooks() {
    return q7n::hooks::Hooks<q7n::model::StampHooks>::get();
}

// The pack's own pictures turned by an angle while its stamp copies them, so that the stamp keeps
// them in the unturned frame; the pack gets its own pictures back when this ends. A picture that
// cannot be turned stays as it is.
class TurnedPicturesForCopy {
public:
    // Swaps a turned picture into each filled slot and notes the slot's former id for the
    // destructor. The loop is bounded by both picNum and the slot capacity, so a count larger than
    // the slot table can't read past it. With 0 degrees nothing is swapped and the destructor has
    // nothing to do.
    TurnedPicturesForCopy(OBJ** pack, short degrees) : pack_(pack) {
        if (degrees == 0) return;
        const long slots = std::min<long>((**pack).picNum, q7n::obj::picSlotCapacity(pack));
        for (int i = 0; i < int(slots); ++i) {
            PicHandle own = q7n::obj::picSlot(pack, i);
            if (!own) continue;
            PicHandle turned = RollPicture(own, degrees);
            if (!turned) continue;
            const UInt32 turnedId = q7n::obj::toId(turned);
            swapped_.push_back({i, q7n::obj::picSlotId(pack, i), turnedId});
            q7n::obj::setPicSlotId(pack, i, turnedId);
        }
    }
    // Undoes the swaps. The capacity is tested again for each slot because the copy made in
    // between may have changed the slot table. The turned picture is disposed of only if the slot
    // still holds it; the own id is put back either way.
    ~TurnedPicturesForCopy() {
        for (const Swap& s : swapped_) {
            // The copy may already have freed the turned picture (a pack borrows its stamp's).
            if (q7n::obj::picSlotCapacity(pack_) > s.slot && q7n::obj::picSlotId(pack_, s.slot) == s.turned)
                DisposeHandle(q7n::IdToHandle(s.turned));
            if (q7n::obj::picSlotCapacity(pack_) > s.slot) q7n::obj::setPicSlotId(pack_, s.slot, s.own);
        }
    }
    // A copy would carry the same swap list, and its destructor would dispose of the pictures and
    // restore the slots a second time.
    TurnedPicturesForCopy(const TurnedPicturesForCopy&) = delete;
    TurnedPicturesForCopy& operator=(const TurnedPicturesForCopy&) = delete;

private:
    // One exchanged slot: `own` is the id to put back, `turned` the id that tells whether the slot
    // still holds our picture.
    struct Swap {
        int slot;
        UInt32 own, turned;
    };
    OBJ** pack_;
    std::vector<Swap> swapped_;
};

bool editZoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

bool editUnderEdit(OBJ** obj) {
    return ((**obj).flags204 & kObjFlags204PackEdit) != 0;
}

bool editHidden(OBJ** obj) {
    return ((**obj).flags & kObjFlagHidden) != 0;
}

// DoublePoint takes v first, then h, here and in the other initialisers of this file. Halves are
// kept: top 10 and bottom 15 give v 12.5.
DoublePoint editCentre(const Rect& r) {
    return {(r.top + r.bottom) * 0.5, (r.left + r.right) * 0.5};
}

// Brings zoomed and unzoomed objects into one coordinate system, so that their rectangles can be
// united and their centres compared. The conversion works on a local copy; the object's own
// rectangle stays as it is.
Rect editZoomRect(OBJ** obj) {
    Rect r = (**obj).rect;
    if (!editZoomed(obj)) q7n::labelling::labellingHooks().unZoomToZoomRect(&r);
    return r;
}

// The type-8 reference record of a temporary object; null when it has none.
UniObj** editRef(OBJ** obj) {
    // A record shorter than kEditRefSize counts as none, so refGet and refPut may use the kEditRef
    // offsets on a non-null result without a size check of their own.
    UniObj** u = obj ? getUniversalHandle(obj, SymbolEdiRefTypeUniversal) : nullptr;
    return u && GetHandleSize(reinterpret_cast<Handle>(u)) >= long(kEditRefSize) ? u : nullptr;
}
// Copies bytes instead of casting a pointer, so the field needs no alignment. The handle is
// dereferenced anew on each call, which keeps the access right if the block has moved. The type
// must match the one the field was written with.
template <typename T> T refGet(UniObj** u, std::size_t at) {
    T v{};
    std::memcpy(&v, reinterpret_cast<UInt8*>(*u) + at, sizeof v);
    return v;
}
template <typename T> void refPut(UniObj** u, std::size_t at, T v) {
    std::memcpy(reinterpret_cast<UInt8*>(*u) + at, &v, sizeof v);
}
// Goes by the pack id that MakeTempSymbolObj stored in the reference record. Null for an object
// without that record.
OBJ** editPackOf(OBJ** obj) {
    UniObj** u = editRef(obj);
    return u ? q7n::obj::fromId<OBJ>(refGet<UInt32>(u, kEditRefPack)) : nullptr;
}

// Entry fields kept across an edit (i below packEntries).
template <typename T> T entryGet(SymbolObjUni** rec, long i, std::size_t at) {
    // No range check here: the caller keeps i below the entry count and the record large enough
    // for it.
    T v{};
    std::memcpy(&v, bytes(rec) + kPackHeadSize + kPackEntrySize * std::size_t(i) + at, sizeof v);
    return v;
}
template <typename T> void entryPut(SymbolObjUni** rec, long i, std::size_t at, T v) {
    std::memcpy(bytes(rec) + kPackHeadSize + kPackEntrySize * std::size_t(i) + at, &v, sizeof v);
}

// The entry fields that ReNewSymbolObj carries over by way of the temporary objects, since it
// zeroes the entries before refilling them. judgeOption is one byte in the entry and is widened
// here and in the reference record.
struct Kept {
    SInt32 anchorKey = 0;
    UInt32 okPatternMask = 0;
    SInt32 altGroup = 0;
    SInt32 judgeOption = 0;
};

bool operationLogOn() {
    return (q7n::prefs::read<UInt8>(kPrefOperationLog) & 0x2) != 0;
}

// Every pack with a record on sides A and B.
template <typename Visit> void forEachBoardPack(Visit visit) {
    // SideScope makes getHeadObj give the list of that side for the length of one pass. The next
    // object is read after the visit, so a visitor must not dispose of the object it is given.
    for (long side : {long(kSideA), long(kSideB)}) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if ((**o).kind == kKindPACK && record(o)) visit(o);
    }
}

} // namespace

// ---- Temporary objects --------------------------------------------------------------------------

int MakeTempSymbolObj(OBJ** pack, unsigned char select) {
    // Copies each instance of the pack into a temporary object of the current list and returns how
    // many were made. For a pack already under edit it makes none, at most selects the instances,
    // and returns 0; doSymbolEdit therefore sets the pack's mark after this call.
    if (!record(pack)) return 0;
    // 1. The pack holds its own copies of the pictures it borrows while it is open.
    pictureHooks().fillBorrowedPictures(pack);
    int made = 0;
    Rect united{};
    bool any = false;
    for (long i = 0; i < packEntries(record(pack)); ++i) {
        SymbolObjUni** rec = record(pack);
        OBJ** inst = instance(rec, i);
        if (!inst) continue;
        if (editUnderEdit(pack)) {
            if (select) (**inst).flags |= kObjFlagSelected;
            continue;
        }
        const Kept kept{anchorKey(rec, i), entryGet<UInt32>(rec, i, kPackOkPatternMask),
                        entryGet<SInt32>(rec, i, kPackAltGroup), entryGet<UInt8>(rec, i, kPackJudgeOption)};
        OBJ** stamp = findPackStamp(stampName(rec, i));
        OBJ** copy = newObj();
        if (!copy) break;
        if (!copyObj(inst, copy)) {
            disposeObj(copy);
            break;
        }
        (**copy).moveX = (**pack).moveX;
        (**copy).moveY = (**pack).moveY;
        (**copy).blockNo = (**pack).blockNo;
        (**copy).changeBits = 0;
        // The stamp is looked up by the name in the entry, so the copy gets the number that stamp
        // has now.
        if (stamp) (**copy).stampNo = (**stamp).stampNo;
        // A temporary object is edited like a board object, which needs pictures of its own.
        if ((**inst).picNum > 0 && q7n::obj::picSlotCapacity(copy) > 0 && !q7n::obj::picSlotId(copy, 0))
            pictureHooks().fillBorrowedPictures(copy);
        UniObj** ref = newUniversalHandleTypes(copy, SymbolEdiRefTypeUniversal);
        if (!ref) {
            disposeObj(copy);
            break;
        }
        // The reference record ties the copy to its pack and instance and carries the entry fields
        // through the edit. ReNewSymbolObj reads them back from here, because by then the user may
        // have deleted or added children and the entries no longer match.
        refPut<UInt32>(ref, kEditRefPack, q7n::obj::toId(pack));
        refPut<UInt32>(ref, kEditRefInstance, q7n::obj::toId(inst));
        refPut<SInt32>(ref, kEditRefAnchorKey, kept.anchorKey);
        refPut<UInt32>(ref, kEditRefOkPatternMask, kept.okPatternMask);
        refPut<SInt32>(ref, kEditRefAltGroup, kept.altGroup);
        refPut<SInt32>(ref, kEditRefJudgeOption, kept.judgeOption);
        addEditMarks(copy, kObjFlags204TempChild);
        if (select)
            (**copy).flags |= kObjFlagSelected;
        else
            (**copy).flags &= ~kObjFlagSelected;
        // The start is taken before the pack's angle is applied below. ReNewSymbolObj takes the
        // angle out again before it compares, so both centres belong to the unturned layout.
        const DoublePoint start = editCentre(editZoomRect(copy));
        refPut<float>(ref, kEditRefStartX, float(start.h));
        refPut<float>(ref, kEditRefStartY, float(start.v));
        // In a turned pack the copy is shifted to where the turn puts it and takes the pack's
        // angle, so that it lies on the board as the pack shows it.
        if ((**pack).rollAngle != 0) {
            int dh = 0, dv = 0;
            getChildrenOffset(pack, copy, &dh, &dv);
            q7n::model::OffsetObj(copy, dh, dv);
            (**copy).rollAngle = (**pack).rollAngle;
        }
        const Rect r = editZoomRect(copy);
        if (!any)
            united = r;
        else
            UnionRect(&united, &r, &united);
        any = true;
        // The record's centre follows the union after each copy, so it fits the copies made so far
        // even if a later one fails. ReNewSymbolObj measures the shift of the centre against this
        // value.
        const DoublePoint c = editCentre(united);
        setCenter(record(pack), float(c.h), float(c.v));
        ++made;
    }
    return made;
}

// Writes the temporary objects back to their instances, then hides and unmarks them; freeing them
// is left to the caller. With a null pack it covers the temporaries of all packs in the current
// list, but those that are edit children are only written back and stay open. Returns the number
// hidden.
int RemoveTempSymbolObj(OBJ** pack) {
    int removed = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (editHidden(o) || !((**o).flags204 & kObjFlags204TempChild)) continue;
        UniObj** ref = editRef(o);
        if (!ref) continue;
        if (pack && editPackOf(o) != pack) continue;
        (**o).flags &= ~kObjFlagSelected;
        // The id is zero once ReNewSymbolObj has rebuilt the pack, so nothing is copied back then.
        // The selection was cleared just above, before the copy, so that the instance doesn't come
        // out selected.
        if (OBJ** inst = q7n::obj::fromId<OBJ>(refGet<UInt32>(ref, kEditRefInstance))) {
            // The instance takes the edited state but stays what it is: linked nowhere, unedited.
            const UInt16 marks = (**inst).flags204;
            copyObj(o, inst);
            (**inst).flags204 = marks;
            // The copy may have brought the reference record along; left on the instance, it would
            // make editRef take the instance for a temporary object.
            disposeUniversalType(inst, SymbolEdiRefTypeUniversal);
        }
        if (!pack && ((**o).flags204 & kObjFlags204EditChild)) continue;
        disposeUniversalType(o, SymbolEdiRefTypeUniversal);
        (**o).flags204 = UInt16((**o).flags204 & ~kObjFlags204TempChild);
        (**o).flags |= kObjFlagHidden;
        ++removed;
    }
    return removed;
}

// ---- Rebuilding ---------------------------------------------------------------------------------

int ReNewSymbolObj(OBJ** pack) {
    // Rebuilds the pack's record from its edit children, passes the layout on to its stamp and the
    // other packs of that stamp, and returns the number of children. It returns 0 without a
    // record, without children, or when the record can't be resized. The steps depend on their
    // order: moves are read before the old instances go, and offsets are worked out before the
    // entries are zeroed.
    if (!record(pack)) return 0;
    // With every refCon in the list cleared, the loop below leaves 1 on this pack's children
    // alone. NewSymbolObj is given just the record, the centre and the count, not the list of
    // children.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).refCon = 0;

    // 1. The children, their moves and changed stamps.
    std::vector<OBJ**> children;
    // Stamp numbers of the changed children, updated in step 8. Past 3000 numbers the last one is
    // overwritten instead of the list growing.
    std::vector<SInt16> noted;
    bool moved = false;
    Rect r{};
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (editHidden(o) || !((**o).flags204 & kObjFlags204EditChild) || editPackOf(o) != pack) continue;
        // Takes out the turn that MakeTempSymbolObj put in. The pack's angle is negated for the
        // one call, so that getChildrenOffset gives the way back, and is restored before anything
        // else can read it.
        if ((**pack).rollAngle != 0) {
            const SInt16 a = (**pack).rollAngle;
            (**pack).rollAngle = SInt16(-a);
            int dh = 0, dv = 0;
            getChildrenOffset(pack, o, &dh, &dv);
            (**pack).rollAngle = a;
            q7n::model::OffsetObj(o, dh, dv);
            (**o).rollAngle = 0;
        }
        const Rect zr = editZoomRect(o);
        if (children.empty())
            r = zr;
        else
            UnionRect(&r, &zr, &r);
        UniObj** ref = editRef(o);
        const DoublePoint now = editCentre(zr);
        // Start minus present centre: a child moved 12 to the right from h 100 gives 100 - 112 =
        // -12. The differences replace the start values in the reference record, so from here on
        // those two fields hold the move and no longer a position.
        const float dx = float(refGet<float>(ref, kEditRefStartX) - now.h);
        const float dy = float(refGet<float>(ref, kEditRefStartY) - now.v);
        refPut<float>(ref, kEditRefStartX, dx);
        refPut<float>(ref, kEditRefStartY, dy);
        moved = moved || dx != 0.0f || dy != 0.0f;
        if ((**o).changeBits != 0) {
            if (noted.size() < 3000)
                noted.push_back((**o).stampNo);
            else
                noted.back() = (**o).stampNo;
        }
        (**o).refCon = 1;
        // The instances are erased in step 3. With the id cleared, a later RemoveTempSymbolObj
        // can't copy into one of them.
        refPut<UInt32>(ref, kEditRefInstance, 0);
        children.push_back(o);
    }
    if (children.empty()) return 0;
    const long n = long(children.size());

    // 2. Whether the layout changed: a move, or another pack of the stamp that differs.
    bool changed = moved;
    if (!changed) {
        SymbolObjUni** rec = record(pack);
        // Even without a move, this pack may differ from others of its stamp in entry count,
        // offsets or stamp numbers; then the layout has to be passed on too. Packs under edit are
        // left out of the comparison.
        forEachBoardPack([&](OBJ** q) {
            if (q == pack || (**q).stampNo != (**pack).stampNo || editUnderEdit(q)) return;
            SymbolObjUni** qrec = record(q);
            const long common = std::min(packEntries(rec), packEntries(qrec));
            if (packEntries(rec) != packEntries(qrec)) changed = true;
            for (long i = 0; i < common; ++i)
                if (offsetX(rec, i) != offsetX(qrec, i) || offsetY(rec, i) != offsetY(qrec, i) ||
                    stampNumber(rec, i) != stampNumber(qrec, i))
                    changed = true;
        });
    }
    // Catches a child deleted or added while the others stayed where they were.
    if (packEntries(record(pack)) != n) changed = true;

    // 3. The new frame.
    for (long i = 0; i < packEntries(record(pack)); ++i) eraseInstance(record(pack), i);
    // Leaves a margin of 4 around the children and keeps the centre: children from 100 to 200 give
    // a frame from 96 to 204.
    InsetRect(&r, -4, -4);
    const Rect before = packRect(record(pack));
    const bool sizeChanged = (r.right - r.left) != (before.right - before.left) ||
                             (r.bottom - r.top) != (before.bottom - before.top);
    const DoublePoint oldCentre{centerY(record(pack)), centerX(record(pack))};
    const DoublePoint c = editCentre(r);
    // This angle comes from rollFlag and is separate from rollAngle, which was taken out of the
    // children in step 1. It is 0 for a pack without such a turn.
    const short a = rollFlag2Angle((**pack).rollFlag);

    // 4. Offsets and kept fields of each child; changed stamps take the children.
    std::vector<std::pair<double, double>> offsets;
    std::vector<Kept> kept;
    int stereo = 0;
    for (long k = 0; k < n; ++k) {
        OBJ** o = children[std::size_t(k)];
        UniObj** ref = editRef(o);
        kept.push_back(Kept{refGet<SInt32>(ref, kEditRefAnchorKey),
                            refGet<UInt32>(ref, kEditRefOkPatternMask), refGet<SInt32>(ref, kEditRefAltGroup),
                            refGet<SInt32>(ref, kEditRefJudgeOption)});
        // A changed layout gets its offsets from the new centre, turned back by the rollFlag
        // angle, as the stamp holds the unturned form. With the centre at h 150, a child at h 180
        // on the same height and angle 0, the offset is 30, 0. An unchanged layout keeps the
        // stored offsets, with child k standing for entry k, so they don't drift by rounding.
        if (changed || k >= packEntries(record(pack))) {
            const DoublePoint oc = editCentre(editZoomRect(o));
            DoublePoint d{oc.v - c.v, oc.h - c.h};
            fRollPoint(0.0, 0.0, -double(a), &d);
            offsets.emplace_back(d.h, d.v);
        } else {
            offsets.emplace_back(offsetX(record(pack), k), offsetY(record(pack), k));
        }
        stereo += (reinterpret_cast<UInt8*>(*o))[kObjStereo];
        // The child is turned about the pack's centre in its own coordinates, so for an unzoomed
        // child the centre is converted first. This works on a copy, as c is needed unconverted
        // for the next child.
        if (a != 0) {
            DoublePoint cc = c;
            if (!editZoomed(o)) editHooks().zoomToUnZoomPoint(&cc);
            ::doRollObj(o, a, cc.h, cc.v);
        }
        const SInt16 bits = (**o).changeBits;
        // An edited child hands its shape to its stamp. The four plain shapes are fitted to it as
        // well, with the outline and mask bits saying what changed. The bits are cleared
        // afterwards even when no stamp was found.
        if (bits != 0)
            if (OBJ** stamp = findStampObj((**o).stampNo)) {
                copyObjToShape(o, stamp);
                const SInt16 kind = (**o).kind;
                if (kind == kKindRECT || kind == kKindOVAL || kind == kKindRGN || kind == kKindDONUT)
                    FitOhToStamp(o, stamp, UInt8(bits & kObjChangeOutline),
                                 UInt8((bits & kObjChangeMask) ? 1 : 0), 0);
                if ((**o).changeBits & kObjChangePictures) pictureHooks().refreshBorrowedPictures(o);
            }
        (**o).changeBits = 0;
    }

    // 5. The record refilled from the children (this hides them).
    SymbolObjUni** rec = record(pack);
    SetHandleSize(reinterpret_cast<Handle>(rec), recordSize(n));
    // The size is read back because SetHandleSize returns no result. Going on with a block that
    // didn't grow would let the memset below write past its end.
    if (GetHandleSize(reinterpret_cast<Handle>(rec)) < recordSize(n)) return 0;
    // Only the entries are zeroed; the head stays. What has to survive was collected in offsets
    // and kept before this point.
    std::memset(bytes(rec) + kPackHeadSize, 0, std::size_t(recordSize(n)) - kPackHeadSize);
    NewSymbolObj(rec, c, short(n));
    // Runs after NewSymbolObj, so that the offsets and kept fields collected above are the ones
    // that stay in the entries.
    for (long k = 0; k < n; ++k) {
        setOffset(rec, k, offsets[std::size_t(k)].first, offsets[std::size_t(k)].second);
        setAnchorKey(rec, k, kept[std::size_t(k)].anchorKey);
        entryPut<UInt32>(rec, k, kPackOkPatternMask, kept[std::size_t(k)].okPatternMask);
        entryPut<SInt32>(rec, k, kPackAltGroup, kept[std::size_t(k)].altGroup);
        entryPut<UInt8>(rec, k, kPackJudgeOption, UInt8(kept[std::size_t(k)].judgeOption));
    }
    const Rect unturned = r;
    if (a != 0) turnRect(&r, a);

    // 6. The pack and its stamp take the layout.
    (**pack).rect = r;
    reinterpret_cast<UInt8*>(*pack)[kObjStereo] = UInt8(stereo);
    OBJ** stamp = findStampObj((**pack).stampNo);
    // The stamp is to hold the unturned layout, so rollFlag is set to 0 and the pictures are
    // turned while it copies. The outline bit is forced on for the copy alone; flag and change
    // bits come back afterwards.
    if (stamp && (**stamp).kind == kKindPACK) {
        const SInt16 flag = (**pack).rollFlag, bits = (**pack).changeBits;
        if (a != 0) (**pack).rollFlag = 0;
        (**pack).changeBits = SInt16(bits | kObjChangeOutline);
        {
            // The inner block ends right after the copy, which gives the pack its own pictures
            // back before the record is copied to the stamp.
            TurnedPicturesForCopy turned(pack, a);
            copyObjToShape(pack, stamp);
        }
        copyUniversalHandleType(pack, stamp, SymbolObjTypeUniversal);
        (**pack).changeBits = bits;
        (**pack).rollFlag = flag;
        (**pack).flags |= kObjFlagSelected;
    }

    // 7. The shift of the centre.
    const double shiftH = c.h - oldCentre.h, shiftV = c.v - oldCentre.v;
    // The turned rectangle stays only if turning it back gives exactly the one before the turn;
    // otherwise the pack takes the unturned rectangle.
    if (a != 0) {
        Rect back = (**pack).rect;
        turnRect(&back, short(-a));
        if (!EqualRect(&back, &unturned)) (**pack).rect = unturned;
    }

    // 8. The other packs of the stamp and the changed child stamps.
    (**pack).flags &= ~kObjFlagNG;
    (**pack).inspected = 0;
    UpdateSymbolObjects(pack, shiftH, shiftV, UInt8(changed ? 1 : 0));
    // The pack's own number is skipped, as UpdateSymbolObjects has just been called for it.
    for (SInt16 z : noted)
        if (z != (**pack).stampNo) UpdateSymbolInStamp(z);

    // 9. A new frame shows in the stamp's picture count.
    if ((sizeChanged || shiftH != 0 || shiftV != 0) && stamp) {
        // A capture is made only for a pack with the geometry mark. Its pictures are dropped last,
        // after the stamp has copied them and the borrowers have been refreshed.
        if (((**pack).flags & kObjFlagPackGeometryMark) && editHooks().doCapture(pack)) {
            copyPictureObj2Stamp(pack, stamp);
            pictureHooks().refreshBorrowedPictures(pack);
            disposePicHandle(pack);
        }
        UpdateSymbolPicture(stamp);
    }

    // 10. Every pack of the stamp remakes its instances and rectangle without drawing.
    if (stamp) {
        upDateStampCus(stamp);
        TurnStampCus(pack);
    }
    const SInt16 number = (**pack).stampNo;
    {
        // Making instances may draw into the current port: the camera frame's world, else the
        // board's, never a window.
        const q7n::qd::SavedGWorld saved;
        if (GWorldPtr world = gVDWorld ? gVDWorld : gWorld) SetGWorld(world, nullptr);
        forEachBoardPack([&](OBJ** q) {
            if ((**q).stampNo == number) DrawSymbolObj(nullptr, q, 0);
        });
    }
    return int(n);
}

// ---- Opening, finishing and cancelling ----------------------------------------------------------

int doSymbolEdit(OBJ** obj) {
    // Switches editing on or off. For a pack under edit or an edit child it finishes the edit and
    // returns 1; for a closed pack it opens one and returns the number of temporary objects, or 0
    // if none could be made. Null stands for the first edit child in the list and gives 0 when
    // there is none.
    if (!obj) {
        for (OBJ** o = getHeadObj(); o && !obj; o = q7n::obj::next(o))
            if ((**o).flags204 & kObjFlags204EditChild) obj = o;
        if (!obj) return 0;
    }
    const bool editChild = editRef(obj) && ((**obj).flags204 & kObjFlags204EditChild);
    if (editChild || editUnderEdit(obj)) {
        OBJ** pack = editChild ? editPackOf(obj) : obj;
        if (editChild && pack) {
            (**pack).flags204 = UInt16((**pack).flags204 & ~kObjFlags204PackEdit);
            ReNewSymbolObj(pack);
            if (operationLogOn())
                OutputOperationLog("<----- doSymbolEdit() clearSymParentObjEditing z:%d angle:%d numPic:%d",
                                   int((**pack).stampNo), int((**pack).rollAngle), int((**pack).picNum));
        }
        // When the call came with the pack itself, nothing has been rebuilt yet: the first edit
        // child found here calls this function again and brings about the rebuild. Edit children
        // of other packs are finished in the same way. The next object is fetched first because
        // the nested call changes the list's objects.
        for (OBJ** o = getHeadObj(); o;) {
            OBJ** following = q7n::obj::next(o);
            if (!editHidden(o) && ((**o).flags204 & kObjFlags204EditChild) && editRef(o)) doSymbolEdit(o);
            o = following;
        }
        if (pack) {
            (**pack).flags204 = UInt16((**pack).flags204 & ~kObjFlags204PackEdit);
            RemoveTempSymbolObj(pack);
        }
        return 1;
    }
    if ((**obj).kind != kKindPACK || ((**obj).flags204 & (kObjFlags204EditChild | kObjFlags204PackEdit)))
        return 0;
    const int made = MakeTempSymbolObj(obj, 0);
    if (made == 0) return 0;
    if (operationLogOn())
        OutputOperationLog("-----> doSymbolEdit() setSymChildrenObjEditing z:%d angle:%d numPic:%d",
                           int((**obj).stampNo), int((**obj).rollAngle), int((**obj).picNum));
    addEditMarks(obj, kObjFlags204PackEdit);
    // The edit mark is added in a second pass, once it is known that temporaries exist;
    // MakeTempSymbolObj sets just the temporary mark.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (((**o).flags204 & kObjFlags204TempChild) && !((**o).flags204 & kObjFlags204EditChild))
            addEditMarks(o, kObjFlags204EditChild);
    return made;
}

int SymbolEdit(OBJ** obj) {
    if (!obj) return 0;
    // The caller may pass the pack or one of its temporary objects; the latter leads to its pack
    // through the reference record.
    OBJ** pack = editRef(obj) ? editPackOf(obj) : obj;
    if (!pack || (**pack).kind != kKindPACK) return 0;
    if (editUnderEdit(pack)) {
        // The order matters: doSymbolEdit rebuilds the pack, SymbolEdit_OUT then shows the rest of
        // the board again, and disposeHideObj comes last, when those board objects no longer carry
        // the hidden flag.
        doSymbolEdit(pack);
        const int shown = SymbolEdit_OUT();
        disposeHideObj(nullptr);
        editHooks().setMainMode(0);
        return shown;
    }

    clearUndo(nullptr);
    if (anchorKeysAllowed() && (**pack).stampNo != 0) {
        const SInt16 number = (**pack).stampNo;
        // Sorting comes before opening, so that the temporary objects are made from the entries in
        // their final order.
        forEachBoardPack([&](OBJ** q) {
            if ((**q).stampNo == number) SymObjectSortBigArea(q, record(q));
        });
    }
    if (doSymbolEdit(pack) == 0) return 0;

    editHooks().closeViewList();
    int counted = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).flags204 & (kObjFlags204PackEdit | kObjFlags204EditChild)) {
            ++counted;
            continue;
        }
        // An object that was hidden before the edit loses the for-the-moment bit, so
        // SymbolEdit_OUT won't show it by mistake. A visible one gets both bits, which marks it as
        // hidden by the edit alone.
        if (editHidden(o))
            (**o).flags &= ~kObjFlagHiddenForMoment;
        else
            (**o).flags |= kObjFlagHidden | kObjFlagHiddenForMoment;
    }
    // With neither pack nor children left to show, the hiding is undone, or the board would be
    // empty.
    if (counted == 0) {
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if ((**o).flags & kObjFlagHiddenForMoment)
                (**o).flags &= ~(kObjFlagHiddenForMoment | kObjFlagHidden);
    }
    editHooks().setMainMode(3);
    return counted;
}

// Shows again what SymbolEdit hid and returns the number of objects it had not hidden. It does
// nothing and returns 0 unless some object, hidden or not, has the edit child mark, so it must run
// before the last of these are disposed of.
int SymbolEdit_OUT() {
    bool editing = false;
    for (OBJ** o = getHeadObj(); o && !editing; o = q7n::obj::next(o))
        editing = ((**o).flags204 & kObjFlags204EditChild) != 0;
    if (!editing) return 0;
    int untouched = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).flags & kObjFlagHiddenForMoment)
            (**o).flags &= ~(kObjFlagHiddenForMoment | kObjFlagHidden);
        else
            ++untouched;
        // Objects with undoMark 1 are hidden again, even if the lines above have just shown them.
        if ((**o).undoMark == 1) (**o).flags |= kObjFlagHidden;
    }
    return untouched;
}

// Ends the edit without keeping it: neither ReNewSymbolObj nor RemoveTempSymbolObj is called, so
// the instances don't take the edited state. Returns the number of temporary objects discarded, or
// 0 when no open pack is found.
int CancelSymbolEdit(OBJ** obj) {
    if (!obj) return 0;
    OBJ** pack = nullptr;
    if ((**obj).kind == kKindPACK && editUnderEdit(obj)) {
        pack = obj;
    } else if (editRef(obj)) {
        // For a temporary object the pack is searched by its edit mark, not by the id in the
        // reference record.
        for (OBJ** o = getHeadObj(); o && !pack; o = q7n::obj::next(o))
            if ((**o).kind == kKindPACK && editUnderEdit(o)) pack = o;
    }
    if (!pack) return 0;
    (**pack).flags204 = UInt16((**pack).flags204 & ~kObjFlags204PackEdit);
    SymbolEdit_OUT();
    editHooks().setMainMode(0);
    int discarded = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (editHidden(o) || !((**o).flags204 & kObjFlags204TempChild)) continue;
        (**o).flags204 = UInt16((**o).flags204 & ~kObjFlags204TempChild);
        (**o).flags |= kObjFlagHidden;
        ++discarded;
    }
    disposeHideObj(nullptr);
    return discarded;
}

// ---- Guards -------------------------------------------------------------------------------------

int CheckSymbolEditingBeforeSave() {
    // Returns 0 when the save may go on and -1 when it is to stop. Both sides are searched, each
    // visible marked object is logged, and the first one is kept for finishing the edit.
    constexpr UInt16 kMarks = kObjFlags204EditChild | kObjFlags204TempChild | kObjFlags204PackEdit;
    if (!editMarksMade.load(std::memory_order_relaxed)) return 0;
    OBJ** first = nullptr;
    long firstSide = kSideA;
    for (long side : {long(kSideA), long(kSideB)}) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            if (editHidden(o) || !((**o).flags204 & kMarks)) continue;
            std::string name;
            if (OBJ** stamp = findStampObj((**o).stampNo)) name = std::string(stampNameText(stamp));
            DebugPrintfWithTime("%s(z:%d) is packing object now", name.c_str(), int((**o).stampNo));
            if (!first) {
                first = o;
                firstSide = side;
            }
        }
    }
    if (!first) return 0;
    const short answer = q7n::model::plainAskSaveWhilePackEditing(
        "It can't be save because there is an object that a pack is edited.");
    if (answer != 2) {
        DebugPrintfWithTime("pack editing caution -> \"OK\"");
        return -1;
    }
    DebugPrintfWithTime("pack editing caution -> \"completes it\"");
    // doSymbolEdit walks the current list, so the side where the object was found has to be
    // current again.
    SideScope scope(firstSide);
    doSymbolEdit(first);
    return 0;
}

// Returns the object if it may be deleted and null if not. Anything that isn't an edit child with
// a reference record is passed back unchanged, null included.
OBJ** isCanCutChildrenObj(OBJ** obj, unsigned char tell) {
    if (!obj || !((**obj).flags204 & kObjFlags204EditChild) || !editRef(obj)) return obj;
    OBJ** pack = editPackOf(obj);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (o == obj || !((**o).flags204 & kObjFlags204EditChild) || editPackOf(o) != pack) continue;
        // One visible, unselected child of the same pack is enough to let the deletion go on.
        // Selected ones don't count, as they may go in the same cut: with three children and two
        // selected the third lets them through, with all three selected none does.
        if (!editHidden(o) && !((**o).flags & kObjFlagSelected)) return obj;
    }
    if (tell) q7n::model::plainErrorOut("At least one is necessary. It can't be deleted.");
    // Holding the option key overrides the refusal, though the message is still shown when `tell`
    // is set.
    return q7n::model::plainOptionKeyDown() ? obj : nullptr;
}
