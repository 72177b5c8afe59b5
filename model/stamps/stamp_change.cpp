// Carrying stamp changes to all users.
#include "model/stamps/stamp_change.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/pict_turns.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"

using namespace q7n::obj;
using q7n::hooks::Hooks;
using q7n::model::StampHooks;
using q7n::model::StampLifeHooks;

namespace {

// Spreads changes between a stamp and the objects that carry its stampNo, and keeps their rotation
// flags in step. doChangeShape is the longest path: it asks for the choices, rewrites the flags,
// copies the object into the stamp, lets FitOhToStamp hand the stamp on to the other users and may
// turn it with RollStamp. The other entries spread one thing each, such as the filter, the picture
// lock or a turn. In rollFlag the low two bits hold quarter turns, and RollStamp flips bit 0x8000
// with each odd turn. A stamp takes new content before its users, since they copy from it.
constexpr short kErrors = 128;
constexpr short kCautions = 129;
constexpr short kErrNotFitted = 31;
constexpr short kErrOnlyFilter = 35;
constexpr short kErrOtherStamp = 41;
constexpr short kMsgStampTakesPictures = 42;
constexpr short kErrOutlineChanged = 50;
constexpr short kErrNoObject = 52;
constexpr short kCautionSpreadFilter = 20;
constexpr short kCautionBreakGroupLinks = 63;

bool placementPoint(OBJ** o) {
    return ((**o).flags & kObjFlagPlacementPoint) != 0;
}
// A placement point can carry the same stamp number but is not a user, so changes spread through
// this test pass it by.
bool isUserOf(OBJ** o, SInt16 n) {
    return (**o).stampNo == n && !placementPoint(o);
}

// Covers sides A and B, not the stamp list itself. The walk reads next(o) after f has run, so f
// must not take o out of its list.
template <typename F> void forUsers(SInt16 n, bool skipHidden, F&& f) {
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if (isUserOf(o, n) && !(skipHidden && ((**o).flags & kObjFlagHidden))) f(o);
}

short changeWidth(const Rect& r) {
    return short(r.right - r.left);
}
short changeHeight(const Rect& r) {
    return short(r.bottom - r.top);
}

// The text of a numbered list item with its "%s" filled by a name.
std::string formatted(short list, short index, const std::string& name) {
    const std::string text = q7n::res::indString(list, index).value_or("");
    std::string out;
    // The name is inserted as plain text and not through printf, so a percent sign in it does no
    // harm. "Use %s?" with the name A1 gives "Use A1?"; a text without "%s" comes back whole.
    const std::size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + name + text.substr(at + 2);
}

// Turns a record about its centre with the picture lock set during the turn (so the turn keeps
// its pictures), then gives it back its flag word and rotation flag.
void turnKeepingFlags(OBJ** o, short angle) {
    // The whole flag word is saved, so the lock bit set for the turn disappears again unless it
    // was set before.
    const UInt32 flags = (**o).flags;
    const SInt16 roll = (**o).rollFlag;
    const Rect r = (**o).rect;
    (**o).flags |= kObjFlagStampPicLocked;
    // The centre is computed in doubles to keep half units: sides at 10 and 15 give 12.5.
    doRollObj(o, angle, (double(r.left) + r.right) / 2.0, (double(r.top) + r.bottom) / 2.0);
    (**o).flags = flags;
    (**o).rollFlag = roll;
}

} // namespace

// Returns 1 when an argument is null, the window is not confirmed or the caution is refused, 3 for
// choice 3, 0 for other choices except 2, and 2 once the change is made. The order matters: links
// and rotation flags are settled while the stamp still has its old content, then the object is
// copied in, spread, and at last turned.
short doChangeShape(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return 1;
    auto& life = Hooks<StampLifeHooks>::get();
    q7n::model::ChangeShapeAnswer answer;
    if (life.openChangeShape(obj, stamp, &answer) != 1) return 1;
    if (answer.choice == 3) {
        clearUndo(nullptr);
        return 3;
    }
    if (answer.choice != 2) return 0;
    const SInt16 n = (**obj).stampNo;

    // Turning the stamp would no longer suit grouped stamps derived from it, so their links are
    // cut first. The search ends at the first such stamp, and a refused caution returns before a
    // record has been changed.
    if (answer.turnStamp && (**obj).rollFlag != 0 && n != 0) {
        bool derived = false;
        for (OBJ** t = getHeadObjSide(kSideStamp); t && !derived; t = next(t))
            derived = (**t).groupNo != 0 && (**t).srcStampNo == n;
        if (derived) {
            if (doCaution(kCautions, kCautionBreakGroupLinks) != 1) return 1;
            // With srcStampNo at 0, FitOhToStamp no longer takes these records as linked to the
            // stamp.
            for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
                for (OBJ** o = getHeadObjSide(side); o; o = next(o))
                    if ((**o).groupNo != 0 && (**o).srcStampNo == n) (**o).srcStampNo = 0;
        }
    }
    if (answer.groupEdit) {
        doGroupEdit(obj);
        doGroupEdit(obj);
        return 2;
    }

    // Kept now because the stamp's own flag may be set to 0 below, while ReNewSymbolObjStamp at
    // the end still needs the earlier value.
    const UInt16 s = UInt16((**stamp).rollFlag);
    // True for flags whose 0x8000 bit does not match their quarter turns. Starting from 0,
    // RollStamp gives 0x8001, 2 and 0x8003 for one, two and three quarters; the values listed here
    // are the other four.
    const auto exchanged = [](UInt16 f) { return f == 1 || f == 3 || f == 0x8000 || f == 0x8002; };
    if (!placementPoint(obj)) {
        if (s == 0 || (**stamp).groupNo != 0) {
            int h = 0;
            const Rect sr = (**stamp).rect;
            // The sizes decide between two readings: h is 1 when width or height equals the same
            // side of the stamp, and 2 when neither does. The last exchanged record on side A sets
            // h for all users, and h stays 0, with no flag rewritten, when there is none.
            for (OBJ** o = getHeadObjSide(kSideA); o; o = next(o)) {
                if ((**o).stampNo != n || !exchanged(UInt16((**o).rollFlag))) continue;
                const Rect r = (**o).rect;
                h = (changeWidth(r) == changeWidth(sr) || changeHeight(r) == changeHeight(sr)) ? 1 : 2;
            }
            if (h != 0) {
                // The new flag depends on h: a user with 1 gets 0 when h is 1 and 0x8001 when h is
                // 2. Flags that are not exchanged keep their value through to = m.
                forUsers(n, false, [&](OBJ** o) {
                    const UInt16 m = UInt16((**o).rollFlag);
                    UInt16 to = m;
                    if (m == 1)
                        to = h == 1 ? 0 : 0x8001;
                    else if (m == 3)
                        to = h == 1 ? 2 : 0x8003;
                    else if (m == 0x8000)
                        to = h == 1 ? 0x8003 : 0;
                    else if (m == 0x8002)
                        to = h == 1 ? 0x8002 : 2;
                    (**o).rollFlag = SInt16(to);
                });
            }
        } else {
            // The stamp's turn is taken out of it and its users are expressed relative to it. d is
            // the stamp's number of quarters and k the number that leads back to 0, so d 1 gives k
            // 3 and d 0 gives k 0.
            const int d = s & 0x7FFF;
            const int k = (4 - d) % 4;
            (**stamp).rollFlag = 0;
            forUsers(n, false, [&](OBJ** o) {
                const UInt16 m = UInt16((**o).rollFlag);
                // For an exchanged stamp the distance in quarters counts, and an odd distance gets
                // bit 0x8000: a stamp flag of 1 turns a user's 2 into 0x8001 and a user's 3 into
                // 2.
                if (exchanged(s)) {
                    const int diff = std::abs(int(m & 0x7FFF) - d);
                    (**o).rollFlag = SInt16(diff | ((diff == 1 || diff == 3) ? 0x8000 : 0));
                } else {
                    // With a stamp flag of 0x8001, a user's 2 becomes (2 + 3) % 4 = 1 and gains
                    // bit 0x8000, giving 0x8001. A user's 0x8001 becomes 0, as it stood just like
                    // the stamp.
                    int q = m & 0x7FFF;
                    if (k != 0) q = (q + k) % 4;
                    const int w = ((s & 0x8000) && !(m & 0x8000)) ? 0x8000 : 0;
                    (**o).rollFlag = SInt16(q | w);
                }
            });
        }
    }

    // Read after the rewriting above, because obj can itself be one of those users, and used below
    // for the turn of the stamp.
    const SInt16 flag = (**obj).rollFlag;
    clearUndo(nullptr);
    unsigned char takeOutline = answer.takeOutline;
    // A change of kind forces the outline to be taken over, even when the answer did not ask for
    // it.
    if ((**obj).kind != (**stamp).kind) {
        (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeKind);
        takeOutline = 1;
    }
    // The stamp has to hold the object's content before FitOhToStamp copies the stamp to the other
    // users.
    copyObjToShape(obj, stamp);
    const short notFitted = FitOhToStamp(obj, stamp, takeOutline, answer.animate, answer.dropPictures);
    // The turn comes after the fitting, since RollStamp also advances the users' flags to match
    // the turned stamp.
    if (answer.turnStamp) {
        RollStamp(stamp, rollFlag2AngleNeg(flag));
        Hooks<StampHooks>::get().refreshBorrowedPictures(stamp);
    }
    const Rect orr = (**obj).rect;
    const UInt16 margins = (**obj).searchMargins;
    // The margins are two bytes that change places when a record lies across. For an object of 40
    // by 20 with margins 0x0A14, a user of 40 by 20 gets 0x0A14 and one of 20 by 40 gets 0x140A.
    // Other sizes are left alone, and a square object is skipped because its size cannot show a
    // turn.
    if (margins != 0 && (**obj).rollRectFlag == 0 && changeWidth(orr) != changeHeight(orr)) {
        const UInt16 swapped = UInt16((margins >> 8) | (margins << 8));
        for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
            for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
                if ((**o).stampNo != n || (**o).searchMargins == 0) continue;
                const Rect r = (**o).rect;
                if (changeWidth(r) == changeWidth(orr) && changeHeight(r) == changeHeight(orr))
                    (**o).searchMargins = margins;
                else if (changeWidth(r) == changeHeight(orr) && changeHeight(r) == changeWidth(orr))
                    (**o).searchMargins = swapped;
            }
    }
    ReNewSymbolObjStamp(stamp, UInt8(takeOutline | answer.animate | answer.dropPictures), SInt16(s));
    // A failed fit is reported after the work is finished and does not change the result of 2.
    if (notFitted) doMemError(kErrors, kErrNotFitted);
    ::updateShapeMenu();
    life.redrawPreview();
    return 2;
}

// Returns 1 when at least one target could not take the stamp, 0 otherwise. A failure marks that
// target NG and the walk goes on, so the remaining users are still updated. Objects come first,
// because they decide whether derived stamps have to follow.
short FitOhToStamp(OBJ** obj, OBJ** stamp, unsigned char takeOutline, unsigned char /*animate*/,
                   unsigned char dropPictures) {
    if (!obj || !stamp) return 0;
    (**stamp).changeBits = kObjChangeApplying;
    (**obj).changeBits = 0;
    const SInt16 n = (**obj).stampNo;
    const std::string stampName = [&] {
        char buf[kStampNameBufferSize];
        getStampNameText(stamp, buf);
        return std::string(buf);
    }();
    short result = 0;
    SInt16 group = 0;
    const auto apply = [&](OBJ** target) {
        const Boolean ok = doStampToObj(stamp, target, 0, takeOutline, dropPictures);
        (**target).changeBits = 0;
        if (!ok) {
            (**target).flags |= kObjFlagNG;
            result = 1;
        }
    };
    for (long side : {long(kSideA), long(kSideB)}) {
        for (OBJ** r = getHeadObjSide(side); r; r = next(r)) {
            // obj is the source of the change and needs no copy back; hidden records and placement
            // points are left alone.
            if (r == obj || isHidden(r) || placementPoint(r)) continue;
            const bool uses = (**r).stampNo == n;
            const bool linked = (**r).srcStampNo == n;
            if (uses && !linked) {
                apply(r);
            } else if (linked) {
                OBJ** own = getShapeObj2((**r).stampNo);
                char ownName[kStampNameBufferSize] = {};
                if (own) getStampNameText(own, ownName);
                // A link counts as long as the name of the record's own stamp contains the name of
                // this one, as "R10-2" contains "R10". Otherwise the link is dropped. One valid
                // link is enough to set group and start the pass over derived stamps.
                if (own && std::string(ownName).find(stampName) != std::string::npos) {
                    group = n;
                    apply(r);
                } else {
                    (**r).srcStampNo = 0;
                }
            }
        }
    }
    if (group != 0) {
        // When the stamp has no group data of its own, each derived stamp's data is duplicated
        // before apply and put back afterwards, so that the copying does not cost it its group.
        UniObj** kept = getUniversalHandle(stamp, kGroupTypeUniversal);
        // refCon serves as a temporary mark here, so old values are cleared from all stamps before
        // the pass sets it to 1.
        for (OBJ** t = getHeadObjSide(kSideStamp); t; t = next(t)) (**t).refCon = 0;
        for (OBJ** t = getHeadObjSide(kSideStamp); t; t = next(t)) {
            if ((**t).srcStampNo != group || t == stamp) continue;
            UniObj** own = nullptr;
            if (!kept) {
                if (UniObj** g = getUniversalHandle(t, kGroupTypeUniversal))
                    own = reinterpret_cast<UniObj**>(q7n::uni::duplicate(reinterpret_cast<Handle>(g)));
            }
            apply(t);
            if (own) {
                disposeUniversalType(t, kGroupTypeUniversal);
                addUniversalHandleTypes(t, own);
                (**t).refCon = 1;
            }
        }
        // A separate walk, so that group information is updated when all derived stamps have their
        // new content. The mark is taken off before each update.
        for (OBJ** t = getHeadObjSide(kSideStamp); t; t = next(t)) {
            if ((**t).refCon != 1) continue;
            (**t).refCon = 0;
            UpdateStampGroupInformation(t);
        }
    }
    return result;
}

// Turns the stamp record itself, while its users have their flags advanced and are not turned. A
// nonzero rollRectFlag prevents the turn.
void RollStamp(OBJ** stamp, short angle) {
    if (!stamp || angle == 0 || (**stamp).rollRectFlag != 0) return;
    turnKeepingFlags(stamp, angle);
    (**stamp).rollFlag = 0;
    const int e = angle / 90;
    forUsers((**stamp).stampNo, false, [&](OBJ** o) {
        const UInt16 f = UInt16((**o).rollFlag);
        // Adds the quarters modulo 4 and flips bit 0x8000 for an odd number. At 90 degrees 0
        // becomes 0x8001, and 0x8003 wraps to quarter 0, loses the bit and becomes 0.
        UInt16 to = UInt16((f & ~3u) | unsigned(((f & 3) + e) % 4));
        if (e % 2) to ^= 0x8000;
        (**o).rollFlag = SInt16(to);
    });
    Hooks<StampHooks>::get().setTimeStampForEdit(stamp, 0);
    upDateStampCus(stamp);
}

// Unlike RollStamp, this turns the records of the users as well as the stamp, and turnKeepingFlags
// leaves their rotation flags as they were.
void RollStampAll(OBJ** obj, short angle) {
    if (!obj || angle == 0 || (**obj).rollRectFlag != 0) return;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return;
    if ((**stamp).kind == kKindHISTs) {
        char text[256] = {};
        GetCStringsByKey("cannot change this type of stamp.", text);
        ErrorX(q7n::PascalString(text).p());
        return;
    }
    clearUndo(nullptr);
    // Each record is cloned before it is turned. If that fails for the stamp nothing is turned; if
    // it fails for a user, stop ends the walk on both sides and the closing updates still run.
    if (!makeClone(stamp)) return;
    turnKeepingFlags(stamp, angle);
    if (picSlotCapacity(stamp) > 0 && picSlot(stamp, 0))
        Hooks<StampHooks>::get().refreshBorrowedPictures(stamp);
    if ((**stamp).kind == kKindPACK) trunSymbolObj(stamp, angle);
    const SInt16 n = (**stamp).stampNo;
    bool stop = false;
    for (long side : {long(kSideA), long(kSideB)}) {
        for (OBJ** o = getHeadObjSide(side); o && !stop; o = next(o)) {
            if (!isUserOf(o, n)) continue;
            if (!makeClone(o)) {
                stop = true;
                break;
            }
            turnKeepingFlags(o, angle);
            if ((**o).kind == kKindPACK) {
                trunSymbolObj(o, angle);
                // Its placement is computed again from the turned record.
                if (SymbolObjUni** rec = q7n::pack::record(o)) q7n::pack::setPackRect(rec, Rect{0, 0, 0, 0});
            }
        }
    }
    Hooks<StampHooks>::get().setTimeStampForEdit(stamp, 0);
    if (stamp == gNowStampObj) upDateStampCus(stamp);
    ::updateShapeMenu();
}

short changeAllStampFilter(OBJ** obj) {
    if (!obj || (**obj).stampNo == 0) return 0;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return 0;
    // An exact comparison, not a bit test: any other pending change besides the filter refuses the
    // operation.
    if ((**obj).changeBits != kObjChangeFilter) {
        doMemError(kErrors, kErrOnlyFilter);
        return 0;
    }
    if (doCaution(kCautions, kCautionSpreadFilter) != 1) return 0;
    (**stamp).changeBits = kObjChangeApplying;
    copyFilterToShape(obj, stamp);
    // The antenna is turned when the two flags differ in bit 0x8000: 0x8001 against 0 needs it,
    // 0x8001 against 0x8003 does not.
    if (((**obj).rollFlag ^ (**stamp).rollFlag) & 0x8000) doRollAntenna(stamp);
    const SInt16 n = (**stamp).stampNo;
    // Goes through the scratch side too, which forUsers does not cover. The filter is copied from
    // the stamp, so the stamp must have received it first.
    for (long side : {long(kSideA), long(kSideB), long(kSideScratch)}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if (((**o).flags & kObjFlagHidden) || !isUserOf(o, n)) continue;
            copyFilterToShape(stamp, o);
            if (((**o).rollFlag ^ (**stamp).rollFlag) & 0x8000) doRollAntenna(o);
            (**o).changeBits = SInt16((**o).changeBits & ~kObjChangeFilter);
        }
    }
    ::updateShapeMenu();
    return 1;
}

// Returns 1 when the lock was changed and 0 when it was refused. A null obj means the current
// stamp, which can be unlocked this way, but locking needs an object. The checks for locking come
// before the stamp's lock flag is set, so a refusal leaves that flag alone.
short setStampLock(OpaqueMenuRef* /*menu*/, OBJ** obj, unsigned char lock) {
    if (obj && (**obj).kind == kKindPACK) return 0;
    if (obj)
        Write2LogPrintf("setStampLock z:%d type:%d numPic:%d set:%d flag:%u", (**obj).stampNo, (**obj).kind,
                        (**obj).picNum, lock, unsigned((**obj).flags));
    OBJ** stamp = nullptr;
    if (obj) {
        stamp = getShapeObj2((**obj).stampNo);
    } else {
        ::refreshStampCursor();
        stamp = gNowStampObj;
    }
    if (!stamp) return 0;
    bool flip = false;
    if (lock) {
        if ((**stamp).picNum > 0) {
            if (!obj) {
                doMemError(kErrors, kErrNoObject);
                return 0;
            }
            if ((**obj).changeBits & kObjChangeOutline) {
                doMemError(kErrors, kErrOutlineChanged);
                return 0;
            }
            // An object with its own first picture replaces the stamp's pictures; one without has
            // its borrowed slots filled so that there is something to copy.
            if ((**obj).picNum > 0) {
                if (picSlotCapacity(obj) > 0 && picSlot(obj, 0))
                    disposePicHandle(stamp);
                else
                    Hooks<StampHooks>::get().fillBorrowedPictures(obj);
                // The difference in quarters between object and stamp: flags 0x8003 and 1 give 3 -
                // 1 = 2, a half turn. Bit 0x8000 is masked off so that it does not enter the
                // count.
                const int quarter = ((((**obj).rollFlag & 0x7FFF) - ((**stamp).rollFlag & 0x7FFF)) % 4);
                if (!turnCopyPict(obj, stamp, short(quarter))) {
                    doErrorOut2(q7n::PascalString(" Obj to stamp picture copy error ").p());
                    return 0;
                }
            }
        } else {
            char name[kStampNameBufferSize];
            getStampNameText(stamp, name);
            if (!obj) {
                doMemError(kErrors, kErrNoObject);
                return 0;
            }
            if ((**obj).stampNo != (**stamp).stampNo) {
                doErrorOut2(q7n::PascalString(formatted(kErrors, kErrOtherStamp, name)).p());
                return 0;
            }
            doNote2(q7n::PascalString(formatted(kErrors, kMsgStampTakesPictures, name)).p());
            // A stamp without pictures takes over the whole object. If that object has bit 0x8000
            // set, the bit is reversed below in each visible user, so its own 0x8001 becomes 1.
            flip = ((**obj).rollFlag & 0x8000) != 0;
            copyObjToShape(obj, stamp);
        }
        if (obj) (**obj).changeBits = SInt16((**obj).changeBits | kObjChangePictures);
        (**stamp).inspected = 0;
        (**stamp).ngCode = 0;
        (**stamp).flags = ((**stamp).flags & ~UInt32(0x40008)) | kObjFlagStampPicLocked;
    } else {
        (**stamp).flags &= ~UInt32(kObjFlagStampPicLocked);
    }
    if ((**stamp).picNum == 1 && ((**stamp).flags & kObjFlagStamp180) &&
        ((**stamp).flags & kObjFlagStampPicLocked))
        add180StampPic(stamp);
    forUsers((**stamp).stampNo, true, [&](OBJ** o) {
        if (lock) {
            (**o).flags |= kObjFlagStampPicLocked;
            if (flip) (**o).rollFlag = SInt16((**o).rollFlag ^ 0x8000);
        } else {
            (**o).flags &= ~UInt32(kObjFlagStampPicLocked);
        }
        const UInt32 f = (**o).flags;
        // Tested on the flags as just changed, so an unlock does not copy. A changed outline keeps
        // the stamp's pictures out of a selected object.
        if ((f & kObjFlagStampPicLocked) && (f & kObjFlagSelected) && !((**o).changeBits & kObjChangeOutline))
            copyStampPic(o);
    });
    if (stamp == gNowStampObj) ::updateStampWd(stamp);
    return 1;
}

// The object's own lock bit is the model that its visible fellow users follow; the stamp's flag is
// not touched.
void SetUseStampPickAllObj(OBJ** obj) {
    if (!obj) return;
    const bool on = ((**obj).flags & kObjFlagStampPicLocked) != 0;
    forUsers((**obj).stampNo, true, [&](OBJ** o) {
        if (on)
            (**o).flags |= kObjFlagStampPicLocked;
        else
            (**o).flags &= ~UInt32(kObjFlagStampPicLocked);
    });
}

// Works on the current stamp, or on that of the selected object when there is none. Clearing the
// flag removes no pictures already added.
short setStamp180Flag(OpaqueMenuRef* /*menu*/, unsigned char set) {
    ::refreshStampCursor();
    OBJ** stamp = gNowStampObj;
    if (!stamp && gSelObj && (**gSelObj).stampNo != 0) stamp = getShapeObj2((**gSelObj).stampNo);
    if (!stamp) return 0;
    if (set)
        (**stamp).flags |= kObjFlagStamp180;
    else
        (**stamp).flags &= ~kObjFlagStamp180;
    // The count of exactly 1 keeps a repeated call from adding a second turned picture. The stamp
    // goes before its users because add180StampPic reads its new picNum for users without a
    // picture of their own.
    if (set && (**stamp).picNum == 1) {
        add180StampPic(stamp);
        Hooks<StampHooks>::get().refreshBorrowedPictures(stamp);
    }
    forUsers((**stamp).stampNo, true, [&](OBJ** o) {
        if (set)
            (**o).flags |= kObjFlagStamp180;
        else
            (**o).flags &= ~kObjFlagStamp180;
        if (set && (**o).picNum == 1) add180StampPic(o);
        if ((**o).kind == kKindPACK) SymObject(o, kSymStamp180, stamp);
    });
    return 1;
}

// Returns 1 when a copy turned by 180 degrees was added, 0 otherwise, including the case where
// slots were merely resized.
short add180StampPic(OBJ** record) {
    if (!record) return 0;
    auto& life = Hooks<StampLifeHooks>::get();
    PicHandle first = picSlotCapacity(record) > 0 ? picSlot(record, 0) : nullptr;
    if (first) {
        PicHandle turned = RollPicture(first, 180);
        if (!turned) return 0;
        const short r = addPic(record, turned) ? 1 : 0; // addPic frees a picture it refuses
        life.redrawPreview();
        return r;
    }
    // Without a first picture of its own, the record drops its slots and gets as many as the stamp
    // has. When the stamp has just gone from 1 picture to 2, the record is sized for 2. The stamp
    // itself is excluded, as it has no other source.
    OBJ** stamp = getShapeObj2((**record).stampNo);
    if (stamp && stamp != record) {
        disposePicHandle(record);
        if ((**stamp).picNum > 1) FitObjHandleSizeWithNumPic(record, (**stamp).picNum);
    }
    life.redrawPreview();
    return 0;
}
