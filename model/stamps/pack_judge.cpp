// Pack judgement: the SymObject dispatcher, child instances, the barcode-pack rule and the
// last-child test.
#include "model/stamps/pack_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/cell_pictures.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/obj_offsets.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/handle_arena.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

using namespace q7n::pack;

// ---- Offset words -------------------------------------------------------------------------------

namespace {

UInt16 word(OBJ** obj, std::size_t offset) {
    UInt16 w;
    std::memcpy(&w, reinterpret_cast<const char*>(*obj) + offset, 2);
    return w;
}
void setWord(OBJ** obj, std::size_t offset, UInt16 w) {
    std::memcpy(reinterpret_cast<char*>(*obj) + offset, &w, 2);
}
UInt8 byteAt(OBJ** obj, std::size_t offset) {
    return UInt8(reinterpret_cast<const char*>(*obj)[offset]);
}
void setByteAt(OBJ** obj, std::size_t offset, UInt8 b) {
    reinterpret_cast<char*>(*obj)[offset] = char(b);
}

bool isZoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}
bool isNG(OBJ** obj) {
    return ((**obj).flags & kObjFlagNG) != 0;
}
DoublePoint centreOf(const Rect& r) {
    return {(r.top + r.bottom) * 0.5, (r.left + r.right) * 0.5};
}

// Each byte doubled (wrapping) with the low bits of both cleared: a zoom-scale found offset from
// an unzoomed one.
UInt16 doubledBytes(UInt16 w) {
    return UInt16((w << 1) & 0xFEFE);
}

// The found position of a parent: chips and histogram stamps with a find range keep it in the
// pack-offset word.
ByteOffset parentFound(OBJ** parent) {
    SInt16 kind = (**parent).kind;
    if (kind == kKindCHIP || (kind == kKindHISTs && (**parent).searchMargins != 0))
        return packOffsetOf(parent);
    return foundOffsetOf(parent);
}

// The shift a follow-parents child takes from its parent, in the child's scale.
ByteOffset parentShift(OBJ** parent, OBJ** child) {
    ByteOffset s = parentFound(parent);
    if (!isZoomed(parent) && isZoomed(child)) {
        s.h *= 2;
        s.v *= 2;
    } else if (isZoomed(parent) && !isZoomed(child)) {
        s.h /= 2;
        s.v /= 2;
    }
    return s;
}

// The pack offset in the child's scale (halved toward zero for an unzoomed child).
ByteOffset packShift(OBJ** pack, OBJ** child) {
    ByteOffset pk = packOffsetOf(pack);
    if (!isZoomed(child)) {
        pk.h /= 2;
        pk.v /= 2;
    }
    return pk;
}

// gDontClearCellPicture is set for the whole of a SymObject call, also on every early return.
class KeepCellPictures {
public:
    KeepCellPictures() { gDontClearCellPicture = true; }
    ~KeepCellPictures() { gDontClearCellPicture = false; }
    KeepCellPictures(const KeepCellPictures&) = delete;
    KeepCellPictures& operator=(const KeepCellPictures&) = delete;
};

} // namespace

ByteOffset packOffsetOf(OBJ** obj) {
    UInt16 w = word(obj, kObjPackOffset);
    return {SInt8(w & 0xFF), SInt8(w >> 8)};
}
ByteOffset foundOffsetOf(OBJ** obj) {
    const q7n::obj::MeasureOffset m = q7n::obj::measureOffsetOf(obj);
    return {m.h, m.v};
}
void setFoundOffset(OBJ** obj, ByteOffset o) {
    q7n::obj::setMeasureOffset(obj, {o.h, o.v});
}

// ---- Instances ----------------------------------------------------------------------------------

namespace {

// The instance of `entry` of the pack's record `rec`, which the caller has looked up already.
OBJ** prepareCopyobj(OBJ** pack, SymbolObjUni** rec, long entry, OBJ** stamp) {
    if (!rec || !stamp || entry < 0 || entry >= packEntries(rec)) return nullptr;
    if (OBJ** existing = instance(rec, entry)) return existing;
    auto& hooks = q7n::hooks::Hooks<q7n::model::PackHooks>::get();

    // Where the child goes: the entry offset turned with the pack, from the pack centre.
    short a = rollFlag2Angle((**pack).rollFlag);
    short total = short(angle(rec, entry) + a);
    Rect packR = (**pack).rect;
    if (!isZoomed(pack)) q7n::labelling::labellingHooks().unZoomToZoomRect(&packR);
    DoublePoint c = centreOf(packR);
    DoublePoint cu = c;
    hooks.zoomToUnZoomPoint(&cu);
    Rect r = (**stamp).rect;
    turnRect(&r, total);
    DoublePoint off{offsetY(rec, entry), offsetX(rec, entry)};
    fRollPoint(0.0, 0.0, a, &off);
    DoublePoint p = isZoomed(stamp) ? DoublePoint{c.v + off.v, c.h + off.h}
                                    : DoublePoint{cu.v + off.v * 0.5, cu.h + off.h * 0.5};
    fMoveRect(&r, p.h, p.v);

    // A copy of the stamp without its pictures: the instance draws and judges with the stamp's.
    SInt16 n = (**stamp).picNum;
    SInt16 pictures = SInt16(n < 0 ? -n : n);
    // Made with room for the stamp's picture slots, so that in an arena it stays where it is.
    q7n::HandleArena::roomForNext(std::size_t(objSizeForPictures(pictures)));
    OBJ** copy = newDefaultObj(kObjBaseSize);
    if (!copy) return nullptr;
    (**stamp).picNum = 0;
    bool copied = copyObj(stamp, copy);
    (**stamp).picNum = pictures;
    if (!copied) {
        EraseObj(copy);
        return nullptr;
    }
    (**copy).picNum = 0;
    FitObjHandleSizeWithNumPic(copy, pictures);
    (**copy).picNum = pictures;
    for (int i = 0; i < pictures && i < q7n::obj::picSlotCapacity(copy); ++i)
        q7n::obj::setPicSlotId(copy, i, 0);

    if ((**copy).kind == kKindHISTs) disposeUniversalType(copy, kHistDeChecksUniversal);
    (**copy).flags |= kObjFlagStampPicLocked;

    short turn = short(-(total + (**stamp).rollAngle));
    if (normalizeTurnAngle(turn) != 0) {
        DoublePoint cc = centreOf((**copy).rect);
        ::doRollObj(copy, turn, cc.h, cc.v);
    }
    DoublePoint cc = centreOf((**copy).rect);
    if ((**stamp).rollAngle != 0)
        q7n::model::OffsetObj(copy, long(p.h - cc.h), long(p.v - cc.v));
    else
        q7n::model::OffsetObj(copy, long(r.left) - (**copy).rect.left, long(r.top) - (**copy).rect.top);

    if (PolyHandle poly = q7n::obj::poly(copy); poly && (**copy).rollRectFlag != 0) {
        DoublePoint pc = centreOf((**poly).polyBBox), oc = centreOf((**copy).rect);
        OffsetPoly(poly, short(oc.h - pc.h), short(oc.v - pc.v));
        Rect outer = (**copy).rect;
        centerRectRect(&outer, &(**copy).rect2);
    }

    (**copy).moveX = (**pack).moveX;
    (**copy).moveY = (**pack).moveY;
    (**copy).blockNo = (**pack).blockNo;
    (**copy).blockFlags = (**pack).blockFlags;
    (**copy).zMovePoint = (**pack).zMovePoint;
    (**copy).flags &= ~kObjFlagSelected;
    disposeUniversalType(copy, kStampInfoTypeUniversal);
    disposeErrPic(copy);
    (**copy).undoPartner = 0;

    setInstance(rec, entry, copy);
    return copy;
}

} // namespace

OBJ** PrepareCopyobj(OBJ** pack, long entry, OBJ** stamp) {
    return prepareCopyobj(pack, record(pack), entry, stamp);
}

// ---- Barcode packs and the last child -----------------------------------------------------------

void setBarcodePackResult(OBJ** pack, OBJ** okChild) {
    SymbolObjUni** rec = record(pack);
    if (!rec || !okChild || ((**okChild).flags & kObjFlagHidden)) return;
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        OBJ** child = instance(rec, i);
        if (!child || child == okChild) continue;
        (**child).flags = ((**child).flags | kObjFlagNG) & ~kObjFlagBarcodeNg;
        (**child).ngCode = 1;
        (**child).inspected = 1;
    }
    (**pack).flags &= ~kObjFlagNG;
    (**pack).ngCode = 0;
}

bool isLastCheckObjectInPack(OBJ** pack, OBJ** child) {
    SymbolObjUni** rec = record(pack);
    if (!rec || !child) return false;
    long left = count(rec);
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        OBJ** other = instance(rec, i);
        if (!other || other == child) continue;
        UInt32 f = (**other).flags;
        if (f & kObjFlagHidden)
            --left;
        else if ((**other).inspected && !(f & (kObjFlagHidden | kObjFlagBarcodeNg)))
            --left;
    }
    return left < 2;
}

void GetSymbolObjChildrenOffset(OBJ** pack, SymbolObjUni** rec, OBJ** child, int* dh, int* dv) {
    if (dh) *dh = 0;
    if (dv) *dv = 0;
    if (!pack || !rec || !child || !dh || !dv) return;
    ByteOffset pk = packShift(pack, child);
    int h = pk.h, v = pk.v;
    OBJ** parent = packEntries(rec) > 0 ? instance(rec, 0) : nullptr;
    if (followParents(rec) && parent && parent != child && !isNG(parent)) {
        ByteOffset s = parentShift(parent, child);
        h += s.h;
        v += s.v;
    }
    if ((**pack).rollAngle != 0) {
        int ah = 0, av = 0;
        getChildrenOffset(pack, child, &ah, &av);
        h += ah;
        v += av;
    }
    *dh = h;
    *dv = v;
}

// ---- The dispatcher -----------------------------------------------------------------------------

namespace {

// Makes the instance of one entry (step "every missing instance is made").
OBJ** makeInstance(OBJ** pack, SymbolObjUni** rec, long i) {
    OBJ** stamp = findPackStamp(stampName(rec, i));
    if (!stamp) return nullptr;
    OBJ** child = prepareCopyobj(pack, rec, i, stamp);
    if (!child) return nullptr;
    (**child).inspected = 0;
    Point placed = placedCenter(rec, i);
    if (placed.h == 0 || placed.v == 0) {
        const Rect& r = (**child).rect;
        setPlacedCenter(rec, i, Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)});
    }
    if (byteAt(child, kObjStereo)) setByteAt(pack, kObjStereo, 1);
    return child;
}

void makeMissingInstances(OBJ** pack, SymbolObjUni** rec) {
    setRotationFlag(rec, (**pack).rollFlag);
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (!instance(rec, i)) makeInstance(pack, rec, i);
}

// The state of a child that its check may change and that the pack restores afterwards.
struct SavedChild {
    Rect rect;
    SInt8 seek;
    SInt16 percent;
    SInt32 config5;
    SInt32 pref1538;
    SInt16 angle;
};

SavedChild saveChild(OBJ** child) {
    return SavedChild{(**child).rect,
                      (**child).searchMargin,
                      (**child).kindWord44,
                      myConfig[5],
                      q7n::prefs::read<SInt32>(kPrefReviewOptions),
                      (**child).rollAngle};
}

// Judges child j (operation 2); returns the check result and whether the walk ends.
struct JudgeStep {
    long result;
    bool endWalk;
    bool endCall; // SymObject returns 0 at once
};

// A hidden child is not judged: it counts as finished and good (the parent of a follow-parents
// pack only when every child is hidden). A child of another gain set waits for its own gain pass.
// True when the child is passed over.
bool passedOver(SymbolObjUni** rec, long j, OBJ** child, short G, bool follow, long hiddenCount) {
    const bool hidden = ((**child).flags & kObjFlagHidden) != 0;
    if ((follow && j == 0) ? hiddenCount == count(rec) : hidden) {
        (**child).inspected = 1;
        (**child).ngCode = 0;
        return true;
    }
    return (**child).gainSet != G;
}

// How far a child was moved for its check.
struct Move {
    long h = 0;
    long v = 0;
};

// Moves child j to its place for the check: the pack offset once, under follow parents the
// parent's found offset (a child of an NG parent is judged more leniently instead), and the
// pack angle's shift; a turned pack turns an upright child with it.
Move placeChild(OBJ** pack, SymbolObjUni** rec, long j, OBJ** child, bool follow) {
    ByteOffset pk = packShift(pack, child);
    Move m;
    bool packApplied = false;
    if (follow) {
        ByteOffset shift{};
        OBJ** parent = instance(rec, 0);
        if (j == 0) {
            q7n::prefs::write<SInt32>(kPrefReviewOptions, 1);
        } else if (parent) {
            if (isNG(parent)) {
                // Without the parent's place the child is judged more leniently.
                long own = (**child).kindWord44;
                long p =
                    (own > 0 && ((**child).flags & kObjFlagOwnPercent)) ? own + 5 : long(myConfig[0]) + 5;
                (**child).kindWord44 = SInt16(std::clamp<long>(p, 0, 100));
            } else {
                shift = parentShift(parent, child);
            }
        }
        m.h = pk.h + shift.h;
        m.v = pk.v + shift.v;
        q7n::model::OffsetObj(child, m.h, m.v);
        packApplied = true;
        SInt16 kind = (**child).kind;
        if ((**child).searchMargin >= 3 && kind != kKindDONUT && kind != kKindSBRG)
            (**child).searchMargin = 2;
        myConfig[5] = 0;
    }
    if ((**pack).rollAngle != 0) {
        int ah = 0, av = 0;
        getChildrenOffset(pack, child, &ah, &av);
        long mh = ah + (packApplied ? 0 : pk.h), mv = av + (packApplied ? 0 : pk.v);
        q7n::model::OffsetObj(child, mh, mv);
        m.h += mh;
        m.v += mv;
        if ((**child).rollRectFlag == 0 && (**child).kind != kKindLBADM)
            (**child).rollAngle = (**pack).rollAngle;
    } else if (!follow) {
        q7n::model::OffsetObj(child, pk.h, pk.v);
        m.h += pk.h;
        m.v += pk.v;
    }
    return m;
}

// The inspection run's check of the placed child, marked as part of a pack (a barcode pack's child
// knows its pack for the check).
long checkPlacedChild(OBJ** pack, OBJ** child, bool barcode, const SavedChild& saved) {
    setByteAt(child, kObjKindByte219, UInt8(byteAt(child, kObjKindByte219) | kPackCheckBit));
    if (barcode) (**child).refCon = SInt32(q7n::obj::toId(pack));
    long result = q7n::hooks::Hooks<q7n::model::PackHooks>::get().checkObjOne(child);
    (**child).refCon = 0;
    setByteAt(child, kObjKindByte219, UInt8(byteAt(child, kObjKindByte219) & ~kPackCheckBit));
    (**child).rollAngle = ((**child).rollRectFlag != 0 || (**child).kind == kKindLBADM) ? saved.angle : 0;
    return result;
}

void putChildBack(OBJ** child, Move m, const SavedChild& saved) {
    q7n::model::OffsetObj(child, -m.h, -m.v);
    (**child).rect = saved.rect;
    (**child).searchMargin = saved.seek;
    (**child).kindWord44 = saved.percent;
    myConfig[5] = saved.config5;
    q7n::prefs::write<SInt32>(kPrefReviewOptions, saved.pref1538);
}

// The pack's found offset: the first child's (a hidden parent of a follow-parents pack is good);
// without follow parents each further child's averaged in, in the zoom scale.
void takeFoundOffset(OBJ** pack, SymbolObjUni** rec, long j, OBJ** child, bool follow, bool hidden) {
    if (j == 0) {
        UInt16 found = word(child, kObjFoundOffset);
        if (isZoomed(pack) && !isZoomed(child)) found = doubledBytes(found);
        setWord(pack, kObjFoundOffset, found);
        setFirstNgDetail(rec, 0);
        if (follow && hidden) {
            (**child).flags &= ~kObjFlagNG;
            (**child).ngCode = 0;
        }
    } else if (!follow) {
        ByteOffset mine = foundOffsetOf(pack), theirs = foundOffsetOf(child);
        if (!isZoomed(child)) {
            theirs.h *= 2;
            theirs.v *= 2;
        }
        setFoundOffset(pack, {SInt8((mine.h + SInt8(theirs.h)) / 2), SInt8((mine.v + SInt8(theirs.v)) / 2)});
    }
}

// The child's verdict folded into the pack's: an NG child makes the pack NG with its code (the
// first NG child's use kind is the pack's); in a barcode pack a good child ends the walk.
JudgeStep foldVerdict(OBJ** pack, SymbolObjUni** rec, OBJ** child, long result, bool barcode) {
    if (result == 0) return {0, true, true};
    if (isNG(child)) {
        (**pack).flags |= kObjFlagNG;
        if ((**child).ngCode != 0) (**pack).ngCode = (**child).ngCode;
        if (firstNgDetail(rec) == 0) {
            (**pack).useKind = (**child).useKind;
            setFirstNgDetail(rec, (**child).useKind);
        }
    } else if (barcode) {
        setBarcodePackResult(pack, child);
        return {result, true, false};
    }
    return {result, false, false};
}

JudgeStep judgeChild(OBJ** pack, SymbolObjUni** rec, long j, OBJ** child, short G, bool follow, bool barcode,
                     long hiddenCount) {
    const bool hidden = ((**child).flags & kObjFlagHidden) != 0;
    if (passedOver(rec, j, child, G, follow, hiddenCount)) return {1, false, false};
    const SavedChild saved = saveChild(child);
    const Move moved = placeChild(pack, rec, j, child, follow);
    const long result = checkPlacedChild(pack, child, barcode, saved);
    putChildBack(child, moved, saved);
    if (q7n::hooks::Hooks<q7n::model::PackHooks>::get().analysisMode() != 0 && Button())
        return {result, true, false};
    takeFoundOffset(pack, rec, j, child, follow, hidden);
    return foldVerdict(pack, rec, child, result, barcode);
}

// The world the NG display of a pack is drawn into, made on the first NG child.
class NgPictureWorld {
public:
    explicit NgPictureWorld(Rect bounds) : bounds_(bounds) {}
    ~NgPictureWorld() { drop(); }
    NgPictureWorld(const NgPictureWorld&) = delete;
    NgPictureWorld& operator=(const NgPictureWorld&) = delete;

    GWorldPtr world() const { return world_; }
    const Rect& bounds() const { return bounds_; }

    void draw(Handle jpeg, Rect at) {
        if (!world_ && !open()) return;
        q7n::qd::SavedGWorld scope(world_);
        DrawJpegPicture(reinterpret_cast<PicHandle>(jpeg), &at);
    }
    void drop() {
        if (world_) MyDisposeGWorld(world_);
        world_ = nullptr;
    }

private:
    bool open() {
        if (MyNewGWorld(&world_, 32, &bounds_) != noErr || !world_) {
            world_ = nullptr;
            return false;
        }
        q7n::qd::SavedGWorld scope(world_);
        EraseRect(&bounds_);
        q7n::model::plainDrawGroupBox(bounds_);
        return true;
    }

    Rect bounds_;
    GWorldPtr world_ = nullptr;
};

// ---- The operations on one child ----------------------------------------------------------------

// What an operation works with while SymObject walks the children, and the result it builds.
struct Walk {
    OBJ** pack;
    SymbolObjUni** rec;
    void* param;
    short gain;       // the current gain set, for the operations that ask for it; else 0
    bool follow;      // the children follow their parent
    bool barcode;     // a barcode pack: the first good child decides
    long hiddenCount; // hidden children (judgement only)
    NgPictureWorld* ngWorld;
    long result = 0;

    // The 32-bit value param points to, 0 without one.
    SInt32 value() const {
        SInt32 v = 0;
        if (param) std::memcpy(&v, param, 4);
        return v;
    }
};

// How the walk goes on after a child.
enum class Next { nextChild, endWalk, returnZero };
using ChildStep = Next (*)(Walk&, long j, OBJ** child);

Next makeStep(Walk& w, long, OBJ**) {
    w.result = 1;
    return Next::nextChild;
}

Next judgeStep(Walk& w, long j, OBJ** child) {
    const JudgeStep s = judgeChild(w.pack, w.rec, j, child, w.gain, w.follow, w.barcode, w.hiddenCount);
    if (s.endCall) return Next::returnZero;
    w.result = s.result;
    return s.endWalk ? Next::endWalk : Next::nextChild;
}

// An NG child's picture is drawn into the pack's NG display and its code and found place go to
// the pack; in a barcode pack the first good finished child decides the pack.
Next ngPictureStep(Walk& w, long, OBJ** child) {
    OBJ** pack = w.pack;
    if (isNG(child)) {
        if (Handle pic = q7n::obj::errPic(child)) {
            Rect at = (**child).rect;
            if (!isZoomed(child)) q7n::labelling::labellingHooks().unZoomToZoomRect(&at);
            w.ngWorld->draw(pic, at);
        }
        (**pack).flags |= kObjFlagNG;
        if (SInt16 code = (**child).ngCode; code != 0) {
            (**pack).ngCode = code;
            if (code >= 57 && code <= 59) setWord(pack, kObjNgSubCode, word(child, kObjNgSubCode));
        }
        if (UInt16 found = word(child, kObjFoundOffset); found != 0)
            setWord(pack, kObjFoundOffset, isZoomed(child) ? found : doubledBytes(found));
    } else if (w.barcode && (**child).inspected) {
        setBarcodePackResult(pack, child);
        w.ngWorld->drop();
        return Next::endWalk;
    }
    return Next::nextChild;
}

Next gainPassStep(Walk& w, long, OBJ** child) {
    if ((**child).gainSet == w.gain && isNG(child)) {
        (**child).flags &= ~kObjFlagNG;
        (**child).inspected = UInt8(w.value());
    }
    w.result = 1;
    return Next::nextChild;
}

Next gainPendingStep(Walk& w, long, OBJ** child) {
    if (const SInt16 g = (**child).gainSet; g == w.value()) w.result = g;
    return Next::nextChild;
}

Next filletFirstStep(Walk& w, long, OBJ** child) {
    if ((**child).gainSet == 0 && !(**child).inspected && ((**child).flags & kObjFlagFillet))
        w.result = long(q7n::obj::toId(child));
    return Next::nextChild;
}

Next filletInRectStep(Walk& w, long, OBJ** child) {
    Rect given{};
    if (w.param) std::memcpy(&given, w.param, sizeof given);
    Rect meet{};
    if (((**child).flags & kObjFlagFillet) && SectRect(&(**child).rect, &given, &meet))
        w.result = long(q7n::obj::toId(child));
    return Next::nextChild;
}

Next countBit9Step(Walk& w, long, OBJ** child) {
    w.result += ((**child).flags & kObjFlagFillet) ? 1 : 0;
    return Next::nextChild;
}

Next countGainStep(Walk& w, long, OBJ** child) {
    w.result += (**child).gainSet == w.value() ? 1 : 0;
    return Next::nextChild;
}

Next worldOfGainStep(Walk& w, long, OBJ** child) {
    if ((**child).gainSet == w.value()) w.result = (**child).worldNo;
    return Next::nextChild;
}

Next stamp180Step(Walk& w, long j, OBJ** child) {
    auto* stamp = static_cast<OBJ**>(w.param);
    if (stamp && stampName(w.rec, j) == stampNameText(stamp) &&
        (((**stamp).flags ^ (**child).flags) & kObjFlag180)) {
        eraseInstance(w.rec, j);
        setPlacedCenter(w.rec, j, Point{0, 0});
        ++w.result;
    }
    return Next::nextChild;
}

Next dropNamedStep(Walk& w, long j, OBJ**) {
    const char* name = static_cast<const char*>(w.param);
    if (name && stampName(w.rec, j) == name) {
        eraseInstance(w.rec, j);
        ++w.result;
    }
    return Next::nextChild;
}

Next countWorldsStep(Walk& w, long, OBJ** child) {
    w.result += (**child).worldNo != 0 ? 1 : 0;
    return Next::nextChild;
}

Next countGainWorldsStep(Walk& w, long, OBJ** child) {
    w.result += ((**child).gainSet == w.gain && (**child).worldNo != 0) ? 1 : 0;
    return Next::nextChild;
}

Next scoreSumStep(Walk& w, long, OBJ** child) {
    w.result += (**child).score;
    if (w.param) *static_cast<long*>(w.param) += (**w.pack).picNum;
    return Next::nextChild;
}

Next resetStep(Walk& w, long, OBJ** child) {
    (**child).flags &= ~(kObjFlagNG | kObjFlagBit28);
    (**child).inspected = UInt8(w.value());
    w.result = 1;
    return Next::nextChild;
}

Next gainClearStep(Walk& w, long, OBJ** child) {
    if ((**child).gainSet == w.gain && isNG(child)) {
        (**child).flags &= ~kObjFlagNG;
        (**child).inspected = 0;
    }
    return Next::nextChild;
}

// The step of each operation on one child. kSymCount never walks the children; an operation
// without a step only walks them (the pack-in-pack check still applies).
constexpr std::pair<long, ChildStep> kChildSteps[] = {
    {kSymMake, makeStep},
    {kSymJudge, judgeStep},
    {kSymNgPicture, ngPictureStep},
    {kSymGainPass, gainPassStep},
    {kSymGainPending, gainPendingStep},
    {kSymFilletFirst, filletFirstStep},
    {kSymFilletInRect, filletInRectStep},
    {kSymCountBit9, countBit9Step},
    {kSymCountGain, countGainStep},
    {kSymWorldOfGain, worldOfGainStep},
    {kSymStamp180, stamp180Step},
    {kSymDropNamed, dropNamedStep},
    {kSymCountWorlds, countWorldsStep},
    {kSymCountGainWorlds, countGainWorldsStep},
    {kSymScoreSum, scoreSumStep},
    {kSymReset, resetStep},
    {kSymGainClear, gainClearStep},
};

ChildStep childStepOf(long op) {
    for (const auto& [which, step] : kChildSteps)
        if (which == op) return step;
    return nullptr;
}

// ---- Before and after the walk ------------------------------------------------------------------

// Building the NG display starts from a good pack, except for the codes the pack keeps whatever
// its children say.
void clearPackNgForPicture(OBJ** pack) {
    const SInt16 code = (**pack).ngCode;
    if (code != 109 && code != 127 && code != 128 && code != 22 && code != 26) {
        (**pack).flags &= ~kObjFlagNG;
        (**pack).ngCode = 0;
        disposeErrPic(pack);
    }
}

bool isBarcodePack(OBJ** pack) {
    SInt16 w;
    std::memcpy(&w, reinterpret_cast<const char*>(*pack) + kObjBarcodePack, 2);
    return w != 0;
}

// Before a judgement: a pack moved since its instances were made gets them anew at its new place
// (a stereo child hands its stereo settings on to the new instance); the pack counts its stereo
// children.
void refreshInstancesForJudge(OBJ** pack, SymbolObjUni** rec) {
    auto& hooks = q7n::hooks::Hooks<q7n::model::PackHooks>::get();
    Rect now = (**pack).rect;
    Rect was = packRect(rec);
    bool moved = std::memcmp(&now, &was, sizeof(Rect)) != 0;
    if (moved) {
        setPackRect(rec, now);
        DoublePoint c = centreOf(now);
        setCenter(rec, float(c.h), float(c.v));
    }
    if (followParents(rec)) SymObjectSortBigArea(pack, rec);
    if (moved) {
        for (long i = 0, n = packEntries(rec); i < n; ++i) {
            OBJ** old = instance(rec, i);
            if (!old) continue;
            bool stereo = byteAt(old, kObjStereo) != 0;
            eraseInstance(rec, i);
            setRotationFlag(rec, (**pack).rollFlag);
            OBJ** fresh = makeInstance(pack, rec, i);
            if (stereo) hooks.stereoReplaceSymbolObject(old, fresh);
        }
    }
    UInt8 stereo = 0;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (OBJ** c = instance(rec, i); c && byteAt(c, kObjStereo)) ++stereo;
    setByteAt(pack, kObjStereo, stereo);
}

bool usesGainSet(long op) {
    return op == kSymJudge || op == kSymGainPass || op == kSymCountGainWorlds || op == kSymGainClear ||
           op == kSymFilletFirst;
}

long hiddenChildren(SymbolObjUni** rec) {
    long hidden = 0;
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (OBJ** c = instance(rec, i); c && ((**c).flags & kObjFlagHidden)) ++hidden;
    return hidden;
}

// A pack inside a pack is refused: the entry is reported, its name blanked and its instance
// dropped. True when the child was one.
bool refusePackInPack(SymbolObjUni** rec, long j, OBJ** child) {
    if ((**child).kind != kKindPACK) return false;
    char text[512];
    std::string name(stampName(rec, j));
    std::snprintf(text, sizeof text, "Error message : There is StampPack in StampPack. [%s]", name.c_str());
    q7n::model::plainErrorX(text);
    setStampName(rec, j, std::string(32, ' '));
    eraseInstance(rec, j);
    return true;
}

// After the NG display is drawn: it becomes the pack's NG picture; a pack without NG children
// takes the verdict of its length measurement.
void finishNgPicture(OBJ** pack, NgPictureWorld& ngWorld) {
    auto& hooks = q7n::hooks::Hooks<q7n::model::PackHooks>::get();
    if (ngWorld.world()) {
        disposeErrPic(pack);
        if (PicHandle pic = MakeErrPic(ngWorld.world(), ngWorld.bounds())) addErrPic(pack, pic);
        ngWorld.drop();
    }
    if (!isNG(pack)) {
        unsigned char ok = 1;
        int code = 0;
        if (hooks.lengthMeasureResult(pack, &ok, &code)) {
            (**pack).ngCode = SInt16(code);
            if (!ok) (**pack).flags |= kObjFlagNG;
        }
    }
}

// After the instances are made: with every entry made, the pack's rectangle is the union of its
// children's (in the zoom scale) grown by 4.
void refitPackRect(OBJ** pack, SymbolObjUni** rec, long n) {
    bool all = n > 0;
    Rect u{};
    bool first = true;
    for (long i = 0; i < n && all; ++i) {
        OBJ** child = instance(rec, i);
        if (!child) {
            all = false;
            break;
        }
        Rect cr = (**child).rect;
        if (!isZoomed(child)) q7n::labelling::labellingHooks().unZoomToZoomRect(&cr);
        if (first)
            u = cr;
        else
            UnionRect(&u, &cr, &u);
        first = false;
    }
    if (all) {
        InsetRect(&u, -4, -4);
        if (std::memcmp(&u, &(**pack).rect, sizeof(Rect)) != 0) (**pack).rect = u;
    }
}

} // namespace

long SymObject(OBJ** pack, long op, void* param) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return 0;
    KeepCellPictures keep;

    if ((**pack).flags204 & kObjFlags204PackEdit) {
        doError(128, 69);
        return op == kSymMake ? -1 : 0;
    }
    if (op == kSymNgPicture) clearPackNgForPicture(pack);
    const bool barcode = (op == kSymJudge || op == kSymNgPicture) && isBarcodePack(pack);
    if (op == kSymCount) return packEntries(rec);
    if (op == kSymJudge) refreshInstancesForJudge(pack, rec);
    makeMissingInstances(pack, rec);

    const short gain =
        usesGainSet(op) ? q7n::hooks::Hooks<q7n::model::PackHooks>::get().userTempGainNumber() : short(0);
    const bool follow = followParents(rec);
    const long hiddenCount = op == kSymJudge ? hiddenChildren(rec) : 0;
    std::optional<NgPictureWorld> ngWorld;
    if (op == kSymNgPicture) ngWorld.emplace(packRect(rec));

    Walk walk{pack, rec, param, gain, follow, barcode, hiddenCount, ngWorld ? &*ngWorld : nullptr};
    const ChildStep step = childStepOf(op);
    const long n = packEntries(rec);
    for (long j = 0; j < n; ++j) {
        OBJ** child = instance(rec, j);
        if (!child) continue;
        if (refusePackInPack(rec, j, child)) return walk.result;
        const Next next = step ? step(walk, j, child) : Next::nextChild;
        if (next == Next::returnZero) return 0;
        if (next == Next::endWalk) break;
    }

    if (op == kSymNgPicture) finishNgPicture(pack, *ngWorld);
    if (op == kSymMake) refitPackRect(pack, rec, n);
    return walk.result;
}

long AllSymObject(long op, void* param) {
    long result = 0, sum = 0;
    for (long side : {kSideA, kSideB}) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            result = SymObject(o, op, param);
            if (result == -1) return -1;
            sum += result;
        }
    }
    return op == kSymDropNamed ? sum : result;
}
