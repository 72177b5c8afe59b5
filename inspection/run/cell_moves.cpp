// Stage moves of the inspection run: the move to the chosen cell, the Z axis and the capture, and
// in high-speed mode the pipelined move to the following cell.
//
// A pipelined move is started without waiting for the controller's prompt and left pending in
// gPendProm ('>' while the prompt is still due, '<' once the controller line has seen it) with
// its target in gNextNearRecoveryPoint. The next moveToCell settles it first: a prompt that does
// not come in the move time gets one "E" line and one re-issue of the move; a second miss stops
// the run (error 16 of list 128, pause button lit, runContFlag cleared).
#include <algorithm>
#include <cstdint>

#include "camera/bulk_trigger.h"
#include "camera/camera_hooks.h"
#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/shell_port.h"
#include "camera/up_down_cam.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/block_queue.h"
#include "inspection/fillet/fillet_lighting.h"
#include "inspection/markers/marker_buttons.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/run/cell_order.h"
#include "inspection/run_state.h"
#include "machine/command_channel.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/ui/command_buttons.h"

namespace {

using q7n::obj::next;

// Configuration entries read here.
constexpr int kConfigRetries = 3;
constexpr int kConfigExtraCapture = 49;

bool shortestTour() {
    return myConfig[kConfigShortestTour] != 0;
}

bool triggering() {
    return CBulkTrigger::singleton->nowTriggerMode() != 0;
}

// The command row's pause command, active while the pause button is lit.
constexpr short kCommandPause = 8;

bool pauseLit() {
    return q7n::ui::activeCommandJob() == kCommandPause;
}

void lightPauseButton() {
    q7n::ui::activePauseButton();
}

bool stepMode() {
    return gRunMode != 0;
}

bool ownZBlockObject(OBJ** o) {
    return o && (UInt16((**o).blockFlags) & kOwnZBlockObject) != 0;
}

bool zoomed(OBJ** o) {
    return o && ((**o).flags & kObjFlagZoomed) != 0;
}

void idleLiveView() {
    doSGIdleIdle();
}

// The up-down camera's height for a cell whose Z focus did not settle in one step.
void fallBackHeight(OBJ** cellObj) {
    if (!ownZBlockObject(cellObj)) moveUpDownCam(0);
}

// With a Z axis that follows the stage, an object of a block with its own height goes there.
void ownBlockHeight(OBJ** cellObj) {
    if (getHasUpDownCam() == 3 && ownZBlockObject(cellObj)) moveUpDownCam((**cellObj).zMovePoint);
}

// A failed move: the run stops unless the operator had paused it already.
signed char moveFailed() {
    ::doSGUnPause(1);
    if (pauseLit()) return 0;
    if (!readErrorSignal() && !errorEvent) doError(128, 16);
    runContFlag = 0;
    lightPauseButton();
    return 0;
}

// The fillet-light outputs for a cell, and the side lamp off when the cell has no fillet object.
void filletLights(LongPoint position, short block) {
    if (!gHasKindOfWorldObj && !gHasFilletObj) return;
    const UInt8 sendCommand = gSendCommand;
    if (triggering()) gSendCommand = 0;
    OBJ** fillet = SetFilletObjCondition(position, block);
    gSendCommand = sendCommand;
    if (fillet) return;
    if (q7n::machine::gSideLampOnOff == 2) q7n::machine::setSideLamp(0);
}

// Settles the pipelined move started by the previous cell: the prompt, or one retry.
bool settlePendingMove() {
    ModemLine line;
    if (gPendProm == '>') {
        if (waitPromptOnly(line, getAptpWiatTime(), delayProm) != 1) {
            if (readErrorSignal() || errorEvent || !gAptpNoWaitProm) return false;
            idleLiveView();
            ::doSGPause();
            sendDatas("E\r\n");
            q7n::time::sleepTicks(kMoveRetryTicks);
            clearModemBuffer();
            if (!AptpNoWaitProm(gNextNearRecoveryPoint.h, gNextNearRecoveryPoint.v)) return false;
            if (waitPromptOnly(line, getAptpWiatTime(), delayProm) != 1) return false;
        }
    } else if (gPendProm == '<' && isFWVideo) {
        const std::uint64_t passed = q7n::time::microseconds() - gMoveStartTime;
        if (passed < kSettleMicros)
            q7n::time::sleepMicros(std::int64_t(kSettleMicros - passed) / 1000 * 1000);
        if (!(gHasDOAL && gWantsWorld)) idleLiveView();
    }
    gAptpNoWaitProm = 0;
    gPendProm = 0;
    return true;
}

// The capture at a cell the pipelined move brought the stage to.
void captureSettledCell(WindowRef window, GWorldPtr world, LongPoint position, OBJ** cellObj,
                        unsigned long loopCount) {
    if (zFocusUpDownCell(position, 1) < 1 &&
        (!gNowReTry || !gLoopCapture || gLoopCapture - long(loopCount) == 1)) {
        if (zAutoFocusUpDownCell(position, 1, cellObj) < 1) fallBackHeight(cellObj);
    }
    ownBlockHeight(cellObj);
    ::doSGUnPause(gHasDOAL && gWantsWorld ? 0 : 1);
    capture();
    if (window && world) q7n::camera::waitCaptreDelay(window);
}

// The move and capture of a cell with the stage at rest; false when the move failed.
bool moveAndCapture(WindowRef window, GWorldPtr world, LongPoint position, OBJ** start, OBJ** cellObj,
                    unsigned long loopCount) {
    const bool trig = triggering();
    const bool zoom = zoomed(cellObj) && gWorld == gVDWorld;
    filletLights(position, 0);
    if (!trig && getHasUpDownCam() != 3 && zFocusUpDownCell(position, 3) < 1) {
        const long r = zAutoFocusUpDownCell(position, 6, cellObj);
        if (r < 0) DebugPrintfWithTime("zAutoFocusUpDownCell Error:%d", int(r));
    }
    if (!q7n::camera::moveAndCaptre(window, world, position, Boolean(zoom))) return false;
    if (trig) return true;
    if (zFocusUpDownCell(position, 1) < 1) {
        const long mode =
            (gNowReTry && gLoopCapture && loopCount) ? (gLoopCapture - long(loopCount) == 1 ? 1 : 2) : 1;
        const long r = zAutoFocusUpDownCell(position, mode, cellObj);
        if (r <= 0) {
            if (gzFocusCount == 0 && gzAutoFocusCount == 0)
                cellUpDownCame(start);
            else
                fallBackHeight(cellObj);
        }
        ownBlockHeight(cellObj);
        if (r > 0 && getHasUpDownCam() == 3) {
            if (!q7n::camera::moveAndCaptre(window, world, position, Boolean(zoom))) return false;
            for (int i = 0; i < 3; ++i) capture();
        }
    }
    return true;
}

// The first unfinished, unhidden object of the next remaining block away from the present cell,
// nearest to the start object; markers and bad marks of the block go first.
OBJ** nextBlockObject(OBJ** start, LongPoint present) {
    OBJ** block = q7n::inspection::getRemainBlock();
    if (!block) return nullptr;
    const SInt16 number = (**block).blockNo;
    const LongPoint from = start ? LongPoint{(**start).moveX, (**start).moveY} : present;
    OBJ** best = nullptr;
    std::int64_t bestScore = INT64_MAX;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        const OBJ& r = **o;
        if (r.blockNo != number || r.inspected || (r.flags & kObjFlagHidden)) continue;
        if (r.moveX == present.h && r.moveY == present.v) continue;
        if (r.kind == kKindMarker1 || r.kind == kKindMarker2 || r.kind == kKindBADM) return o;
        if (!shortestTour()) return o;
        const std::int64_t dx = std::abs(std::int64_t(r.moveX) - from.h) >> 3;
        const std::int64_t dy = std::abs(std::int64_t(r.moveY) - from.v) >> 3;
        if (dx * dx + dy * dy < bestScore) {
            bestScore = dx * dx + dy * dy;
            best = o;
        }
    }
    return best;
}

// Starts the move to the cell after this one without waiting for its prompt.
signed char startPipelinedMove(WindowRef, OBJ** start, LongPoint position, OBJ** cellObj) {
    LongPoint nextCell = position;
    OBJ** nextObj = nullptr;
    const long found = shortestTour() ? getNextInspectPos_TSP(getHeadObj(), &nextCell, &nextObj, position)
                                      : getInspectManuPendPos(getHeadObj(), &nextCell, &nextObj);
    short block = 0;
    if (found == kNoCell || !nextObj) {
        nextObj = nextBlockObject(start, position);
        if (!nextObj) return 1;
        nextCell = LongPoint{(**nextObj).moveX, (**nextObj).moveY};
        block = (**nextObj).blockNo;
        registSubAid(block);
    }
    const bool zoom = zoomed(nextObj) || zoomed(cellObj);
    if ((**nextObj).kind == kKindCELLA && (**nextObj).inspected == 0) ++gHasCellAid2;
    filletLights(nextCell, block);
    gNextNearRecoveryPoint = nextCell;
    const LongPoint here = getRealPos();
    if (!AptpNoWaitProm(nextCell.h, nextCell.v)) return 0;
    q7n::camera::recordStagePosition(here, nextCell);
    q7n::camera::DZoom2(gWorld == gVDWorld && zoom ? 1 : 0);
    gPendProm = '>';
    return 1;
}

} // namespace

signed char moveToCell(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj, LongPoint* cellPos,
                       unsigned long loopCount) {
    *cellPos = LongPoint{-1, -1};
    *cellObj = nullptr;
    OBJ** head = getHeadObj();

    // 1. The choice.
    long found;
    if (triggering()) {
        const LongPoint last = CBulkTrigger::singleton->getLastPosition();
        found = shortestTour() ? getNextInspectPos_TSP(head, cellPos, cellObj, last)
                               : getNextInspectPos2(head, cellPos, cellObj);
        if (found == kNoCell) return 0;
        CBulkTrigger::singleton->setInspectionObject(*cellObj);
    } else {
        found = shortestTour() ? getNextInspectPos(head, cellPos, cellObj)
                               : getNextInspectPos2(head, cellPos, cellObj);
    }
    if (found == kNoCell) {
        *cellPos = LongPoint{-1, -1};
        *cellObj = nullptr;
        if (!q7n::inspection::getRemainBlock()) {
            if (!stepMode()) return 0;
            for (OBJ** o = head; o; o = next(o))
                if (((**o).flags & (kObjFlagSelected | kObjFlagNG)) == (kObjFlagSelected | kObjFlagNG))
                    (**o).flags &= ~UInt32(kObjFlagSelected);
            return -1;
        }
    }

    // 2. and 3. The stage to the cell, the Z axis and the capture.
    LongPoint position = *cellPos;
    if (gPendProm != 0) {
        if (!settlePendingMove()) return moveFailed();
        // The stage stands at the pending target: that is the cell.
        position = *cellPos = gNextNearRecoveryPoint;
        captureSettledCell(window, world, position, *cellObj, loopCount);
    } else if (position.h != -1 || position.v != -1) {
        if (!moveAndCapture(window, world, position, start, *cellObj, loopCount)) {
            runContFlag = 0;
            lightPauseButton();
            return 0;
        }
    }

    // 4. The common end.
    gHasCellAid2 = 0;
    if (myConfig[kConfigExtraCapture] != 0) {
        capture();
    } else if (*cellObj && (***cellObj).kind == kKindCELLA &&
               ((***cellObj).flags204 & kCellAidExtraCaptures) == kCellAidExtraCaptures) {
        capture();
        capture();
    }
    q7n::camera::CaptreZoomUnZoom(position, world);
    gRedWorldPtr = nullptr;
    if (gSideLampFF_Mode && gWorld != gVDWorld)
        q7n::hooks::Hooks<q7n::camera::PictureGrabHooks>::get().CaptureRedScreen();

    // 5. Without pipelining, or in step mode, the cell is done.
    if (!turboSw) {
        gPendProm = 0;
        return 1;
    }
    if (stepMode()) return 1;
    // 6. The move to the following cell starts now.
    return startPipelinedMove(window, start, position, *cellObj);
}

signed char moveToCell(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj, LongPoint* cellPos) {
    return moveToCell(window, world, start, cellObj, cellPos, 0);
}

Boolean doAdjustMarker(WindowRef window, Point where) {
    return markerButton(window, where, gWorld, q7n::prefs::read<SInt16>(0));
}
