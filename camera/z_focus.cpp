/*
 * Works out, for the objects on the current side, which z-focus stamp governs their cell, and
 * decides whether a special object may be placed. Both halves walk the same linked list from
 * getHeadObj, so the side must be selected before a call. zFocusFlagUpdateAll rebuilds the flag
 * bytes from nothing, while the smaller updates start from one stamp or cell and touch only the
 * objects around it. The booking checks read the list, take the target cell from the view hook and
 * turn the first conflict into an alert and a 0.
 */
#include "camera/z_focus.h"

#include <string>
#include <vector>

#include "camera/up_down_cam.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_panels.h"

Q7N_HOOK_BAG(q7n::camera::ZFocusHooks)

namespace {

// The mask spans the values 0 to 3, but the setters that use it accept only 0, 1 and 2.
constexpr UInt8 kTypeBits = 0x3;
constexpr UInt8 kMarkerBit = 0x4;

constexpr const char* kTextZBlock = "Because zBlock has already existed, it can't be put.";
constexpr const char* kTextZFocus = "Because zFocusStamp has already existed, it can't be put.";
constexpr const char* kTextMarker = "Because MarkerCell , it can't be put.";
constexpr const char* kTextBadMark = "Because BadBlock Stamp exists. , it can't be put.";
constexpr const char* kTextSideCheck = "Because Side Recognition Stamp exists, it can't be put.";

UInt8 zfFlag(OBJ** o) {
    return q7n::obj::get<UInt8>(o, kObjZFocusFlag);
}

void zfSetFlag(OBJ** o, UInt8 v) {
    q7n::obj::set<UInt8>(o, kObjZFocusFlag, v);
}

bool zfIsStamp(OBJ** o) {
    return (**o).kind == kKindZFocus;
}

// The record stores the opposite, a disabled bit, so a stamp whose byte is 0 counts as enabled.
bool zfIsEnabled(OBJ** o) {
    return (q7n::obj::get<UInt8>(o, kObjZFocusDisabledByte) & kObjZFocusDisabled) == 0;
}

// 1 manual, 2 autofocus.
UInt8 zfStampType(OBJ** o) {
    // A subtype other than autofocus counts as manual. The result is therefore never 0, which
    // leaves 0 free to mean that no stamp governs the cell.
    return q7n::obj::get<SInt16>(o, kObjZFocusSubType) == kZFocusAuto ? 2 : 1;
}

bool zfIsMarker(OBJ** o) {
    return (**o).kind >= -3 && (**o).kind <= -1;
}

// A zBlock is recognised by a bit in its block flags and not by its kind, so an object of another
// kind can carry it.
bool zfIsZBlock(OBJ** o) {
    return ((**o).blockFlags & kObjBlockSpecial) != 0;
}

bool zfSameCell(OBJ** o, LongPoint cell) {
    return (**o).moveX == cell.h && (**o).moveY == cell.v;
}

LongPoint zfCell(OBJ** o) {
    return LongPoint{(**o).moveX, (**o).moveY};
}

// The visitor returns false to end the walk. The next link is read after the visitor returns, so a
// visitor must not unlink or dispose of the object it is given.
template <class F> void zfForEach(F&& f) {
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o))
        if (!f(o)) return;
}

// Applies `change` to every object of the stamp's cell but the stamp; the number changed.
template <class F> long zfOthersOfCell(OBJ** stamp, F&& change) {
    const LongPoint cell = zfCell(stamp);
    long n = 0;
    zfForEach([&](OBJ** o) {
        // The stamp is left out by its handle, not by its kind: a second z-focus stamp in the same
        // cell is written like the other objects.
        if (o != stamp && zfSameCell(o, cell)) {
            zfSetFlag(o, change(zfFlag(o)));
            // Counts objects written, including those whose new value equals the old one.
            ++n;
        }
        return true;
    });
    return n;
}

// The refusal: the alert with the localised text of key, unless silent.
short zfRefuse(const char* key, bool silent) {
    if (!silent) {
        // The key is itself the English sentence, so a missing translation still gives a readable
        // alert.
        const std::string text = q7n::res::localizedString(key).value_or(key);
        Str255 message;
        CopyCStringToPascal(text.c_str(), message);
        doError2_vuzo(message);
    }
    // The constant 0 lets a booking check return the refusal directly as its own result.
    return 0;
}

// The first conflict of the walk, or null.
template <class F> const char* zfFirstConflict(OBJ** obj, F&& conflict) {
    const char* found = nullptr;
    zfForEach([&](OBJ** o) {
        // The object being placed may already be in the list; without this test it would conflict
        // with itself.
        if (o == obj || ((**o).flags & kObjFlagHidden) != 0) return true;
        found = conflict(o);
        // Null means no conflict, so the walk goes on; the first text found ends it and decides
        // what the operator reads.
        return found == nullptr;
    });
    return found;
}

// Mode 0 limits a check to z-focus stamps, and other objects pass at once. A non-zero mode checks
// an object of whatever kind.
bool zfApplies(OBJ** obj, short mode) {
    return mode != 0 || zfIsStamp(obj);
}

} // namespace

namespace q7n::camera {

ZFocusHooks& zFocusHooks() {
    return hooks::Hooks<ZFocusHooks>::get();
}

} // namespace q7n::camera

// Clears the whole byte of stamps, hidden objects and the rest alike, so the marker bit goes too.
long zFocusFlagDownAll() {
    long n = 0;
    zfForEach([&](OBJ** o) {
        zfSetFlag(o, 0);
        ++n;
        return true;
    });
    return n;
}

long zFocusFlagUpdateCell(LongPoint cell, UInt8 value) {
    long n = 0;
    zfForEach([&](OBJ** o) {
        // Stamps are skipped, so after a full rebuild their own byte stays 0. The value replaces
        // the whole byte, not just the type bits.
        if (!zfIsStamp(o) && zfSameCell(o, cell)) {
            zfSetFlag(o, value);
            ++n;
        }
        return true;
    });
    return n;
}

// Works in two passes, because a stamp can stand in the list behind the objects it governs. The
// first walk gathers one record per cell, the second writes the result to each cell. The values
// written are 0, 1 or 2, so a marker bit that was set before is gone afterwards.
long zFocusFlagUpdateAll(long) {
    struct CellRecord {
        LongPoint cell;
        UInt8 flag = 0;
        int enableCount = 0;
        int disableCount = 0;
        int markerCount = 0;
        int zfCount = 0;
        int afCount = 0;
    };
    zFocusFlagDownAll();
    std::vector<CellRecord> cells;
    zfForEach([&](OBJ** o) {
        const LongPoint c = zfCell(o);
        CellRecord* r = nullptr;
        for (CellRecord& k : cells)
            if (k.cell.h == c.h && k.cell.v == c.v) r = &k;
        const bool opened = r == nullptr;
        if (opened) {
            cells.push_back(CellRecord{c});
            // The pointer is taken after the push, because growing the vector can move its
            // records.
            r = &cells.back();
        }
        if (zfIsStamp(o)) {
            if (zfIsEnabled(o)) {
                ++r->enableCount;
                // Only the first enabled stamp sets the type. An autofocus stamp followed by a
                // manual one gives flag 2 and enableCount 2, so the cell is governed by autofocus
                // and reported as duplicated.
                if (r->flag == 0) r->flag = zfStampType(o);
                if (opened) (zfStampType(o) == 1 ? r->zfCount : r->afCount) = 1;
            } else {
                ++r->disableCount;
            }
        } else if (zfIsMarker(o)) {
            ++r->markerCount;
        }
        return true;
    });
    long duplicated = 0;
    for (const CellRecord& r : cells) {
        // An autofocus height would defocus the cell's fiducial marker: such a cell keeps flag 0.
        const UInt8 value = (r.flag == 2 && r.markerCount != 0) ? 0 : r.flag;
        if (r.enableCount == 0) {
            zFocusFlagUpdateCell(r.cell, 0);
        } else {
            // A duplicated cell is logged and counted but still gets its flag from the first
            // stamp.
            if (r.enableCount >= 2) {
                DebugPrintfWithTime("zfocusStamps is duplicated. ");
                ++duplicated;
            }
            zFocusFlagUpdateCell(r.cell, value);
        }
    }
    return duplicated;
}

long zFocusFlagUpdate(OBJ** stamp) {
    if (stamp == nullptr) {
        DebugPrintfWithTime("zFocusFlagUpdate:stamp is null\n");
        return 0;
    }
    // The kind is tested after the null check, since the test reads the record.
    if (!zfIsStamp(stamp)) return 0;
    return zFocusFlagUpdate(stamp, zfStampType(stamp));
}

// Replaces the whole byte, marker bit included; use the variants below to keep the other bits.
long zFocusFlagUpdate(OBJ** stamp, UInt8 value) {
    if (stamp == nullptr) {
        DebugPrintfWithTime("zFocusFlagUpdate:stamp is nil.");
        return 0;
    }
    return zfOthersOfCell(stamp, [&](UInt8) { return value; });
}

long zFocusFlagUpdateSetType(OBJ** stamp, int type) {
    if (stamp == nullptr || type < 0 || type > 2) return 0;
    // The marker bit survives. A byte of 6 (marker bit plus autofocus) with type 1 becomes (6 &
    // ~3) | 1 = 5.
    return zfOthersOfCell(stamp, [&](UInt8 f) { return UInt8((f & ~kTypeBits) | UInt8(type)); });
}

long zFocusFlagUpdateSetMarkerBit(OBJ** stamp, int on) {
    if (stamp == nullptr || (on != 0 && on != 1)) return 0;
    return zfOthersOfCell(stamp,
                          [&](UInt8 f) { return on ? UInt8(f | kMarkerBit) : UInt8(f & ~kMarkerBit); });
}

long zFocusFlagUpdateBit(OBJ** stamp, int on, int bit) {
    // The flag is one byte, hence bits 0 to 7. A result of 0 can mean a refused argument or a cell
    // with no other object.
    if (stamp == nullptr || bit < 0 || bit > 7) return 0;
    const UInt8 mask = UInt8(1u << bit);
    return zfOthersOfCell(stamp, [&](UInt8 f) { return on ? UInt8(f | mask) : UInt8(f & ~mask); });
}

UInt8 setZfocusFlag(OBJ** obj, int type) {
    if (obj == nullptr) return 0;
    UInt8 f = zfFlag(obj);
    if (type >= 0 && type <= 2) f = UInt8((f & ~kTypeBits) | UInt8(type));
    zfSetFlag(obj, f);
    return f;
}

long dupCheckzFocusCell(LongPoint cell) {
    long n = 0;
    zfForEach([&](OBJ** o) {
        // Hidden stamps count, unlike in the booking checks.
        if (zfIsStamp(o) && zfIsEnabled(o) && zfSameCell(o, cell)) ++n;
        return true;
    });
    return n;
}

long zFocusFlagUpdateCellAuto(LongPoint cell) {
    if (dupCheckzFocusCell(cell) != 0) return 0;
    long t = 0;
    zfForEach([&](OBJ** o) {
        if (!zfSameCell(o, cell)) return true;
        if (zfIsStamp(o)) {
            if (t == 0) t = zfStampType(o);
            return true;
        }
        if (t == 0)
            zfSetFlag(o, 0);
        else
            setZfocusFlag(o, int(t));
        return true;
    });
    return t;
}

long removeZfocusFlag(OBJ** stamp) {
    if (stamp == nullptr || !zfIsStamp(stamp)) return 0;
    // The cell is copied before the walk, and the 0 written below also clears the marker bit.
    const LongPoint cell = zfCell(stamp);
    long n = 0;
    zfForEach([&](OBJ** o) {
        if (((**o).flags & kObjFlagHidden) == 0 && zfSameCell(o, cell)) {
            zfSetFlag(o, 0);
            ++n;
        }
        return true;
    });
    return n;
}

// ---- booking --------------------------------------------------------------------------------

short BookingZfocusSta(OBJ** obj, short mode) {
    // With nothing to compare against, placing is allowed, so these early exits give 1 and not 0.
    if (obj == nullptr || getHeadObj() == nullptr || !zfApplies(obj, mode)) return 1;
    // The cell comes from the view and not from the object's own position, because that is where
    // the object would be placed.
    const LongPoint cell = q7n::camera::zFocusHooks().gNowScreenPoint();
    const char* conflict = zfFirstConflict(obj, [&](OBJ** o) -> const char* {
        // There is no cell test here: a single zBlock anywhere on the side refuses the stamp. The
        // stamp test below is tied to the cell, and mode 3 leaves it out.
        if (zfIsZBlock(o)) return kTextZBlock;
        if (mode != 3 && zfIsStamp(o) && zfSameCell(o, cell)) return kTextZFocus;
        return nullptr;
    });
    return conflict ? zfRefuse(conflict, mode == 2) : 1;
}

short BookingZfocusSta(OBJ** obj) {
    return BookingZfocusSta(obj, 0);
}

short BookingZfocusSta2(OBJ** obj, short anyKind, short checks, short silent, const char* key) {
    if (obj == nullptr || getHeadObj() == nullptr) return 1;
    if (anyKind == 0 && !zfIsStamp(obj)) return 1;
    const LongPoint cell = q7n::camera::zFocusHooks().gNowScreenPoint();
    // The caller's key replaces only the text for stamp conflicts; a zBlock conflict keeps its
    // own.
    const char* stampText = (key != nullptr && key[0] != 0) ? key : kTextZFocus;
    const char* conflict = zfFirstConflict(obj, [&](OBJ** o) -> const char* {
        if ((checks & 1) && zfIsZBlock(o)) return kTextZBlock;
        if (zfIsStamp(o) && zfSameCell(o, cell)) {
            // The bits combine: checks 6 refuses a stamp of either type in the cell, and checks 5
            // refuses a zBlock or an autofocus stamp but lets a manual one pass.
            const UInt8 t = zfStampType(o);
            if ((checks & 2) && t == 1) return stampText;
            if ((checks & 4) && t == 2) return stampText;
        }
        return nullptr;
    });
    return conflict ? zfRefuse(conflict, silent != 0) : 1;
}

short BookingZfocusSta2(OBJ** obj, short anyKind, short checks, short silent) {
    return BookingZfocusSta2(obj, anyKind, checks, silent, "");
}

short BookingBrevanderBlock(OBJ** obj, short mode) {
    if (obj == nullptr || getHeadObj() == nullptr || !zfApplies(obj, mode)) return 1;
    const char* conflict =
        zfFirstConflict(obj, [&](OBJ** o) { return zfIsZBlock(o) ? kTextZBlock : nullptr; });
    return conflict ? zfRefuse(conflict, mode == 2) : 1;
}

short BookingSpecialCell(OBJ** obj, short mode) {
    if (obj == nullptr || getHeadObj() == nullptr || !zfApplies(obj, mode)) return 1;
    // Mode 3 lets a manual stamp share a cell with markers and the other special objects; an
    // autofocus stamp is still checked.
    if (mode == 3 && zfIsStamp(obj) && zfStampType(obj) == 1) return 1;
    const LongPoint cell = q7n::camera::zFocusHooks().gNowScreenPoint();
    const char* conflict = zfFirstConflict(obj, [&](OBJ** o) -> const char* {
        if (!zfSameCell(o, cell)) return nullptr;
        if (zfIsMarker(o)) return kTextMarker;
        if ((**o).kind == kKindBADM) return kTextBadMark;
        if ((**o).kind == kKindIcon133 || (**o).kind == kKindIcon134) return kTextSideCheck;
        return nullptr;
    });
    return conflict ? zfRefuse(conflict, mode == 2) : 1;
}

// Looks for markers only, and has no exemption for manual stamps in mode 3, unlike
// BookingSpecialCell.
short BookingMarkerCell(OBJ** obj, short mode) {
    if (obj == nullptr || getHeadObj() == nullptr || !zfApplies(obj, mode)) return 1;
    const LongPoint cell = q7n::camera::zFocusHooks().gNowScreenPoint();
    const char* conflict = zfFirstConflict(
        obj, [&](OBJ** o) { return zfIsMarker(o) && zfSameCell(o, cell) ? kTextMarker : nullptr; });
    return conflict ? zfRefuse(conflict, mode == 2) : 1;
}
