// Pack judgement: the SymObject dispatcher, child instances, the barcode-pack rule and the
// last-child test.
#include "model/stamps/pack_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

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
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/input_state.h"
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

OBJ** PrepareCopyobj(OBJ** pack, long entry, OBJ** stamp) {
    SymbolObjUni** rec = record(pack);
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
    OBJ** copy = newDefaultObj(kObjBaseSize);
    if (!copy) return nullptr;
    SInt16 n = (**stamp).picNum;
    SInt16 pictures = SInt16(n < 0 ? -n : n);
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
        q7n::model::groupHooks().offsetObj(copy, long(p.h - cc.h), long(p.v - cc.v));
    else
        q7n::model::groupHooks().offsetObj(copy, long(r.left) - (**copy).rect.left,
                                           long(r.top) - (**copy).rect.top);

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
    OBJ** child = PrepareCopyobj(pack, i, stamp);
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

// Judges child j (operation 2); returns the check result and whether the walk ends.
struct JudgeStep {
    long result;
    bool endWalk;
    bool endCall; // SymObject returns 0 at once
};

JudgeStep judgeChild(OBJ** pack, SymbolObjUni** rec, long j, OBJ** child, short G, bool follow, bool barcode,
                     long hiddenCount) {
    auto& hooks = q7n::hooks::Hooks<q7n::model::PackHooks>::get();
    bool hidden = ((**child).flags & kObjFlagHidden) != 0;
    if (follow && j == 0) {
        if (hiddenCount == count(rec)) {
            (**child).inspected = 1;
            (**child).ngCode = 0;
            return {1, false, false};
        }
    } else if (hidden) {
        (**child).inspected = 1;
        (**child).ngCode = 0;
        return {1, false, false};
    }
    // A child of another gain set waits for its own gain pass.
    if ((**child).gainSet != G) return {1, false, false};

    SavedChild saved{(**child).rect,
                     (**child).searchMargin,
                     (**child).kindWord44,
                     myConfig[5],
                     q7n::prefs::read<SInt32>(kPrefReviewOptions),
                     (**child).rollAngle};
    ByteOffset pk = packShift(pack, child);
    long dh = 0, dv = 0;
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
        dh = pk.h + shift.h;
        dv = pk.v + shift.v;
        q7n::model::groupHooks().offsetObj(child, dh, dv);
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
        q7n::model::groupHooks().offsetObj(child, mh, mv);
        dh += mh;
        dv += mv;
        if ((**child).rollRectFlag == 0 && (**child).kind != kKindLBADM)
            (**child).rollAngle = (**pack).rollAngle;
    } else if (!follow) {
        q7n::model::groupHooks().offsetObj(child, pk.h, pk.v);
        dh += pk.h;
        dv += pk.v;
    }

    setByteAt(child, kObjKindByte219, UInt8(byteAt(child, kObjKindByte219) | kPackCheckBit));
    if (barcode) (**child).refCon = SInt32(q7n::obj::toId(pack));
    long result = hooks.checkObjOne(child);
    (**child).refCon = 0;
    setByteAt(child, kObjKindByte219, UInt8(byteAt(child, kObjKindByte219) & ~kPackCheckBit));
    (**child).rollAngle = ((**child).rollRectFlag != 0 || (**child).kind == kKindLBADM) ? saved.angle : 0;

    q7n::model::groupHooks().offsetObj(child, -dh, -dv);
    (**child).rect = saved.rect;
    (**child).searchMargin = saved.seek;
    (**child).kindWord44 = saved.percent;
    myConfig[5] = saved.config5;
    q7n::prefs::write<SInt32>(kPrefReviewOptions, saved.pref1538);

    if (hooks.analysisMode() != 0 && Button()) return {result, true, false};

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
        Scope scope(world_);
        DrawJpegPicture(reinterpret_cast<PicHandle>(jpeg), &at);
    }
    void drop() {
        if (world_) MyDisposeGWorld(world_);
        world_ = nullptr;
    }

private:
    struct Scope {
        explicit Scope(GWorldPtr w) {
            GetGWorld(&port, &device);
            SetGWorld(w, nullptr);
        }
        ~Scope() { SetGWorld(port, device); }
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
    };

    bool open() {
        if (MyNewGWorld(&world_, 32, &bounds_) != noErr || !world_) {
            world_ = nullptr;
            return false;
        }
        Scope scope(world_);
        EraseRect(&bounds_);
        q7n::model::plainDrawGroupBox(bounds_);
        return true;
    }

    Rect bounds_;
    GWorldPtr world_ = nullptr;
};

} // namespace

long SymObject(OBJ** pack, long op, void* param) {
    SymbolObjUni** rec = record(pack);
    if (!rec) return 0;
    KeepCellPictures keep;
    auto& hooks = q7n::hooks::Hooks<q7n::model::PackHooks>::get();

    if ((**pack).flags204 & kObjFlags204PackEdit) {
        doError(128, 69);
        return op == kSymMake ? -1 : 0;
    }
    bool barcode = false;
    if (op == kSymNgPicture) {
        SInt16 code = (**pack).ngCode;
        if (code != 109 && code != 127 && code != 128 && code != 22 && code != 26) {
            (**pack).flags &= ~kObjFlagNG;
            (**pack).ngCode = 0;
            disposeErrPic(pack);
        }
    }
    if (op == kSymJudge || op == kSymNgPicture) {
        SInt16 w;
        std::memcpy(&w, reinterpret_cast<const char*>(*pack) + kObjBarcodePack, 2);
        barcode = w != 0;
    }
    if (op == kSymCount) return packEntries(rec);

    if (op == kSymJudge) {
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
    makeMissingInstances(pack, rec);

    auto value = [param]() -> SInt32 {
        SInt32 v = 0;
        if (param) std::memcpy(&v, param, 4);
        return v;
    };
    short G = (op == kSymJudge || op == kSymGainPass || op == kSymCountGainWorlds || op == kSymGainClear ||
               op == kSymFilletFirst)
                  ? hooks.userTempGainNumber()
                  : short(0);
    bool follow = followParents(rec);
    long hiddenCount = 0;
    if (op == kSymJudge)
        for (long i = 0, n = packEntries(rec); i < n; ++i)
            if (OBJ** c = instance(rec, i); c && ((**c).flags & kObjFlagHidden)) ++hiddenCount;
    std::optional<NgPictureWorld> ngWorld;
    if (op == kSymNgPicture) ngWorld.emplace(packRect(rec));

    long r = 0;
    long n = packEntries(rec);
    for (long j = 0; j < n; ++j) {
        OBJ** child = instance(rec, j);
        if (!child) continue;
        if ((**child).kind == kKindPACK) {
            char text[512];
            std::string name(stampName(rec, j));
            std::snprintf(text, sizeof text, "Error message : There is StampPack in StampPack. [%s]",
                          name.c_str());
            q7n::model::plainErrorX(text);
            setStampName(rec, j, std::string(32, ' '));
            eraseInstance(rec, j);
            return r;
        }
        SInt16 g = (**child).gainSet;
        switch (op) {
        case kSymMake:
            r = 1;
            break;
        case kSymJudge: {
            JudgeStep s = judgeChild(pack, rec, j, child, G, follow, barcode, hiddenCount);
            if (s.endCall) return 0;
            r = s.result;
            if (s.endWalk) j = n;
            break;
        }
        case kSymNgPicture: {
            if (isNG(child)) {
                if (Handle pic = q7n::obj::errPic(child)) {
                    Rect at = (**child).rect;
                    if (!isZoomed(child)) q7n::labelling::labellingHooks().unZoomToZoomRect(&at);
                    ngWorld->draw(pic, at);
                }
                (**pack).flags |= kObjFlagNG;
                if (SInt16 code = (**child).ngCode; code != 0) {
                    (**pack).ngCode = code;
                    if (code >= 57 && code <= 59) setWord(pack, kObjNgSubCode, word(child, kObjNgSubCode));
                }
                if (UInt16 found = word(child, kObjFoundOffset); found != 0)
                    setWord(pack, kObjFoundOffset, isZoomed(child) ? found : doubledBytes(found));
            } else if (barcode && (**child).inspected) {
                setBarcodePackResult(pack, child);
                ngWorld->drop();
                j = n;
            }
            break;
        }
        case kSymGainPass:
            if (g == G && isNG(child)) {
                (**child).flags &= ~kObjFlagNG;
                (**child).inspected = UInt8(value());
            }
            r = 1;
            break;
        case kSymGainPending:
            if (g == value()) r = g;
            break;
        case kSymFilletFirst:
            if (g == 0 && !(**child).inspected && ((**child).flags & kObjFlagFillet))
                r = long(q7n::obj::toId(child));
            break;
        case kSymFilletInRect: {
            Rect given{};
            if (param) std::memcpy(&given, param, sizeof given);
            Rect meet{};
            if (((**child).flags & kObjFlagFillet) && SectRect(&(**child).rect, &given, &meet))
                r = long(q7n::obj::toId(child));
            break;
        }
        case kSymCountBit9:
            r += ((**child).flags & kObjFlagFillet) ? 1 : 0;
            break;
        case kSymCountGain:
            r += g == value() ? 1 : 0;
            break;
        case kSymWorldOfGain:
            if (g == value()) r = (**child).worldNo;
            break;
        case kSymStamp180: {
            auto* stamp = static_cast<OBJ**>(param);
            if (stamp && stampName(rec, j) == stampNameText(stamp) &&
                (((**stamp).flags ^ (**child).flags) & kObjFlag180)) {
                eraseInstance(rec, j);
                setPlacedCenter(rec, j, Point{0, 0});
                ++r;
            }
            break;
        }
        case kSymDropNamed: {
            const char* name = static_cast<const char*>(param);
            if (name && stampName(rec, j) == name) {
                eraseInstance(rec, j);
                ++r;
            }
            break;
        }
        case kSymCountWorlds:
            r += (**child).worldNo != 0 ? 1 : 0;
            break;
        case kSymCountGainWorlds:
            r += (g == G && (**child).worldNo != 0) ? 1 : 0;
            break;
        case kSymScoreSum:
            r += (**child).score;
            if (param) *static_cast<long*>(param) += (**pack).picNum;
            break;
        case kSymReset:
            (**child).flags &= ~(kObjFlagNG | kObjFlagBit28);
            (**child).inspected = UInt8(value());
            r = 1;
            break;
        case kSymGainClear:
            if (g == G && isNG(child)) {
                (**child).flags &= ~kObjFlagNG;
                (**child).inspected = 0;
            }
            break;
        default:
            break;
        }
    }

    if (op == kSymNgPicture) {
        if (ngWorld->world()) {
            disposeErrPic(pack);
            if (Handle pic = hooks.makeErrPic(ngWorld->world(), ngWorld->bounds()))
                addErrPic(pack, reinterpret_cast<PicHandle>(pic));
            ngWorld->drop();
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

    if (op == kSymMake) {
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
    return r;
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
