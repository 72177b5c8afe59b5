// Merging incoming stamps with the program's own. Every walk of the stamp side here sets gSide to
// 2 and restores the caller's side on return.
#include "model/stamps/stamp_merge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/objects/dup_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

// Settles which incoming stamps replace existing ones and carries the replacement through to the
// objects that use them. The merge code in refCon drives it all: the panel actions set codes,
// packStampAddIsKill spreads them through packs, and OK or ignore disposes of the stamps turned
// down. doStampToStamp then copies each remaining incoming stamp over its namesake, or renames it,
// and rebuilds the users through doEqualToStamp. Users are matched by stamp number, so the
// renumbering has to come last.
Q7N_HOOK_BAG(q7n::model::StampMergeHooks)

using namespace q7n::obj;
using q7n::hooks::Hooks;
using q7n::model::StampMergeHooks;

Boolean gUpdateStampAll = 0;

namespace {

constexpr UInt32 kMergePictureLock = kObjFlagStampPicLocked; // bit 18
constexpr UInt32 kMergeZoomBits = kObjFlagZoomed;            // bit 20
constexpr SInt16 kMergeChangeBitsReplaced = 0x20;

std::string mergeNameOf(OBJ** o) {
    char buf[kStampNameBufferSize];
    getStampNameText(o, buf);
    return buf;
}

// Only stamps of this sort take a code from a pack; a plain stamp listed as a child keeps its own.
bool mergeIsPackOrGroupStamp(OBJ** o) {
    return (**o).kind == kKindPACK || (**o).groupNo != 0;
}

// Whether the pack's record lists a child of that name.
bool mergePackListsChild(OBJ** pack, const std::string& name) {
    SymbolObjUni** rec = q7n::pack::record(pack);
    if (!rec) return false;
    for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i)
        if (q7n::pack::stampName(rec, i) == name) return true;
    return false;
}

// An all-zero pack rectangle is the mark for "lay out again": it is set here during the merge and
// looked for by doAllPackStampToDrawSymbolObj at the end.
void mergeClearPackRect(OBJ** pack) {
    if (SymbolObjUni** rec = q7n::pack::record(pack)) q7n::pack::setPackRect(rec, Rect{0, 0, 0, 0});
}

bool mergePackRectIsZero(OBJ** pack) {
    SymbolObjUni** rec = q7n::pack::record(pack);
    // A pack without a record has nothing to lay out, so it does not count as marked.
    if (!rec) return false;
    const Rect r = q7n::pack::packRect(rec);
    return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// Removes every stamp whose code satisfies the test.
template <class Test> void mergeDisposeStampsWhere(Test test) {
    SideScope side(kSideStamp);
    for (OBJ** s = getHeadObj(); s;) {
        // The link is read before the stamp may be disposed of, as it cannot be followed
        // afterwards.
        OBJ** after = next(s);
        if (test((**s).refCon)) disposeObj(s);
        s = after;
    }
}

} // namespace

long packStampAddIsKill(long code) {
    SideScope side(kSideStamp);
    long changed = 0;
    for (OBJ** p = getHeadObj(); p; p = next(p)) {
        if ((**p).kind != kKindPACK) continue;
        const SInt32 own = (**p).refCon;
        const bool incoming = own == 1 || own == 2;
        // A pack with code 3 or 5 hands nothing on, and that includes one recoded to such a value
        // earlier in this same walk.
        if (!incoming && own != 0) continue;
        for (OBJ** c = getHeadObj(); c; c = next(c)) {
            if (c == p || !mergeIsPackOrGroupStamp(c)) continue;
            const SInt32 cc = (**c).refCon;
            // The eligible codes depend on the pack: under an incoming pack a child with code 3 is
            // left alone, under an existing pack a child with code 1 is.
            const bool eligible = incoming ? (cc == 1 || cc == 2) : (cc == 2 || cc == 3);
            if (!eligible || !mergePackListsChild(p, mergeNameOf(c))) continue;
            if (cc != code) {
                (**c).refCon = SInt32(code);
                ++changed;
            }
        }
        // The incoming pack takes the code as well, even when no child matched, but it is not in
        // the returned count.
        if (incoming) (**p).refCon = SInt32(code);
    }
    return changed;
}

void setStampRefConByname(const char* name, long code) {
    {
        SideScope side(kSideStamp);
        // The test above 1 spares existing stamps (0) and those kept beside their namesake (1),
        // whatever their name.
        for (OBJ** s = getHeadObj(); s; s = next(s))
            if ((**s).refCon > 1 && mergeNameOf(s) == name) (**s).refCon = SInt32(code);
    }
    packStampAddIsKill(3);
}

long setStampRefConToNoZero(long code) {
    {
        SideScope side(kSideStamp);
        for (OBJ** s = getHeadObj(); s; s = next(s))
            if ((**s).refCon > 1) (**s).refCon = SInt32(code);
    }
    // The result counts just the children recoded by the pack pass, not the stamps set in the loop
    // above.
    return packStampAddIsKill(3);
}

void disposeStampRef1Obj() {
    mergeDisposeStampsWhere([](SInt32 code) { return code != 0; });
}

// ---- The panel ---------------------------------------------------------------------------------

bool UpDateStamp::setUp() {
    rows_.clear();
    {
        SideScope side(kSideStamp);
        // Code 2 is looked for before the pack pass, which can overwrite it with 5.
        bool any = false;
        for (OBJ** s = getHeadObj(); s && !any; s = next(s)) any = (**s).refCon == 2;
        if (!any) return false;
    }
    // 5 is a passing mark: it lets the loop below tell rows locked by a pack from rows that are
    // merely unselected.
    packStampAddIsKill(5);
    SideScope side(kSideStamp);
    for (OBJ** s = getHeadObj(); s; s = next(s)) {
        const SInt32 code = (**s).refCon;
        if (code != 2 && code != 3 && code != 5) continue;
        Row row{mergeNameOf(s), code == 2, code == 5, s};
        // Once the row has noted that it is invalid, the stamp goes back to 3, so that OK discards
        // it with the other unselected ones.
        if (code == 5) (**s).refCon = 3;
        rows_.push_back(std::move(row));
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    return true;
}

void UpDateStamp::click(std::size_t row) {
    if (row >= rows_.size() || rows_[row].invalid) return;
    Row& r = rows_[row];
    // The code goes to every incoming stamp of that name with a code above 1, not only to the one
    // behind this row.
    setStampRefConByname(r.name.c_str(), r.select ? 3 : 2);
    r.select = !r.select;
    if (!hideIgnoreItem) radioNone = false;
    radioAll = false;
}

// Reads the choice back from the stamps, because the pack pass may overrule the code just given.
// After select all, a pack child of an existing pack is back at 3, so its row shows as not
// selected.
void UpDateStamp::refreshSelection() {
    for (Row& r : rows_) {
        const SInt32 code = (**r.oh).refCon;
        if (code == 2 || code == 3) r.select = code == 2;
    }
}

short UpDateStamp::myAction(short tag) {
    switch (tag) {
    case kOK:
        // From here on the rows of discarded stamps hold dead handles; the check below reads only
        // their select flags.
        mergeDisposeStampsWhere([](SInt32 code) { return code == 3; });
        if (std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return !r.select; }))
            gUpdateStampAll = 0;
        return 1;
    case kIgnore:
        disposeStampRef1Obj();
        gUpdateStampAll = 0;
        return 2;
    case kSelectAll:
        setStampRefConToNoZero(2);
        refreshSelection();
        radioAll = true;
        if (!hideIgnoreItem) radioNone = false;
        return 0;
    case kSelectNone:
        setStampRefConToNoZero(3);
        refreshSelection();
        radioNone = true;
        radioAll = false;
        return 0;
    default:
        return 0;
    }
}

short Open_UpDateStamp(unsigned char hideIgnore) {
    UpDateStamp panel;
    panel.hideIgnoreItem = hideIgnore != 0;
    if (!panel.setUp()) return 1;
    // Set before the panel runs, since myAction clears it when something is left out. When setUp
    // finds nothing to choose, the flag keeps its earlier value.
    gUpdateStampAll = 1;
    panel.radioAll = true;
    const short result = Hooks<StampMergeHooks>::get().runUpDateStamp(panel);
    panel.close();
    return result == 2 ? 0 : 1;
}

short checkSwapStampList(unsigned char hideIgnore) {
    return Open_UpDateStamp(hideIgnore);
}

// ---- Replacing objects from a stamp --------------------------------------------------------------

void moveObjSub(OBJ** /*obj*/, OBJ** copy, short dh, short dv) {
    OffsetRect(&(**copy).rect, dh, dv);
    if ((**copy).rollRectFlag) OffsetRect(&(**copy).rect2, dh, dv);
    if (RgnHandle m = maskRgn(copy)) OffsetRgn(m, dh, dv);
    if (PolyHandle p = poly(copy)) OffsetPoly(p, dh, dv);
}

// Lines up the centres first, then corrects for the camera field. The sums are taken as long
// because two short coordinates can overflow a short.
int moveObj(OBJ** obj, OBJ** copy, int noClip) {
    const Rect o = (**obj).rect;
    const Rect c = (**copy).rect;
    const short dh = short((long(o.left) + o.right) / 2 - (long(c.left) + c.right) / 2);
    const short dv = short((long(o.top) + o.bottom) / 2 - (long(c.top) + c.bottom) / 2);
    moveObjSub(obj, copy, dh, dv);
    if (noClip) return 1;
    const Rect field = q7n::model::dupHooks().vdClip(obj);
    const Rect r = (**copy).rect;
    if (r.left >= field.left && r.top >= field.top && r.right <= field.right && r.bottom <= field.bottom)
        return 1;
    Rect in{};
    SectRect(&field, &r, &in);
    // The difference of the edge sums is the overhang when one side sticks out. With a field of 0
    // to 100 and a copy at 90 to 120, the visible part is 90 to 100, so 190 - 210 = -20 moves the
    // copy to 70 to 100.
    moveObjSub(obj, copy, short((long(in.left) + in.right) - (long(r.left) + r.right)),
               short((long(in.top) + in.bottom) - (long(r.top) + r.bottom)));
    return 0;
}

int moveObj(OBJ** obj, OBJ** copy) {
    return moveObj(obj, copy, 0);
}

void sizeObj(OBJ** obj, OBJ** copy) {
    const Rect from = (**copy).rect;
    const Rect to = (**obj).rect;
    if (EqualRect(&from, &to)) return;
    // Rotated rectangles are not scaled between their bounding boxes: the copy takes the object's
    // unrotated rectangle and angle, and its polygon is built anew from them.
    if ((**obj).rollRectFlag && (**copy).rollRectFlag) {
        (**copy).rect2 = (**obj).rect2;
        (**copy).rollAngle = (**obj).rollAngle;
        if (PolyHandle p = poly(copy)) {
            const Rect r2 = (**copy).rect2;
            rectPoly(p, &r2);
            const Point centre{short((long(r2.top) + r2.bottom) / 2), short((long(r2.left) + r2.right) / 2)};
            (**copy).rect = rollPoly(p, (**copy).rollAngle, &centre);
        }
        if (PolyHandle p = poly(obj)) (**copy).rect = (**p).polyBBox;
        return;
    }
    // Mask and polygon are mapped from the copy's old rectangle, which is why that rectangle is
    // replaced last.
    if (RgnHandle m = maskRgn(copy)) MapRgn(m, &from, &to);
    if (PolyHandle p = poly(copy)) MapPoly(p, &from, &to);
    (**copy).rect = to;
}

// Builds the result in a working record w and copies it over the object at the end. Up to the copy
// of the stamp into w, a failure leaves the object untouched.
OBJ** doEqualToStamp(OBJ** stamp, OBJ** obj, unsigned char* inside, int noClip) {
    unsigned char dummy = 0;
    if (!inside) inside = &dummy;
    *inside = 0;
    if (!stamp || !obj) return nullptr;
    OBJ** w = newDefaultObj(kObjBaseSize);
    if (!w) return nullptr;
    if (!copyObj(stamp, w)) {
        EraseObj(w);
        return nullptr;
    }
    // The final copy from w overwrites these four fields, so they are kept here and put back after
    // it.
    const SInt16 groupNo = (**obj).groupNo;
    const SInt16 groupSubNo = (**obj).groupSubNo;
    const SInt16 rollAngle = (**obj).rollAngle;
    const SInt16 rollFlag = (**obj).rollFlag;

    const bool zoomDiffers = ((**stamp).flags & kMergeZoomBits) != ((**obj).flags & kMergeZoomBits);
    if (zoomDiffers) {
        const Rect r = (**obj).rect;
        const Point centre{short((long(r.top) + r.bottom) / 2), short((long(r.left) + r.right) / 2)};
        const Point moved =
            Hooks<StampMergeHooks>::get().convertZoomPoint(centre, ((**stamp).flags & kMergeZoomBits) != 0);
        // The object itself is moved to the stamp's scale, so that moveObj later compares centres
        // in one scale.
        moveObjSub(obj, obj, short(moved.h - centre.h), short(moved.v - centre.v));
    }

    // The number of quarter turns between stamp and object, without the top bit of rollFlag: 3
    // against 1 gives 2, a turn of 180 degrees.
    int k = std::abs((((**stamp).rollFlag & 0x7FFF) - (rollFlag & 0x7FFF)) % 4);
    const bool keepsTurn = maskRgn(stamp) || ((**stamp).flags & kMergePictureLock) || poly(stamp);
    // For these stamps 90 and 270 degrees change places; a half turn is its own counterpart.
    if (keepsTurn && (k == 1 || k == 3)) k = 4 - k;
    if (k != 0) {
        const Rect r = (**w).rect;
        (**w).flags |= kObjFlagStampPicLocked | kObjFlagSelected;
        // The centre is passed as a double to keep the half unit of an odd extent: edges 10 and 15
        // give 12.5.
        doRollObj(w, short(90 * k), (double(r.left) + r.right) / 2.0, (double(r.top) + r.bottom) / 2.0);
        (**w).flags &= ~UInt32(kObjFlagSelected);
    }

    // With a locked picture or a different zoom the stamp's own size and picture stay, and w is
    // only moved into place.
    if (zoomDiffers || ((**stamp).flags & kMergePictureLock)) {
        *inside = static_cast<unsigned char>(moveObj(obj, w, noClip));
    } else {
        // Sizing comes before moving, because moveObj tests the final rectangle against the camera
        // field.
        sizeObj(obj, w);
        *inside = static_cast<unsigned char>(moveObj(obj, w, noClip));
        // The picture that came with the stamp is dropped, and w takes a duplicate of the object's
        // own.
        disposePicHandle(w);
        (**w).picNum = 0;
        dupPicture(obj, w);
    }

    (**w).kindByte194 = (**obj).kindByte194;
    (**w).worldNo = (**stamp).worldNo;
    (**w).moveX = (**obj).moveX;
    (**w).moveY = (**obj).moveY;
    copyStateHandle(obj, w);
    (**w).centreH = (**obj).centreH;
    (**w).centreV = (**obj).centreV;

    const bool copied = copyObj(w, obj);
    // w is erased whether or not the copy succeeded.
    EraseObj(w);
    if (!copied) return nullptr;
    (**obj).rollFlag = rollFlag;
    (**obj).groupNo = groupNo;
    (**obj).groupSubNo = groupSubNo;
    (**obj).rollAngle = rollAngle;
    return obj;
}

OBJ** doEqualToStamp(OBJ** stamp, OBJ** obj, unsigned char* inside) {
    return doEqualToStamp(stamp, obj, inside, 0);
}

void doAllPackStampToDrawSymbolObj() {
    for (long side = kSideA; side <= kSideB; ++side)
        for (OBJ** r = getHeadObjSide(side); r; r = next(r))
            if ((**r).kind == kKindPACK && mergePackRectIsZero(r)) DrawSymbolObj(nullptr, r, 0);
}

// ---- The merge ---------------------------------------------------------------------------------

namespace {

void mergeTellPacks(const std::string& name) {
    std::string buf = name;
    AllSymObject(kSymDropNamed, buf.data());
}

// Rebuilds every record of number n on the side from the stamp; false when a working record
// could not be made (the rest of the side stays as it is). Notes in pushed whether a record had
// to be pushed back into its camera field.
bool mergeRebuildUsers(long side, OBJ** stamp, SInt16 n, bool* pushed) {
    // changeBits is cleared on every record passed, also on those with another stamp number.
    for (OBJ** r = getHeadObjSide(side); r; r = next(r)) {
        (**r).changeBits = 0;
        if ((**r).stampNo != n) continue;
        UInt8 id[16];
        // The object id and the variation mark belong to the object, so they are carried around
        // the rebuild, which would replace them with the stamp's.
        std::memcpy(id, (**r).objId, sizeof id);
        const UInt8 mark = (**r).flagBytes262[1] & kObjModelVariationMark;
        unsigned char inside = 1;
        if (!doEqualToStamp(stamp, r, &inside, 0)) return false;
        std::memcpy((**r).objId, id, sizeof id);
        (**r).flagBytes262[1] = UInt8(((**r).flagBytes262[1] & ~kObjModelVariationMark) | mark);
        if (!inside) *pushed = true;
        if ((**r).kind == kKindPACK) mergeClearPackRect(r);
    }
    return true;
}

} // namespace

void doStampToStamp(unsigned char hideIgnore, unsigned char useTable) {
    auto& hooks = Hooks<StampMergeHooks>::get();
    const long callerSide = gSide;
    clearUndo(nullptr);
    const short answer = Open_UpDateStamp(hideIgnore);
    // Built after the panel, which may have removed stamps that the table would still list.
    if (useTable) findStampName_makeTable(kSideStamp);
    bool pushed = false;
    // After ignore the incoming stamps are already gone, and only the closing steps below remain.
    if (answer != 0) {
        gSide = kSideStamp;
        for (OBJ** a = getHeadObj(); a; a = next(a)) {
            // Removes the mark of an earlier merge, so that it ends up only on stamps replaced in
            // this one.
            if ((**a).changeBits & kMergeChangeBitsReplaced) (**a).changeBits = 0;
            OBJ** b = findSameStampName(a);
            if (!b) continue;
            if ((**b).refCon == 1) {
                const std::string before = mergeNameOf(b);
                // Renames until no other stamp shares the name, or until autoShapeRename reports
                // that it cannot go on.
                while (checkDoubleBoxingStampName(mergeNameOf(b).c_str(), b))
                    if (autoShapeRename(b) != 0) break;
                DebugPrintfWithTime("shape_rename %s -> %s", before.c_str(), mergeNameOf(b).c_str());
                if (useTable) findStampName_makeTable(kSideStamp);
                mergeTellPacks(before);
                continue;
            }
            // Name and number are read before the copy overwrites them; the number is put back so
            // that the objects still find their stamp.
            const std::string name = mergeNameOf(a);
            const SInt16 n = (**a).stampNo;
            Hooks<q7n::model::ObjectStoreHooks>::get().releaseReferStampPics(a);
            const SInt16 oldLimit = (**a).params336[0];
            if (!copyObj(b, a)) continue;
            if ((**a).kind == kKindPACK && (**a).params336[0] != oldLimit)
                DebugPrintfWithTime("[doStampToStamp:%d] %s angleLimit:%d->%d(%d)", int(useTable),
                                    name.c_str(), int(oldLimit), int((**a).params336[0]),
                                    int((**b).params336[0]));
            for (long side = kSideA; side <= kSideB; ++side)
                for (OBJ** p = getHeadObjSide(side); p; p = next(p)) {
                    if ((**p).kind != kKindPACK) continue;
                    std::string buf = name;
                    // Packs that listed this stamp are only marked here, so each is laid out once
                    // at the end, however many of its children were replaced.
                    if (SymObject(p, kSymDropNamed, buf.data()) != 0) mergeClearPackRect(p);
                }
            (**a).stampNo = n;
            (**a).changeBits = kMergeChangeBitsReplaced;
            (**a).inspected = 0;
            (**a).ngCode = 0;
            (**a).flags &= ~UInt32(kObjFlagNG);
            (**a).refCon = 0;
            if (mergeRebuildUsers(kSideA, a, n, &pushed)) {
                // Without the table, a stamp whose block number differs from its own leaves side B
                // alone: number 12 with block 7 does, block 0 or 12 does not.
                const bool keepSideB = !useTable && (**a).blockNo != 0 && (**a).blockNo != n;
                if (!keepSideB) mergeRebuildUsers(kSideB, a, n, &pushed);
            }
            gSide = kSideStamp;
            // The walk stands on a, which stays in the list, and its link is read only after b is
            // gone.
            disposeObj(b);
            if (useTable) findStampName_makeTable(kSideStamp);
            mergeTellPacks(name);
        }
        doAllPackStampToDrawSymbolObj();
    }
    CleanupZData();
    gSide = callerSide;
    hooks.clearFinishedMarks();
    hooks.resetCursor();
    // One message for the whole merge, however many objects were pushed back.
    if (pushed) doError(128, 31);
    ::refreshStampCursor();
}
