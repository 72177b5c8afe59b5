/*
 * Drives the stage to preset positions stored in preferences and keeps the recorded position,
 * door, lamps and speed in step with each move. The put move is the long path: origin check, a
 * first stop or the leave event, standard lighting, a temporary speed, the move itself, the door,
 * and finally the arrival event. The shorter moves announce the departure with eventOut(10) or ask
 * the operator, then go straight to their target. gMyPosition ties them together, since the
 * confirmation before leaving depends on the put move having recorded its arrival there.
 */
#include "machine/fixed_positions.h"

#include <cstdio>

#include "machine/ab_continuous_mode.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_errors.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/settings/prefers.h"
#include "platform/base/not_yet.h"
#include "platform/ui/alerts.h"

Q7N_HOOK_BAG(q7n::machine::FixedPositionHooks)

namespace {

constexpr short kPutPosition = 4;
constexpr short kLeftPutPosition = 9;
constexpr short kServicePosition = 10;

q7n::machine::FixedPositionHooks& positionHooks() {
    return q7n::hooks::Hooks<q7n::machine::FixedPositionHooks>::get();
}

SInt32 positionPref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

bool putMachineHasDoor() {
    return (gMachineFlags & 0x40) != 0;
}

// The desktop MQ7NF board without its eject flag.
bool putDesktopWithoutEject() {
    return gMMCBIsMQ7NF && !(gMachineFlags & 0x10);
}

// The form goes to snprintf with one long, so it must hold exactly one %ld. A zero result from
// sendToRobot is reported as false.
bool sendSpeedCommand(const char* form, long value) {
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, form, value);
    return sendToRobot(cmd, 60) != 0;
}

// The standard camera set back and the side lamp off (the RGB board with the second DOAL only
// leaves the flip-flop mode).
void putStandardLighting() {
    q7n::machine::calibrationPort().ResetTempCalibrate();
    if (gHasDOAL2 && gMMCBIs198_RGB)
        gSideLampFF_Mode = false;
    else
        q7n::machine::setSideLamp(0);
}

// Step 3 of the put move on a machine with a door: the stage first stops inside the travel.
bool settleInsideTravel(long putY, bool* sent, void (*idle)()) {
    // Works on gMyPosition as a borrowed value: it is saved here and restored after the stop, so
    // this intermediate halt is not recorded as a position of its own. mmcb_max_min_error_off is 2
    // only while the stop is commanded, and returns to 0 whether or not the move succeeded.
    const SInt16 saved = gMyPosition;
    LongPoint here = realPos;
    PutInMoveArea(&here);
    mmcb_max_min_error_off = 2;
    bool ok = true;
    if (putDesktopWithoutEject() && gVelkoraInlineType == 0) {
        const long y = realPos.v;
        getRobotPosition(false);
        const LongPoint read = realPos;
        realPos.v = y;
        if (putY < read.v) {
            // The desktop stage ejects toward the operator: it only needs to get going.
            ok = AptpNoWaitProm(read.h, read.v);
            *sent = ok;
        } else {
            ok = AptpNoAid(here.h, here.v, idle);
        }
    } else {
        ok = AptpNoAid(here.h, here.v, idle);
    }
    mmcb_max_min_error_off = 0;
    gMyPosition = saved;
    return ok;
}

} // namespace

void PutInMoveArea(LongPoint* p) {
    const long offX = positionPref(1330) + gRazuRuvOffsetX;
    const long offY = positionPref(1334) + gRazuRuvOffsetY;
    if (p->h + offX < 0) p->h = 0;
    // The limit counts the offset as well. With a travel of 300000 and an offset of 2000, an x of
    // 299500 would reach 301500, so it is cut to 298000. X and Y are limited independently.
    if (p->h + offX > positionPref(kPrefStageTravelX)) p->h = positionPref(kPrefStageTravelX) - offX;
    if (p->v + offY < 0) p->v = 0;
    if (p->v + offY > positionPref(kPrefStageTravelY)) p->v = positionPref(kPrefStageTravelY) - offY;
}

bool movePCBPutPosition(void (*idle)()) {
    // False only for the MQ7NF board with no in-line type and flag 0x10 clear; in that case the
    // board sensor below is not consulted.
    const bool withSensor = !gMMCBIsMQ7NF || gVelkoraInlineType != 0 || (gMachineFlags & 0x10);
    if (!checkInterOrg(&movePCBCount)) return false;

    LongPoint target{positionPref(48), positionPref(52)};
    // Subtracted before the clamp, so a small stored y cannot go negative: with no offset, 400
    // becomes -600 and is then raised to 0.
    if (gMMCBIsP2) target.v -= 1000;
    PutInMoveArea(&target);

    bool alreadySent = false;
    if (putMachineHasDoor()) {
        if (!settleInsideTravel(target.v, &alreadySent, idle)) return false;
    } else if (!eventOut(10)) {
        return false;
    }
    putStandardLighting();

    const long percent = positionPref(694);
    const bool speedChanged = gContType == 2 && percent != 100;
    // The controller takes tenths of a percent: 80 percent is sent as 800, and the 1000 sent after
    // the move is full speed again.
    const long speed = percent * 10;
    if (speedChanged) {
        bool ok = true;
        // The speed parameter depends on door and board: a 198 board with a door uses @41, or @21
        // if it is the desktop or P2 kind, with @11 added for P2. Without a door, boards other
        // than the 198 use @21. The remaining combinations send nothing, and ok stays true.
        if (putMachineHasDoor() && gMMCBIs198) {
            if (!putDesktopWithoutEject() && !gMMCBIsP2)
                ok = sendSpeedCommand("/@41=%ld\r\n", speed);
            else
                ok = sendSpeedCommand("/@21=%ld\r\n", speed) &&
                     (!gMMCBIsP2 || sendSpeedCommand("/@11=%ld\r\n", speed));
        } else if (!putMachineHasDoor() && !gMMCBIs198) {
            ok = sendSpeedCommand("/@21=%ld\r\n", speed);
        }
        if (!ok) return false;
    }

    bool moved = false;
    if (putMachineHasDoor()) {
        // Held at 0 while the stage moves and the door opens. Each way out of this branch sets it
        // back to 1, and a new early return here must do the same.
        gCloseDoorFlag = 0;
        if (withSensor) sensor_I(kInputDoor);
        if (alreadySent) {
            moved = true;
        } else {
            const bool eject = putDesktopWithoutEject() && gVelkoraInlineType == 0;
            // The flag covers this one move and is cleared before the result is examined, so a
            // failed move cannot leave it set.
            if (eject) gFDesktopEject = true;
            moved = AptpNoAid(target.h, target.v, idle);
            if (eject) gFDesktopEject = false;
        }
        if (percent != 100 && putDesktopWithoutEject()) sendSpeedCommand("/@21=%ld\r\n", 1000);
        if (moved) {
            if (!OpenDoor()) {
                gCloseDoorFlag = 1;
                return false;
            }
        } else {
            couldNotMoved();
            // A failed move may still have brought the board to the put position. If the sensor
            // reads 1, the position and event 4 are recorded as for an arrival, although the
            // caller still gets false.
            if (withSensor && sensor_I(kInputBoardAtPut) == 1) {
                gMyPosition = kPutPosition;
                eventOut(4);
            }
            gCloseDoorFlag = 1;
            return false;
        }
        gCloseDoorFlag = 1;
    } else {
        moved = AptpNoAid(target.h, target.v, idle);
    }

    SetPCBSensor();
    if (speedChanged && (!gMMCBIs198 || gMMCBIsP2)) {
        sendSpeedCommand("/@21=%ld\r\n", 1000);
        if (gMMCBIsP2) sendSpeedCommand("/@11=%ld\r\n", 1000);
    }
    if (moved) {
        gMyPosition = kPutPosition;
        eventOut(4);
    }
    UpDateLoaderButtons();
    if (!putMachineHasDoor()) OpenDoor();
    if (putMachineHasDoor() && gMMCBIs198 && !gMMCBIsP2 && speedChanged)
        sendSpeedCommand("/@41=%ld\r\n", 1000);
    cutMovePointBuffer();
    if (abSwitchBackDue()) positionHooks().ABContinuousPutPCBPosition();
    return moved;
}

// Shares its x with the normal put position and takes only y from its own preference. The loader
// is told with a frame after a successful move, and only when an in-line type is set.
bool movePCBPutPositionForNG_Y() {
    const bool ok = Aptp(positionPref(48), positionPref(1298));
    if (ok && gVelkoraInlineType != 0) q7n::machine::sendLoaderFrame("\002p\r\n");
    return ok;
}

bool gotoUserHomePosition(void (*idle)()) {
    if (!eventOut(10)) return false;
    LongPoint target{positionPref(2078), positionPref(2082)};
    PutInMoveArea(&target);
    return AptpNoAid(target.h, target.v, idle);
}

bool movePenHomePosition(void (*idle)()) {
    const long x = positionPref(774);
    const long y = positionPref(778);
    // Returns true without moving when there is nothing to do. Only both coordinates at zero count
    // as unset: x 0 with y 5000 is still a target.
    if (gContType == 2 || (x == 0 && y == 0)) return true;
    gMyPosition = kServicePosition;
    eventOut(10);
    return AptpNoAid(x, y, idle);
}

// True does not prove that the stage moved: an unset position, a declined question and a refused
// departure event return true too. Only a failed Aptp gives false.
bool gotoCalib(WindowRef window) {
    const long x = positionPref(56);
    const long y = positionPref(60);
    if (x == 0 && y == 0) return true;
    const short answer = doCaution(129, 12);
    positionHooks().redrawWindow(window);
    if (answer != 1) return true;
    gMyPosition = kServicePosition;
    if (!eventOut(10)) return true;
    const bool ok = Aptp(x, y);
    positionHooks().moveUpDownCamCalibrationPosition();
    return ok;
}

bool gotoScale(WindowRef window) {
    const long x = positionPref(64);
    const long y = positionPref(68);
    if (x == 0 && y == 0) return true;
    const short answer = doCaution(129, 13);
    // Runs as soon as the question is answered, so the temporary calibration is reset even when
    // the operator declines the move.
    q7n::machine::calibrationPort().ResetTempCalibrate();
    positionHooks().redrawWindow(window);
    if (answer != 1) return true;
    gMyPosition = kServicePosition;
    if (!eventOut(10)) return true;
    return Aptp(x, y);
}

// Refuses with error 4 while an origin return is still due; otherwise it sends both commands and
// marks the width-set mode.
bool gotoPCBWithSetPos() {
    if (needGotoOrigin) {
        doSDXError(4, "4");
        return false;
    }
    sendToRobot("mc10\r\n", 480);
    sendToRobot("O-7\r\n", 60);
    gPCBWidthSetMode = 1;
    return true;
}

bool ConfirmationOutOfHome() {
    // The question appears only when the stage is recorded at the put position on a machine with a
    // door that is not a desktop without eject. In other cases the answer is true without asking.
    if (!putMachineHasDoor() || putDesktopWithoutEject() || gMyPosition != kPutPosition) return true;
    return doCaution(129, 81) == 1;
}
