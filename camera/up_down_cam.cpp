/*
 * Drives the lift that changes the focus height and picks heights from objects in the list. Apart
 * from the raw move, requests go through moveUpDownCam2, which runs moveUpDownCamAction directly
 * when the extra axis unit has a Z axis and under a temporary in-line type otherwise. The
 * remembered height (gMovePointZ_Block) and raised flag (gPosUpDownCam) decide whether a request
 * is skipped, so some callers preset the flag to force a command. The cell functions compare
 * against that height and mark focus stamps finished in their inspected field. The lift type must
 * be set first: with 0 nothing moves.
 */
#include "camera/up_down_cam.h"

#include <cstdlib>

#include "camera/bulk_trigger.h"
#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "camera/z_focus.h"
#include "files/file_hooks.h"
#include "machine/controller_flags.h"
#include "machine/extra_axis_unit.h"
#include "machine/fixed_positions.h"
#include "machine/loader_channel.h"
#include "machine/loader_sequencer.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "machine/stage_readback.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"

Q7N_HOOK_BAG(q7n::camera::UpDownCamHooks)

SInt32 gHasUpDownCam = 0;
SInt32 gPosUpDownCam = 0;
// While nonzero, moveUpDownCamAction sends the command even if the state says the lift is already
// there.
SInt32 gUpDownCamHeightEdit = 0;
SInt32 gZeroPointForDebug = 2800;

namespace {

constexpr long kInlineWithZ = 0x801;
constexpr long kDefaultStroke = 3000;
constexpr short kStopAlertList = 142;

bool upDownHasUnitZ() {
    return ePI04M_HasAxis(kExtraAxisKindZ) != nullptr;
}

bool upDownIsHidden(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

// Present: not hidden, or hidden for the moment when the caller counts those.
bool upDownIsPresent(OBJ** o, bool countHidden) {
    if (!upDownIsHidden(o)) return true;
    return countHidden && ((**o).flags & kObjFlagHiddenForMoment) != 0;
}

bool upDownInCell(OBJ** o, LongPoint cell) {
    return (**o).moveX == cell.h && (**o).moveY == cell.v;
}

LongPoint upDownCellOf(OBJ** o) {
    return LongPoint{(**o).moveX, (**o).moveY};
}

SInt16 upDownFocusType(OBJ** o) {
    return q7n::obj::get<SInt16>(o, kObjZFocusSubType);
}

SInt16 upDownFocusHeight(OBJ** o) {
    return q7n::obj::get<SInt16>(o, kObjZFocusHeight);
}

// The callback returns true to go on and false to stop. The next handle is read after the
// callback, so a callback must not dispose of its object.
template <class F> void forEachSideObj(F&& f) {
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o))
        if (!f(o)) return;
}

void liveViewAfterMove() {
    for (int i = 0; i < 3; ++i) doSGIdleIdle();
    // With the stop-live preference set, two more idle passes run with it at 0, then the saved
    // value is put back.
    const SInt32 stopLive = q7n::prefs::read<SInt32>(kPrefStopLiveImage);
    if (stopLive != 0) {
        q7n::prefs::write<SInt32>(kPrefStopLiveImage, 0);
        doSGIdleIdle();
        doSGIdleIdle();
        q7n::prefs::write<SInt32>(kPrefStopLiveImage, stopLive);
    }
}

// The move step: the axis or plate command, then the state. Returns 1 when a command went out
// and was answered; 0 when nothing had to move or the command failed (state unchanged).
UInt8 moveUpDownCamAction(long height, long flags) {
    // Type 3 goes to the asked height; types 1 and 2 only take from it whether to rise, and use
    // the stored plate rise. The standard height is added to the command but not remembered: on
    // type 3 with standard height 50, a request for 120 commands 170 and leaves gMovePointZ_Block
    // at 120.
    long offset = getSideStandardHeight(gSide);
    bool changed = false;
    long target = 0;
    if (gHasUpDownCam == 3) {
        changed = height != gMovePointZ_Block;
        target = height;
        if (flags & 1) offset = 0;
    } else {
        target = q7n::prefs::read<SInt32>(kPrefPlateRise);
    }
    if (height != 0) {
        // On types 1 and 2 changed stays false, so a raised plate ignores a new plate rise unless
        // gUpDownCamHeightEdit is set.
        if (!changed && gPosUpDownCam != 0 && gUpDownCamHeightEdit == 0) return 0;
        if (moveBackUpPlate2(target + offset) == 0) return 0;
        gPosUpDownCam = 1;
        gMovePointZ_Block = SInt32(target);
        return 1;
    }
    if (changed || gPosUpDownCam == 1 || gUpDownCamHeightEdit != 0) {
        if (moveBackUpPlate2(offset) == 0) return 0;
        gPosUpDownCam = 0;
        gMovePointZ_Block = 0;
        return 1;
    }
    return 0;
}

// Runs an operation with the in-line type that reaches the sequencer's Z functions (types 2 and
// 3 without it), put back before returning.
template <class F> auto withSequencerInlineType(F&& f) {
    // The saved type is published before the switch, so code running inside f can still learn the
    // real one.
    const long saved = GetVelkoraInlineType();
    const bool temporary = gHasUpDownCam == 2 || gHasUpDownCam == 3;
    gZAxis_VirtualVelkoraInlineType = SInt32(saved);
    if ((saved & 1) == 0 && temporary) SetVelkoraInlineType(kInlineWithZ);
    auto r = f();
    if (temporary && GetVelkoraInlineType() != saved) SetVelkoraInlineType(saved);
    // Cleared on every lift type: a saved type left behind would tell the loader's alerts that a
    // temporary type is still in force.
    gZAxis_VirtualVelkoraInlineType = 0;
    return r;
}

// A move of an autofocus stamp's height under the plain lighting world.
void moveUnderWorldZero(long height, long world) {
    // The height is approached with world 0 active and the given world is switched back
    // afterwards. When that world is 0 already, no switch is made.
    if (world == 0) {
        moveUpDownCam2(height, 0);
        return;
    }
    SwitchWorld(0);
    moveUpDownCam2(height, 0);
    SwitchWorld(UInt8(world));
    RunCurrentEventLoop(0.06);
    doSGIdleIdle();
}

void setFinished(OBJ** o) {
    (**o).inspected = 1;
}

} // namespace

namespace q7n::camera {

UpDownCamHooks& upDownCamHooks() {
    return hooks::Hooks<UpDownCamHooks>::get();
}

// Connects the hook bags of the file, event, fixed-position and origin code to the functions
// below, so it must run before those callers rely on them.
void registerUpDownCamHooks() {
    auto& fileHooks = hooks::Hooks<files::CameraFileHooks>::get();
    fileHooks.setHasUpDownCam = [](short type) { setHasUpDownCam(type); };
    fileHooks.zFocusFlagUpdateAll = [](long side) { zFocusFlagUpdateAll(side); };
    hooks::Hooks<machine::MachineEventHooks>::get().isOstrim = [] { return isOstrim(); };
    hooks::Hooks<machine::FixedPositionHooks>::get().moveUpDownCamCalibrationPosition = [] {
        moveUpDownCamCalibrationPosition();
    };
    auto& origin = hooks::Hooks<machine::OriginHooks>::get();
    origin.forgetUpDownCamCalibration = [] { clearUpDownCamCalibrationPosition(); };
    origin.moveUpDownCamZeroPoint = [](long flags) { return moveUpDownCamZeroPoint(flags) != 0; };
}

void resetUpDownCamForTest() {
    gHasUpDownCam = 0;
    gPosUpDownCam = 0;
    gMovePointZ_Block = 0;
    gUpDownCamHeightEdit = 0;
    gIsUpDownCamCalibrationPosition = 0;
    gZeroPointForDebug = 2800;
    gZAxis_VirtualVelkoraInlineType = 0;
}

} // namespace q7n::camera

long getHasUpDownCam() {
    return gHasUpDownCam;
}

void setHasUpDownCam(long type) {
    gHasUpDownCam = SInt32(type);
}

bool isOstrim() {
    // Type 3 alone does not count; it needs the desktop flag.
    return gHasUpDownCam == 1 || gHasUpDownCam == 2 || gIsOstrimDesktop != 0;
}

bool isOstrimDesktop() {
    return gIsOstrimDesktop != 0;
}

long getPosUpDownCam() {
    return gPosUpDownCam;
}

void setPosUpDownCam(long raised) {
    // Nothing moves here, but the next request is affected: with 1, a height of 0 is commanded
    // again, while an unchanged nonzero height is skipped outside a height edit.
    gPosUpDownCam = SInt32(raised);
}

long getCurrentMovePointZ() {
    return gMovePointZ_Block;
}

SInt16 getSideStandardHeight(long side) {
    // The two sides are adjacent 16-bit values, so side 1 lies 2 bytes after side 0. Any other
    // side reads as height 0.
    if (side != 0 && side != 1) return 0;
    return q7n::config::get<SInt16>(kConfigUpDownStdHeight + 2 * std::size_t(side));
}

void setSideStandardHeight(long side, SInt16 height) {
    if (side != 0 && side != 1) return;
    q7n::config::set<SInt16>(kConfigUpDownStdHeight + 2 * std::size_t(side), height);
}

UInt8 moveUpDownCam2(long height, long flags) {
    if (gHasUpDownCam == 0) return 0;
    // A failed check turns the request into a return to the standard height, not a refusal, so
    // callers read gMovePointZ_Block to learn where the lift went.
    if (!checkMovableZAxisAtRealPos()) height = 0;
    // Any move through here ends the calibration position; moveUpDownCamCalibrationPosition sets
    // the mark again after its own move succeeds.
    gIsUpDownCamCalibrationPosition = 0;
    UInt8 result = 0;
    if (upDownHasUnitZ())
        result = moveUpDownCamAction(height, flags);
    else
        result = withSequencerInlineType([&] { return moveUpDownCamAction(height, flags); });
    // In trigger mode the result is 0 and the live view is not refreshed, even if the lift moved
    // and its state was updated.
    if (CBulkTrigger::singleton->nowTriggerMode()) return 0;
    if (result == 1) liveViewAfterMove();
    return result;
}

UInt8 moveUpDownCam(long height) {
    return moveUpDownCam2(height, 0);
}

UInt8 moveUpDownCamOfSide() {
    if (gHasUpDownCam != 3) return 0;
    // Marking the lift raised keeps a request for height 0 from being skipped when the height is
    // already 0. If the side changes and its standard height goes from 50 to 80, the height stays
    // 0 but the axis still has to move.
    gPosUpDownCam = 1;
    return moveUpDownCam2(0, 0);
}

UInt8 moveUpDownCamZeroPoint(long flags) {
    if (gHasUpDownCam != 3) return 0;
    // Forced in the same way; bit 0 of flags also leaves out the side's standard height, so the
    // axis goes to 0 itself.
    gPosUpDownCam = 1;
    return moveUpDownCam2(0, flags);
}

short moveToUpDownCam(long raw) {
    if (gHasUpDownCam == 0) return 0;
    // A raw position bypasses the remembered height and raised flag, which keep their values.
    // Types 1 and 2 run only the idle passes and still return 1.
    if (gHasUpDownCam == 3) withSequencerInlineType([&] { return moveZAxis(raw, true); });
    for (int i = 0; i < 3; ++i) doSGIdleIdle();
    return 1;
}

SInt16 getZeroPointUpDownCam() {
    if (gHasUpDownCam == 0) return 0;
    // On type 3 the unit's own axis wins when present, so a value from setZeroPositionUpDownCam
    // shows only without it or on the other types.
    if (gHasUpDownCam == 3)
        if (CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ)) return SInt16(z->zeroPoint());
    return SInt16(gZeroPointForDebug);
}

void setZeroPositionUpDownCam(long value) {
    if (gHasUpDownCam != 0) gZeroPointForDebug = SInt32(value);
}

long getStrokeUpDownCam() {
    if (gHasUpDownCam == 0) return 0;
    if (gHasUpDownCam == 3)
        if (CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ)) return z->stroke();
    return kDefaultStroke;
}

UInt8 moveUpDownCamCalibrationPosition() {
    if (gHasUpDownCam != 3) return 0;
    const long h = q7n::prefs::read<SInt32>(kPrefCalibrationZ);
    // Preset so that an unchanged height is still commanded: height 0 needs the flag at 1, a
    // nonzero one needs it at 0. The move's flag 1 leaves out the side's standard height.
    gPosUpDownCam = h == 0 ? 1 : 0;
    const UInt8 r = moveUpDownCam2(h, 1);
    if (r != 0) gIsUpDownCamCalibrationPosition = 1;
    return r;
}

bool isUpDownCamCalibrationPosition() {
    // Reading consumes the mark: a second call in a row returns false.
    const bool mark = gIsUpDownCamCalibrationPosition != 0;
    gIsUpDownCamCalibrationPosition = 0;
    return mark;
}

void clearUpDownCamCalibrationPosition() {
    gIsUpDownCamCalibrationPosition = 0;
}

long incUpDownCam(long direction) {
    if (direction != -1 && direction != 1) return gMovePointZ_Block;
    // One step is 10 units, 0.10 mm: from 120, direction -1 asks for 110. The height is read back
    // after the move, so a failed command returns the old value.
    const long target = gMovePointZ_Block + 10 * direction;
    moveUpDownCam2(target, 0);
    return gMovePointZ_Block;
}

long waitZAxisMovePosition(long target) {
    if (gHasUpDownCam != 3) return 0;
    auto& h = q7n::camera::upDownCamHooks();
    const std::uint64_t start = q7n::time::microseconds();
    int hits = 0;
    while (q7n::time::microseconds() - start < 5'000'000u) {
        // Three readings within 10 units of the target end the wait, counted in total and not in a
        // row. The third leaves before the sleep, so the shortest wait is about 0.4 s. The result
        // is 0 on arrival and on timeout alike.
        if (std::labs(getZAxisRelativePosition() - target) <= 10 && ++hits >= 3) break;
        const short code = h.idleStep();
        // Codes -16, -17 and -18 show alert items 17, 18 and 19; the wait goes on after them.
        if (code == -16 || code == -17 || code == -18) {
            doError(kStopAlertList, short(1 - code));
            needGotoOrigin = 1;
        }
        q7n::time::sleepMicros(200'000);
    }
    return 0;
}

void cellUpDownCame(OBJ** obj) {
    if (gHasUpDownCam != 3 || obj == nullptr) return;
    // zMovePoint counts only with the special-block flag; any other object wants height 0, which
    // brings the axis down after a special block.
    const long target = ((**obj).blockFlags & kObjBlockSpecial) ? (**obj).zMovePoint : 0;
    if (target == gMovePointZ_Block) return;
    // The edit flag gets the command sent even when moveUpDownCam2 falls back to height 0 and the
    // lift is already recorded there.
    gUpDownCamHeightEdit = 1;
    moveUpDownCam2(target, 0);
    gUpDownCamHeightEdit = 0;
    gPosUpDownCam = target != 0 ? 1 : 0;
}

namespace {

void cellUpDownCamIfHigher(OBJ** obj) {
    if (gHasUpDownCam != 3 || obj == nullptr) return;
    const long h = ((**obj).blockFlags & kObjBlockSpecial) ? (**obj).zMovePoint : 0;
    // Raises only: at height 150, a block wanting 120 changes nothing. Of the two callers below,
    // gMMCBIsTHT lets just one act.
    if (h > gMovePointZ_Block) cellUpDownCame(obj);
}

} // namespace

void cellUpDownCam2(OBJ** obj) {
    if (gMMCBIsTHT) cellUpDownCamIfHigher(obj);
}

void cellUpDownCam3(OBJ** obj) {
    if (!gMMCBIsTHT) cellUpDownCamIfHigher(obj);
}

long zFocusUpDownCell(LongPoint cell, long flags) {
    if (gHasUpDownCam != 3) return 0;
    long result = 0;
    int count = 0;
    long used = 0;
    forEachSideObj([&](OBJ** o) {
        if (upDownIsHidden(o) || (**o).kind != kKindZFocus || upDownFocusType(o) != kZFocusManual)
            return true;
        if (!upDownInCell(o, cell)) return true;
        // Bit 0 of flags includes finished stamps; bit 1 passes over those not above the current
        // height.
        if (!(flags & 1) && (**o).inspected != 0) return true;
        const long h = upDownFocusHeight(o);
        if ((flags & 2) && h <= gMovePointZ_Block) return true;
        // Only the first match moves the axis. With bit 1 the current height is compared afresh
        // for each stamp: from 0 with stamps 120, 80 and 150, a successful move goes to 120, 80 is
        // passed over unfinished, and 150 is marked finished without a move.
        if (count == 0) {
            moveUpDownCam2(h, 0);
            used = h;
            result = 1;
        }
        ++count;
        setFinished(o);
        return true;
    });
    if (count >= 2)
        DebugPrintfWithTime("zFocusUpDownCell:warning:multi zFocusStamps:%d height:%ld ", count, used);
    return result;
}

long zAutoFocusUpDownCell(LongPoint cell, long mode) {
    return zAutoFocusUpDownCell(cell, mode, nullptr);
}

long zAutoFocusUpDownCell(LongPoint cell, long mode, OBJ** obj) {
    if (gHasUpDownCam != 3) return 0;
    long world = 0;
    // An object's own cell replaces the argument, and its moves may switch worlds. Without an
    // object, world stays 0 and nothing is switched.
    if (obj != nullptr) {
        cell = upDownCellOf(obj);
        world = gWantsWorld;
    }
    int count = 0;
    forEachSideObj([&](OBJ** o) {
        if (upDownIsHidden(o) || (**o).kind != kKindZFocus || upDownFocusType(o) != kZFocusAuto) return true;
        if (!upDownInCell(o, cell)) return true;
        const bool finished = (**o).inspected != 0;
        // Mode 0 drops finished stamps before counting, so an unfinished one behind them can still
        // be the first.
        if (mode == 0 && finished) return true;
        ++count;
        // The first counted stamp uses up the mode's action even when that does nothing, as with
        // an unselected stamp in mode 4. Later ones are marked finished in every mode.
        if (count > 1) {
            setFinished(o);
            return true;
        }
        const long h = upDownFocusHeight(o);
        const bool selected = ((**o).flags & kObjFlagSelected) != 0;
        // Stores the height reached, which differs from the one asked for when the move failed or
        // fell back to 0.
        auto storeReached = [&] { q7n::obj::set<SInt16>(o, kObjZFocusHeight, SInt16(gMovePointZ_Block)); };
        switch (mode) {
        case 0:
        case 1:
            moveUnderWorldZero(h, world);
            storeReached();
            setFinished(o);
            break;
        case 2:
            moveUpDownCam2(h, 0);
            break;
        case 3:
            if (finished)
                moveUpDownCam2(h, 0);
            else
                moveUnderWorldZero(h, world);
            setFinished(o);
            break;
        case 4:
            if (!selected) break;
            if (finished) {
                moveUpDownCam2(h, 0);
            } else {
                moveUnderWorldZero(h, world);
                storeReached();
            }
            setFinished(o);
            break;
        case 5:
            if (!finished) break;
            moveUpDownCam2(h, 0);
            setFinished(o);
            break;
        case 6:
            // Raises only, and leaves this stamp's finished mark as it was.
            if (h > gMovePointZ_Block) moveUpDownCam2(h, 0);
            break;
        default:
            break;
        }
        return true;
    });
    if (count >= 2) {
        DebugPrintfWithTime("zFocusUpDownCell:warning:multi zFocusStamps:%d movePoint:%ld,%ld", count,
                            long(cell.h), long(cell.v));
        // The result counts matching stamps, not moves.
        return count;
    }
    return count == 1 ? 1 : 0;
}

// ---- existence tests --------------------------------------------------------------------------

namespace {

long existZFocusStampWhere(long kind, bool countHidden, const LongPoint* cell) {
    long result = 0;
    forEachSideObj([&](OBJ** o) {
        if ((**o).kind != kKindZFocus) return true;
        if (cell && !upDownInCell(o, *cell)) return true;
        // Kind 0 takes any type and walks on past absent stamps. Kinds 1 and 2 mean subtypes 0 and
        // 1 and stop at the first such stamp: if it is hidden, the answer is 0 even with a visible
        // one further on.
        if (kind == 0) {
            if (!upDownIsPresent(o, countHidden)) return true;
            result = 1;
            return false;
        }
        if (upDownFocusType(o) != kind - 1) return true;
        // The first stamp of that type decides.
        result = upDownIsPresent(o, countHidden) ? 1 : 0;
        return false;
    });
    return result;
}

} // namespace

long existZFocusStamp(long kind, int countHidden) {
    if (kind < 0 || kind > 2) return 0;
    return existZFocusStampWhere(kind, countHidden != 0, nullptr);
}

long existZFocusStamp(long kind) {
    return existZFocusStamp(kind, 0);
}

long existZFocusStamp() {
    return existZFocusStamp(0, 0);
}

long existZFocusStamp(long kind, OBJ** obj, int countHidden) {
    if (obj == nullptr || kind < 0 || kind > 2) return 0;
    const LongPoint cell = upDownCellOf(obj);
    return existZFocusStampWhere(kind, countHidden != 0, &cell);
}

long existZFocusStamp(long kind, OBJ** obj) {
    return existZFocusStamp(kind, obj, 0);
}

long existZFocusStampPlane() {
    long found = 0;
    forEachSideObj([&](OBJ** o) {
        if ((**o).kind == kKindZFocus && !upDownIsHidden(o)) found = 1;
        return found == 0;
    });
    return found;
}

long existObjInCell(long skip, OBJ** obj, SInt16 kind) {
    // A nonzero skip answers 0 without a search. The walk does not leave obj out, so it counts
    // itself when visible and of the asked kind.
    if (skip != 0 || obj == nullptr) return 0;
    const LongPoint cell = upDownCellOf(obj);
    long found = 0;
    forEachSideObj([&](OBJ** o) {
        if (!upDownIsHidden(o) && (**o).kind == kind && upDownInCell(o, cell)) found = 1;
        return found == 0;
    });
    return found;
}

long existSideCheckStampInCell(long skip, OBJ** obj) {
    if (skip != 0 || obj == nullptr) return 0;
    const LongPoint cell = upDownCellOf(obj);
    long found = 0;
    forEachSideObj([&](OBJ** o) {
        const SInt16 k = (**o).kind;
        if (!upDownIsHidden(o) && (k == kKindIcon133 || k == kKindIcon134) && upDownInCell(o, cell))
            found = 1;
        return found == 0;
    });
    return found;
}

long existBadBlockStampInCell(long, OBJ**) {
    return 0;
}

long checkChangeWorldOfCell(long skip, OBJ** obj) {
    if (skip != 0 || obj == nullptr || getHeadObj() == nullptr) return 0;
    // An object in world 0 answers 0 before the walk; otherwise one visible object of any kind in
    // the cell is enough.
    if ((**obj).worldNo == 0) return 0;
    const LongPoint cell = upDownCellOf(obj);
    long found = 0;
    forEachSideObj([&](OBJ** o) {
        if (!upDownIsHidden(o) && upDownInCell(o, cell)) found = 1;
        return found == 0;
    });
    return found;
}

long existMarkerInCell(OBJ** obj) {
    if (obj == nullptr) return 0;
    const LongPoint cell = upDownCellOf(obj);
    long kind = 0;
    forEachSideObj([&](OBJ** o) {
        const SInt16 k = (**o).kind;
        // The first visible marker's kind is the result, so a find is negative (-3 to -1) and
        // callers must test for nonzero, not for greater than 0.
        if (!upDownIsHidden(o) && k >= -3 && k <= -1 && upDownInCell(o, cell)) kind = k;
        return kind == 0;
    });
    return kind;
}
