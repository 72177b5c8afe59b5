// Creating, renaming and deleting stamps.
#include "model/stamps/stamp_life.h"
#include "model/stamps/main_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/pict_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"

using namespace q7n::obj;
using q7n::hooks::Hooks;
using q7n::model::StampLifeHooks;

namespace {

// What a new stamp keeps of +204: bits 2, 3 and 4 (mirror marks and their neighbour) belong to a
// placement, and of the rest only bits 0 ... 6, 9 and 15.
constexpr UInt16 kNewStampMirrorBits = 0x001C;
// The two masks are applied together, so a new stamp keeps at most 0x8263: this mask lets bits 2,
// 3 and 4 through, and kNewStampMirrorBits then takes them out.
constexpr UInt16 kNewStampKeep204 = 0x827F;

constexpr short kNumberedErrors = 128;
constexpr short kStampMessages = 146;
constexpr short kErrDeleteInThisMode = 69;
constexpr short kMsgNoUnusedStamp = 3;
constexpr short kMsgDeleteUnused = 4;
constexpr long kMainModePackEdit = 3;

// Gives a copy of the name, so the text stays usable after lifeSetName has disposed of the name
// handle. The rename paths rely on this when they still need the old name.
std::string lifeNameText(OBJ** stamp) {
    char buf[kStampNameBufferSize];
    getStampNameText(stamp, buf);
    return buf;
}

// Replaces the record's name handle by one of exactly the name's length + 1 bytes.
bool lifeSetName(OBJ** obj, const std::string& name) {
    // The new handle is allocated before the old one is released, so when memory runs out the
    // record keeps its old name and the caller gets false. The extra byte holds the terminating
    // zero.
    Handle h = NewHandleClear(long(name.size()) + 1);
    if (!h) return false;
    std::memcpy(*h, name.c_str(), name.size() + 1);
    disposeDataHandle(obj);
    (**obj).dataHandle = q7n::HandleToId(h);
    return true;
}

// Every picture slot that is empty in the record (a picture borrowed from its stamp) gets a copy
// of the borrowed picture.
void fillBorrowed(OBJ** obj) {
    Hooks<q7n::model::StampHooks>::get().fillBorrowedPictures(obj);
}

// Null for a record without group data; callers must test for it.
UniObj** groupRecordOf(OBJ** obj) {
    return getUniversalHandle(obj, kGroupTypeUniversal);
}

// Group member entries: n -> 0, above n -> lowered by one.
void lowerGroupMembers(OBJ** obj, SInt16 n) {
    UniObj** g = groupRecordOf(obj);
    if (!g) return;
    const long size = GetHandleSize(reinterpret_cast<Handle>(g));
    if (size < long(kGroupMembers)) return;
    // The stored member count is not taken as it stands: it is limited to the whole entries that
    // fit in the handle, and a negative count becomes 0. With room for 3 entries and a stored
    // count of 5, only 3 are visited, so nothing is read or written past the end.
    const long inside = (size - long(kGroupMembers)) / long(kGroupMemberSize);
    const long members =
        std::min<long>(inside, std::max<long>(0, SInt32(q7n::uni::get32(g, kGroupMemberCount))));
    for (long m = 0; m < members; ++m) {
        const std::size_t at = kGroupMembers + kGroupMemberSize * std::size_t(m);
        const SInt32 v = SInt32(q7n::uni::get32(g, at));
        // With n = 5, the entries 3, 5 and 7 become 3, 0 and 6.
        if (v == n)
            q7n::uni::put32(g, at, 0);
        else if (v > n)
            q7n::uni::put32(g, at, UInt32(v - 1));
    }
}

// True when one of the pack's entries carries stamp number n. delOneStamp uses it to find packs to
// edit, doDelShape to refuse a deletion.
bool packNamesNumber(OBJ** pack, SInt16 n) {
    SymbolObjUni** rec = q7n::pack::record(pack);
    for (long i = 0, count = q7n::pack::packEntries(rec); i < count; ++i)
        if (q7n::pack::stampNumber(rec, i) == n) return true;
    return false;
}

void stampMenuAndPalette() {
    ::updateShapeMenu();
}

std::string lifeLocalized(const char* key) {
    char buf[256] = {};
    GetCStringsByKey(key, buf);
    return buf;
}

// The pack search of the new-stamp command: the pack on the object's move point whose rectangle
// meets the object's, else the nearest one within 100 length units.
OBJ** packAround(OBJ** obj) {
    // Works on a copy, so the scale conversion below leaves the object's own rectangle alone. Only
    // an object not yet flagged as zoomed is converted.
    Rect r1 = (**obj).rect;
    if (!((**obj).flags & kObjFlagZoomed)) Hooks<q7n::model::StampHooks>::get().convertZoomRect(&r1, true);
    const long grow = Hooks<StampLifeHooks>::get().pixelLength100();
    Rect r2 = r1;
    // A negative inset enlarges the rectangle on all four sides. r1 then decides whether a pack
    // touches the object, r2 whether it is near enough to be considered at all.
    InsetRect(&r2, short(-grow), short(-grow));
    OBJ** best = nullptr;
    double bestValue = 0;
    Rect hit;
    for (OBJ** p = getHeadObj(); p; p = next(p)) {
        if ((**p).kind != kKindPACK || isHidden(p) || p == obj) continue;
        if ((**p).moveX != (**obj).moveX || (**p).moveY != (**obj).moveY) continue;
        const Rect pr = (**p).rect;
        // The first pack in list order that meets the object wins at once, without comparing it
        // with later ones.
        if (SectRect(&r1, &pr, &hit)) return p;
        if (!SectRect(&r2, &pr, &hit)) continue;
        // Length along one axis from the object's far edge to the near edge of the pack, and never
        // less than the object's own extent. Object 0 to 10 and pack 14 to 30 give 14; object 40
        // to 50 and pack 10 to 30 give 50 - 30 = 20; where the two overlap on the axis, the
        // object's own length results.
        const auto span = [](short lo1, short hi1, short lo2, short hi2) {
            return lo1 < hi2 ? double(std::max(hi1, lo2)) - lo1 : double(hi1) - hi2;
        };
        // The product is the area of the object stretched across the gap to the pack, so a smaller
        // value means a nearer pack.
        const double value =
            span(r1.left, r1.right, pr.left, pr.right) * span(r1.top, r1.bottom, pr.top, pr.bottom);
        // The strict comparison keeps the earlier pack in the list when two are equally near.
        if (!best || value < bestValue) {
            best = p;
            bestValue = value;
        }
    }
    return best;
}

} // namespace

// A marker, not a record: callers must compare with it before they dereference the result of
// newShapeObjWithName.
OBJ** renamedStampResult() {
    return reinterpret_cast<OBJ**>(std::intptr_t(-1));
}

// Besides making the stamp, this writes the new number into obj, which thereby becomes a user of
// the new stamp. A caller that passes a stamp as obj must save that stamp's number and put it back
// afterwards.
OBJ** addShapeObj(OBJ** obj, const char* name) {
    if (!obj || !name) return nullptr;
    SideScope scope(kSideStamp);
    const SInt16 number = getNewShapeNoMax();
    OBJ** stamp = newObj();
    if (!stamp) return nullptr;
    // On failure the half-made record is disposed of. obj has not been touched yet at this point,
    // so it keeps its old number.
    if (!copyObj(obj, stamp) || !lifeSetName(stamp, name)) {
        disposeObj(stamp);
        return nullptr;
    }
    // The stamp holds the pictures the object borrowed itself: while the copy still carries the
    // object's stamp number and turn, it borrows exactly what the object borrows.
    const short count = std::min<short>((**stamp).picNum, short(picSlotCapacity(stamp)));
    // One empty slot is enough to call for the borrowed pictures, since a single call fills all
    // the empty slots; hence the break. The count is also limited to the slots the record really
    // has.
    for (short i = 0; i < count; ++i) {
        if (picSlot(stamp, i)) continue;
        fillBorrowed(stamp);
        break;
    }
    (**stamp).stampNo = number;
    (**obj).stampNo = number;
    (**stamp).flags204 = UInt16(((**stamp).flags204 & ~kNewStampMirrorBits) & kNewStampKeep204);
    // The full copy brought the source's uuid along; without this, two records would carry the
    // same one.
    std::memset((**stamp).uuid, 0, sizeof(**stamp).uuid);
    (**stamp).rollAngle = 0;
    (**stamp).blockNo = 0;
    setgNowStampObj(stamp);
    stampMenuAndPalette();
    return stamp;
}

OBJ** addShapeShape(OBJ** obj, const char* name) {
    if (!obj) return nullptr;
    OBJ** source = getShapeObj2((**obj).stampNo);
    if (!source) return nullptr;
    // addShapeObj writes the new number into the record it copies, which here is the source stamp
    // itself. If the source is 4 and the new stamp 12, both would be 12 without the restore below,
    // and the objects numbered 4 would have lost their stamp.
    const SInt16 own = (**source).stampNo;
    OBJ** made = addShapeObj(source, name);
    if (!made) return nullptr;
    (**source).stampNo = own;
    (**source).rollFlag = 0;
    (**made).rollFlag = 0;
    (**made).rect = (**obj).rect;
    // The copy came with the source stamp's pictures. They are released first, then replaced by
    // those of obj, matching the rectangle taken from obj above.
    disposePicHandle(made);
    dupPicture(obj, made);
    setgNowStampObj(made);
    stampMenuAndPalette();
    upDateStampCus(made);
    return made;
}

OBJ** newShapeObj(OBJ** obj) {
    // A null name makes the function ask the operator for one.
    return newShapeObjWithName(obj, nullptr);
}

OBJ** newShapeObjWithName(OBJ** obj, const char* name) {
    if (!obj) return nullptr;
    auto& life = Hooks<StampLifeHooks>::get();
    char proposal[kStampNameBufferSize] = {};
    // The stamp that the rename answer may act on. It stays null when the object has no stamp or
    // has change bits set, and a rename is then refused further down.
    OBJ** existing = nullptr;
    bool changedToNew = false;
    const SInt16 number = (**obj).stampNo;
    if (number != 0) {
        OBJ** stamp = getShapeObj2(number);
        if (stamp) getStampNameText(stamp, proposal);
        if (stamp && (**obj).changeBits != 0) {
            // An object that differs from its stamp first goes through doChangeShape. Only its
            // result 3 leads on to a new stamp; any other result ends the command here.
            if (doChangeShape(obj, stamp) != 3) return nullptr;
            changedToNew = true;
        } else {
            existing = stamp;
        }
    }
    // 2 gives up, 3 renames the existing stamp, and anything else makes a new one. With a name
    // passed in, no dialog runs and the 1 stands.
    short answer = 1;
    if (name) {
        std::snprintf(proposal, sizeof proposal, "%s", name);
    } else {
        bool proposed = false;
        bool fromPack = false;
        if ((**obj).kind == kKindZFocus && proposal[0] == 0) {
            // The first division is an integer one and drops the last digit, so the value is cut
            // and not rounded: 1239 gives 123, then 12.3, and the proposal is zFocus_12.3.
            const double value = double((**obj).params402[2] / 10) / 10.0; // +406
            const bool automatic = (**obj).params402[9] != 0;              // +420
            std::snprintf(proposal, sizeof proposal, automatic ? "zFocusAuto_%2.1f" : "zFocus_%2.1f", value);
            proposed = true;
        } else {
            // After a change that led to a new stamp, the old stamp's name already serves as the
            // proposal, and the recommendation is not asked for.
            proposed = changedToNew || life.ocrRecommendStampName(obj, proposal);
            const bool selected = obj == gSelObj;
            // Also true when the object's number leads to no stamp at all.
            const bool noNameText = !existing || lifeNameText(existing).empty();
            // A nearby pack's name is used only as a last resort: nothing was proposed, and the
            // object either has no number or is the selected one whose stamp is missing or
            // nameless. Packs themselves are left out.
            if ((**obj).kind != kKindPACK &&
                ((!proposed && number == 0) || (selected && number != 0 && !proposed && noNameText))) {
                if (OBJ** pack = packAround(obj)) {
                    if (OBJ** packStamp = getShapeObj2((**pack).stampNo)) {
                        getStampNameText(packStamp, proposal);
                        GetLastName(proposal);
                        proposed = true;
                        fromPack = true;
                    }
                }
            }
        }
        answer = life.inputName2(proposal, proposed, fromPack);
    }
    // An empty name ends the command whatever the answer was, and also when the caller passed it
    // in.
    if (answer == 2 || proposal[0] == 0) return nullptr;
    OBJ** result = nullptr;
    if (answer == 3) {
        if (!existing) return nullptr;
        // Copied before lifeSetName releases the old handle, because the reference update needs
        // both the old and the new name.
        const std::string old = lifeNameText(existing);
        if (!lifeSetName(existing, proposal)) return nullptr;
        ReNewSymbolObjStampRefName(old.c_str(), proposal);
        (**existing).uuid[0] = 0;
        result = renamedStampResult();
    } else {
        // Remembered before obj's rollFlag is zeroed below; turnMade and the zero-angle step still
        // need the original turn.
        const short flag = (**obj).rollFlag;
        OBJ** old = number != 0 ? getShapeObj2(number) : nullptr;
        // Must come before the turn is zeroed and the number replaced, since what an object
        // borrows depends on both.
        if (old) fillBorrowed(obj);
        (**obj).changeBits = 0;
        (**obj).rollFlag = 0;
        const std::string text = proposal;
        OBJ** made = nullptr;
        // Turns the finished stamp's rectangle and pictures by the angle of the remembered flag
        // and then gives obj its flag back. Does nothing for an unturned object.
        const auto turnMade = [&](OBJ** n) {
            if (flag == 0) return;
            const short angle = rollFlag2Angle(flag);
            Rect r = (**n).rect;
            turnRect(&r, angle);
            (**n).rect = r;
            for (short i = 0; i < (**n).picNum && i < picSlotCapacity(n); ++i) {
                PicHandle pic = picSlot(n, i);
                if (!pic) continue;
                // The old picture is released only once a turned one exists. If the turn fails,
                // the slot keeps its unturned picture and never holds a disposed handle.
                if (PicHandle turned = RollPicture(pic, angle)) {
                    DisposeHandle(reinterpret_cast<Handle>(pic));
                    setPicSlot(n, i, turned);
                }
            }
            (**obj).rollFlag = flag;
        };
        // A HISTs object with a stamp is copied from that old stamp, so the new one inherits the
        // old stamp's data, and only the zoom flag, rectangle and pictures come from obj. As
        // addShapeObj numbers the record it copies, the old stamp gets its number back and obj is
        // given the new one by hand.
        if ((**obj).kind == kKindHISTs && old) {
            const SInt16 own = (**old).stampNo;
            made = addShapeObj(old, text.c_str());
            if (made) {
                (**made).flags = ((**made).flags & ~kObjFlagZoomed) | ((**obj).flags & kObjFlagZoomed);
                (**old).stampNo = own;
                (**obj).stampNo = (**made).stampNo;
                (**made).rollFlag = 0;
                (**made).rect = (**obj).rect;
                disposePicHandle(made);
                dupPicture(obj, made);
                turnMade(made);
                // Comes last in this branch, after the pictures have been replaced and turned.
                Hooks<q7n::model::StampHooks>::get().rebuildHistMask(made);
            }
        } else if ((**obj).kind == kKindICType) {
            made = addShapeObj(obj, text.c_str());
            if (made) {
                // The copy was made from obj, so its type 102 data is dropped, and types 100 and
                // 101 are taken over from the old stamp when there is one.
                disposeUniversalType(made, 102);
                if (old) {
                    copyUniversalHandleType(old, made, 100);
                    copyUniversalHandleType(old, made, 101);
                }
                turnMade(made);
            }
        } else {
            made = addShapeObj(obj, text.c_str());
        }
        if (!made) return nullptr;
        if (flag != 0) SymbolObj2ZeroAngle(made, obj);
        disposeUniversalType(made, 15);
        life.setSymbolNameAutomatically(obj);
        upDateStampCus(made);
        // Only bit 15 is set in the change bits.
        Hooks<q7n::model::StampHooks>::get().setTimeStampForEdit(made, short(0x8000));
        result = made;
    }
    stampMenuAndPalette();
    return result;
}

void selectShape(OBJ** stamp) {
    setgNowStampObj(stamp);
    stampMenuAndPalette();
    upDateStampCus(stamp);
}

long rePlaceStampName(const char* prefix, const char* text, char separator, short field) {
    if (!prefix || !*prefix) return 0;
    SideScope scope(kSideStamp);
    const std::string pre = prefix;
    // A null text counts as empty, so the field is emptied and its separators stay.
    const std::string with = text ? text : "";
    long count = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) {
        const std::string old = lifeNameText(s);
        if (old.compare(0, pre.size(), pre) != 0) continue;
        // Counted before the fields are looked at, so names with too few separators are included
        // in the result although they keep their text.
        ++count;
        std::string name = old;
        std::size_t at = 0;
        bool enough = true;
        // Moves to the start of the wanted field. For A/B/C with separator / and field 1, the
        // start is 2, the rest kept is /C, and text X gives A/X/C. Field 0 replaces the first
        // field.
        for (short f = 0; f < field; ++f) {
            const std::size_t sep = name.find(separator, at);
            if (sep == std::string::npos) {
                enough = false;
                break;
            }
            at = sep + 1;
        }
        if (enough) {
            // A second separator directly at the field's start is stepped over, so A//C with field
            // 1 and text X becomes A//X.
            if (at < name.size() && name[at] == separator) ++at;
            // A name that ends right after the separator is left as it is: A/ with field 1 gets no
            // text appended.
            if (at < name.size()) {
                const std::size_t sep = name.find(separator, at);
                const std::string kept = sep == std::string::npos ? std::string() : name.substr(sep);
                name = name.substr(0, at) + with + kept;
            }
        }
        ReNewSymbolObjStampRefName(old.c_str(), name.c_str());
        lifeSetName(s, name);
    }
    return count;
}

void renameFolderOrGroup(OBJ** stop) {
    if (!stop) return;
    SideScope scope(kSideStamp);
    for (OBJ** a = getHeadObjSide(kSideStamp); a; a = next(a)) {
        if ((**a).refCon == 0) continue;
        char key[kStampNameBufferSize];
        getStampNameText(a, key);
        GetFolderName(key);
        // The stop stamp ends only this inner walk over unmarked stamps; the outer walk over
        // marked ones covers the whole side.
        for (OBJ** b = getHeadObjSide(kSideStamp); b && b != stop; b = next(b)) {
            if ((**b).refCon != 0) continue;
            char folder[kStampNameBufferSize];
            getStampNameText(b, folder);
            GetFolderName(folder);
            if (std::strcmp(folder, key) != 0) continue;
            const bool aGrouped = (**a).groupNo != 0;
            // Two grouped stamps, or two without a group, may share a folder; only a mixed pair is
            // a clash.
            if (aGrouped == ((**b).groupNo != 0)) continue;
            // The stamp without a group number gives way, whether it is the marked or the unmarked
            // one of the pair.
            OBJ** plain = aGrouped ? b : a;
            const std::string renamed = "+" + lifeNameText(plain);
            lifeSetName(plain, renamed);
            std::snprintf(key, sizeof key, "%s", renamed.c_str());
        }
    }
}

short autoShapeRename(OBJ** stamp) {
    if (!stamp) return 1;
    const std::string name = lifeNameText(stamp);
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if (o == stamp || lifeNameText(o) != name) continue;
        // With no room for one more character the name stays as it is and the result is 1, so 1
        // does not prove that the name is unique.
        if (name.size() + 1 > kStampNameMax) return 1;
        // One sign is added per call and the longer name is not checked again. A caller that needs
        // a unique name repeats the call until it gives 1.
        lifeSetName(stamp, name + "+");
        return 0;
    }
    return 1;
}

void ClearTempNewStamp() {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) (**s).kindLong214 = 0;
}

void delOneStamp(OBJ** stamp, short deleteObjects) {
    if (!stamp) return;
    // Taken before the loops, which compare every record with it; the stamp's own record is
    // skipped and disposed of only at the end.
    const SInt16 n = (**stamp).stampNo;
    SideScope scope(kSideStamp);
    for (long side = kSideA; side <= kSideScratch; ++side) {
        for (OBJ** r = getHeadObjSide(side); r; r = next(r)) {
            if (r == stamp) continue;
            if ((**r).stampNo == n) {
                if ((**r).srcStampNo == n) (**r).srcStampNo = 0;
                (**r).stampNo = 0;
                disposePicHandle(r);
                if (deleteObjects) {
                    (**r).flags |= kObjFlagHidden;
                    (**r).undoMark = kUndoMarkHideShow;
                    // Hidden users carry the hide/show mark, and the undo job has to be of the
                    // same kind for undo to bring them back.
                    undoJob = kUndoHideShow;
                }
                continue;
            }
            // Deleting stamp 5 leaves 4 alone and turns 6 into 5. The stamp side is among the
            // sides walked, so the stamps' own numbers close up together with those of their
            // users.
            if ((**r).stampNo > n) (**r).stampNo = SInt16((**r).stampNo - 1);
            if ((**r).kind == kKindPACK && packNamesNumber(r, n)) {
                // Needs the stamp's record, which is one reason why it is disposed of after the
                // walk.
                RemovePackInPack(r, stamp);
                DrawSymbolObj(nullptr, r, 0);
            }
            if ((**r).srcStampNo == n)
                (**r).srcStampNo = 0;
            else if ((**r).srcStampNo > n)
                (**r).srcStampNo = SInt16((**r).srcStampNo - 1);
            lowerGroupMembers(r, n);
        }
    }
    // Let go before the disposal, so that the current-stamp pointer does not name a freed record.
    if (gNowStampObj == stamp) setgNowStampObj(nullptr);
    disposeObj(stamp);
    setgNowStampObj(nullptr);
}

short doDelShape(OBJ** obj, unsigned char killUnused, unsigned char useCurrent) {
    auto& life = Hooks<StampLifeHooks>::get();
    if (GetMainMode() == kMainModePackEdit) {
        doMemError(kNumberedErrors, kErrDeleteInThisMode);
        return 0;
    }
    // This path comes before any choice of a stamp; obj and useCurrent play no part in it.
    if (killUnused) {
        const short r = doKillNoUseStamp();
        if (r == 2) ::refreshStampCursor();
        return r;
    }
    OBJ** stamp = nullptr;
    if (obj && useCurrent) {
        ::refreshStampCursor();
        // With useCurrent the current stamp goes first and the object's stamp is only the
        // fallback; without it the object's stamp is taken. With no object, only the current stamp
        // remains.
        stamp = gNowStampObj ? gNowStampObj : getShapeObj2((**obj).stampNo);
    } else if (obj) {
        stamp = getShapeObj2((**obj).stampNo);
    } else {
        stamp = gNowStampObj;
    }
    if (!stamp) return 0;
    const SInt16 number = (**stamp).stampNo;

    // The names of all packs that contain the stamp, one per line. If there are any, nothing is
    // deleted, and the second button only shows this list in a text editor.
    std::string users;
    for (OBJ** p = getHeadObjSide(kSideStamp); p; p = next(p))
        if ((**p).kind == kKindPACK && packNamesNumber(p, number)) users += lifeNameText(p) + "\n";
    if (!users.empty()) {
        const q7n::PascalString message(lifeLocalized("This stamp is used in a pack.\rI cannot delete it."));
        const q7n::PascalString second(lifeLocalized("Call TextEdit"));
        if (NoteX(message.p(), nullptr, second.p(), nullptr) == 2)
            life.launchTextEdit(lifeNameText(stamp), users);
        return 0;
    }

    // A stamp with a group number stands for its whole group: the dialog shows the folder name,
    // and every member is deleted.
    const bool group = (**stamp).groupNo != 0;
    std::string shown = lifeNameText(stamp);
    if (group) {
        char folder[kStampNameBufferSize];
        std::snprintf(folder, sizeof folder, "%s", shown.c_str());
        GetFolderName(folder);
        shown = folder;
    }
    const bool forced = group || (**stamp).kind == kKindPACK;
    const short answer = life.openDelShapeVuzo(stamp, shown, forced);
    if (answer != 2 && answer != 3) return 0;
    // Answer 2 deletes the stamp but leaves its users visible, answer 3 hides them as well. For a
    // group or a pack only 3 is accepted.
    if (answer == 2 && forced) return 0;
    if (answer == 3) {
        // Earlier undo data is dropped before delOneStamp starts to mark the records it hides.
        clearUndo(nullptr);
        undoJob = kUndoHideShow;
    }
    if (group) {
        // Copied because the loop also disposes of the stamp it was read from.
        const SInt16 g = (**stamp).groupNo;
        for (OBJ** s = getHeadObjSide(kSideStamp); s;) {
            if ((**s).groupNo != g) {
                s = next(s);
                continue;
            }
            delOneStamp(s, answer == 3);
            // The record at s is gone, so its successor cannot be asked for; the search starts
            // again from the head.
            s = getHeadObjSide(kSideStamp);
        }
    } else {
        delOneStamp(stamp, answer == 3);
    }
    CleanupZData(0);
    ::refreshStampCursor();
    return answer;
}

short doKillNoUseStamp() {
    if (!getHeadObjSide(kSideStamp)) return 0;
    const long all = countObj(kSideStamp);
    // Happens before the question is put, so the undo data is gone even if the operator declines.
    clearUndo(nullptr);
    // Also leaves its marks in refCon, where 0 means unused; the search below depends on them.
    const long used = UseStampMark();
    if (used == all) {
        const std::string text = q7n::res::indString(kStampMessages, kMsgNoUnusedStamp).value_or("");
        doErrorOut2(q7n::PascalString(text).p());
        return 0;
    }
    char count[32];
    // With 40 stamps of which 33 are used, the question shows 7.
    std::snprintf(count, sizeof count, "%ld", all - used);
    const std::string text = q7n::res::indString(kStampMessages, kMsgDeleteUnused).value_or("");
    if (doCaution2(q7n::PascalString(count).p(), q7n::PascalString(text).p()) != 1) return 0;
    // Searches from the head each time, because every deletion disposes of the record found.
    // Unused packs go first; otherwise delOneStamp would edit and redraw a pack for each stamp
    // taken from it, only for that pack to be deleted later.
    const auto firstUnused = [](bool packsOnly) -> OBJ** {
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s))
            if ((**s).refCon == 0 && (!packsOnly || (**s).kind == kKindPACK)) return s;
        return nullptr;
    };
    while (OBJ** s = firstUnused(true)) delOneStamp(s, 0);
    while (OBJ** s = firstUnused(false)) delOneStamp(s, 0);
    CleanupZData(0);
    // Done once after all deletions, when the numbers have settled, and without progress.
    Hooks<q7n::model::StampHooks>::get().setReferStampPicsAll(0);
    return 2;
}

Q7N_HOOK_BAG(q7n::model::StampLifeHooks)
