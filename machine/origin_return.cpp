/*
 * Brings the stage back to its origin and records whether its place is known. gotoOrigin runs the
 * order: lights off and sensor check, the other axes, then the origin command with gotoOriginSub
 * waiting for its end, on type 2 controllers a second pass through gotoOriginSlow, and last the
 * loader width and the up-down camera. It clears the need for an origin return at its start, and
 * every way out goes through originEnd, which puts the need back on a failure. checkInterOrg
 * counts moves and starts the same return when the count is used up.
 */
#include "machine/origin_return.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/labelling/draw_tools.h"
#include "machine/board_parameters.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/extra_axis_unit.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::machine::OriginHooks)

UInt8 needGotoOrigin = 1;
UInt8 gNowOriginPosition = 0;
long gOneTimeMoveZ = 0;
long movePCBCount = 0;

namespace {

constexpr short kOriginMessageList = 128;
constexpr short kOriginFailedMessage = 48;
constexpr long kPassTicks = 60;
// Both bounds fit into SInt16 (at most 32,767), so the held speed survives the cast into
// gOriginSlowSpeed.
constexpr float kOriginSlowMin = 500.0f;
constexpr float kOriginSlowMax = 20000.0f;

q7n::machine::OriginHooks& originUp() {
    return q7n::hooks::Hooks<q7n::machine::OriginHooks>::get();
}

q7n::machine::MachineEventHooks& lamps() {
    return q7n::hooks::Hooks<q7n::machine::MachineEventHooks>::get();
}

SInt32 originPref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

bool originSend(const char* cmd, long ticks = 60) {
    return sendToRobot(cmd, ticks) != 0;
}

// The axis index counts from 0, the command from 1: axis 0 at 500 sends "/@19=13 500", and axis 3
// begins with "/@49=13", as the literal in afterSearch does.
bool sendSpeed(short axis, long speed) {
    char cmd[40];
    std::snprintf(cmd, sizeof cmd, "/@%d9=13 %ld\r\n", axis + 1, speed);
    return originSend(cmd);
}

bool originRgbDoal2() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
}

// The lights that go off for the search on machines that want it.
void lightsOffForSearch() {
    if (!gTurnOffWLED) return;
    if (originRgbDoal2()) {
        sendToRobot("O-20\r", 60);
        q7n::machine::setSideLamp(0);
        if (gHML_GREEN_STAT) {
            sendToRobot("O-22\r", 60);
            gHML_GREEN_STAT = 0;
        }
        if (gHML_BLUE_STAT) {
            sendToRobot("O-24\r", 60);
            gHML_BLUE_STAT = 0;
        }
    } else if (gHasDOAL && gWLED_Stat) {
        sendToRobot("O-20\r", 60);
        gWLED_Stat = 0;
        SIDE_WLED_OFF();
    }
}

// The marking pen to its origin before the stage's search; false ends the return.
bool markingPenOrigin() {
    if (q7n::machine::runPort().hasMarkingUnit() == 0) return true;
    if (CAxis* unit = ePI04M_HasAxis(2)) {
        // The waiting time is in ticks, 60 to the second, and both branches add a second: 300
        // ticks give 300 / 60 + 1 = 6 seconds here and 300 + 60 = 360 ticks below.
        const double limit = double(lamps().getWaitBadMarkingTime()) / 60.0 + 1.0;
        unit->setMoveTimeout(limit);
        if (unit->Origin(limit) != 1) return false;
        return eventOut(15) != 0;
    }
    if (!sendDatas(gMMCBIs198 ? "mc2\r\n" : "Z3\r\n")) return false;
    ModemLine line;
    const long ticks = lamps().getWaitBadMarkingTime() + 60;
    if (waitProm(line, ticks, delayProm) == 0) return false;
    return eventOut(15) != 0;
}

// The loader-width axis to its origin (in-line machine without a board on the loader), then the
// up-down camera's zero.
void afterSearch() {
    bool widthDone = false;
    if (gVelkoraInlineType != 0 && !hasPCBOnLoader()) {
        q7n::time::sleepTicks(30);
        widthDone = originSend("Z4\r\n", 900);
        // With an origin speed set for the width axis the search is repeated at 500, then the
        // normal speed is sent and read back. A time-out of this second search is only logged;
        // widthDone stays true.
        if (widthDone && MMCBOriginWSpeed != 0) {
            originSend("/@49=13 500\r\n");
            if (!originSend("Z4\r\n", 900)) DebugPrintfWithTime("Z4:500 timeout");
            sendSpeed(3, MMCBOriginWSpeed);
            RemoveCheckOriginSpeed(3, MMCBOriginWSpeed);
        }
        gLastLoaderWidth = 0;
        if (widthDone) eventOut(27);
    }
    // The camera goes to zero at the first return that gets here, while the counter is still 0,
    // and later only when the flag asks for it.
    if (gOneTimeMoveZ == 0 || gGotoOriginDeZAxisZeroPos) {
        originUp().moveUpDownCamZeroPoint(0);
        ++gOneTimeMoveZ;
    }
    eventOut(3);
}

// The Command key held at the origin return asks for the slow pass's speed, kept for this run or,
// when the operator says so, in the preference record. Cancel forgets the user's value: false.
bool askOriginSlowSpeed() {
    float value = float(gOriginSlowSpeed);
    if (originUp().inputFloatNumVuzoWithTitle(&value, "origin low speed value?") != 1) {
        q7n::prefs::write<SInt32>(kPrefOriginSlowSpeed, 0);
        return false;
    }
    // The speed the slow pass can take; a value beyond it (or no number at all) is held to it.
    const float held = std::isnan(value) ? kOriginSlowMin : std::clamp(value, kOriginSlowMin, kOriginSlowMax);
    gOriginSlowSpeed = SInt16(held);
    // Cancel here still returns true: the speed then holds in gOriginSlowSpeed without being
    // written to the preferences.
    if (q7n::runAlertPanel("", "Do you make this value fixed value?", "OK", "Cancel", "") == 1)
        q7n::prefs::write<SInt32>(kPrefOriginSlowSpeed, gOriginSlowSpeed);
    return true;
}

// Takes the overlay down, also for the paths that end before it was shown, and records the outcome
// in the flags.
short originEnd(short result) {
    originUp().preparationOverlay(false);
    if (result != 0) {
        gNowOriginPosition = 1;
    } else {
        // The stage's place is not known: the next move must not trust it.
        needGotoOrigin = 1;
        doMemError(kOriginMessageList, kOriginFailedMessage);
    }
    if (q7n::prefs::read<UInt8>(2074) & 2) originUp().xml_remove_autostart(1);
    return result;
}

} // namespace

// Waits in passes of 60 ticks, their number growing with the longer travel: 30,000 gives n = 10
// and at most 15 passes with divisor 3000, but n = 60 and 65 passes with the 500 of type 3. The
// result starts as 0, so running out of passes is a failure.
unsigned char gotoOriginSub(bool videoIdle) {
    long divisor = gContType == 3 ? 500 : 3000;
    const long n = std::max(originPref(kPrefStageTravelX), originPref(kPrefStageTravelY)) / divisor;
    const bool live = videoIdle;
    unsigned char result = 0;
    long pass = 0;
    for (; pass < n + 5; ++pass) {
        ModemLine line;
        const short r = waitProm(line, kPassTicks, live ? delayPromAndSGIdle2 : delayProm);
        // A prompt whose line has Z or G in second place is not the end of the search: the event
        // is cleared and the wait goes on.
        if (r == 1 && (line[1] == 'Z' || line[1] == 'G')) {
            gSerialEvent = 0;
        } else if (gSerialEvent) {
            // P in second place drops the error mark and waits on. Any other text ends the wait
            // with 255, while an empty line counts as the end only if the prompt came too.
            if (line[1] == 'P') {
                errorEvent = 0;
                gSerialEvent = 0;
            } else if (line[0] != 0) {
                result = 255;
                if (errorEvent && gContType == 2) {
                    originSend("S\r\n");
                    eventOut(5);
                    errorEvent = 0;
                }
                break;
            } else {
                gSerialEvent = 0;
                if (r == 1) {
                    result = 1;
                    break;
                }
            }
        } else if (r == 1) {
            result = 1;
            break;
        }
        // Looked at after each pass that did not end the wait, and for type 1 only.
        if (gContType == 1 && q7n::hooks::Hooks<q7n::machine::ShellHooks>::get().stopButtonPressed()) {
            sendDatas("\x03");
            result = 0;
            break;
        }
    }
    if (pass > n) DebugPrintfWithTime("gotoOriginTimeOut:%d(%ld)", int(pass), n + 5);
    return result;
}

unsigned char gotoOriginSlow(const char* command, bool videoIdle) {
    bool set = true;
    if (gIsMicroStepMMCB || gMMCBIs198) {
        set = sendSpeed(0, gOriginSlowSpeed) && sendSpeed(1, gOriginSlowSpeed) &&
              (!gMMCBIs198 || sendSpeed(2, gOriginSlowSpeed));
    } else {
        set = sendSpeed(0, 250) && sendSpeed(1, 250);
    }
    if (!set) return 0;
    unsigned char waited = 0;
    if (sendDatas(command)) waited = gotoOriginSub(videoIdle);
    // A speed of 0 means none is set: 2000 is sent instead, and the read-back below is left out
    // for that axis.
    const long x = MMCBOriginXSpeed ? MMCBOriginXSpeed : 2000;
    const long y = MMCBOriginYSpeed ? MMCBOriginYSpeed : 2000;
    bool restored = sendSpeed(0, x);
    // The send stands before the && so that this axis gets its speed back even when the one before
    // failed.
    restored = sendSpeed(1, y) && restored;
    if (gMMCBIs198) restored = sendSpeed(2, y) && restored;
    if (MMCBOriginXSpeed) RemoveCheckOriginSpeed(0, MMCBOriginXSpeed);
    if (MMCBOriginYSpeed) RemoveCheckOriginSpeed(1, MMCBOriginYSpeed);
    // An error report outranks a failed restore; otherwise a speed that was not taken turns a
    // finished search into 0.
    if (waited == 255) return 255;
    return restored ? waited : 0;
}

// Returns at the first reading that matches. Each mismatch empties the modem buffer and sends the
// speed again, so false means three readings that differed.
bool RemoveCheckOriginSpeed(short axis, long speed) {
    for (int i = 0; i < 3; ++i) {
        q7n::time::sleepTicks(6);
        if (GetMMCBValue(axis, 14) == speed) return true;
        clearModemBuffer();
        q7n::time::sleepTicks(3);
        sendSpeed(axis, speed);
    }
    return false;
}

bool MMCBOriginSuccessSignal(bool on) {
    // Only the wired output can be switched off; otherwise "B03" is sent for on, and off returns
    // false without sending.
    const bool wired = gMMCBIsTHT && (q7n::prefs::read<UInt8>(2134) & 1);
    if (on) {
        const bool r = originSend(wired ? "O3\r\n" : "B03\r\n");
        if (wired)
            DebugPrintfWithTime("[MMCBOriginSuccessSignal] ON res:%d", int(r));
        else
            DebugPrintfWithTime("[MMCB OUT03] res:%d", int(r));
        return r;
    }
    if (!wired) return false;
    const bool r = originSend("O-3\r\n");
    DebugPrintfWithTime("[MMCBOriginSuccessSignal] OFF res:%d", int(r));
    return r;
}

short gotoOrigin(bool askLoader) {
    needGotoOrigin = 0;
    originUp().forgetUpDownCamCalibration();
    q7n::machine::calibrationPort().ResetTempCalibrate();
    if (originRgbDoal2())
        gSideLampFF_Mode = false;
    else
        q7n::machine::setSideLamp(0);
    q7n::machine::setSideLampLevel(0);
    q7n::machine::setSideLampLevel(originPref(kPrefSideLampLevel));
    clearModemBuffer();

    lightsOffForSearch();

    if (askLoader && (GetVelkoraInlineSensor() & 0x0f) != 0) {
        if (doCaution(155, 1) != 3) return originEnd(0);
    }
    originUp().preparationOverlay(true);
    MMCBOriginSuccessSignal(false);

    const char* command = "";
    if (gContType == 1 || gContType == 3) {
        command = "Z\r\n";
    } else if (gContType == 2) {
        originSend("B09\r\n");
        if (gMMCBIsTHT) moveZAxisOriginWait();
        moveBackUpPlateOrigin();
        if (!markingPenOrigin()) return originEnd(0);
        command = gMMCBIs198 ? "Z1,2,3\r\n" : "Z1,2\r\n";
    }
    realPos = {0, 0};
    gRealRobotPos = {0, 0};
    if (!(gMMCBIsMQ7NF && !(gMachineFlags & 0x10))) gCloseDoorFlag = 1;

    if (gMyPosition == 4) {
        gMyPosition = 9;
        if (!eventOut(9)) return originEnd(0);
    }
    if (!eventOut(10)) return originEnd(0);

    if (checkKey(kKeyMaskCommand) != 0 && !askOriginSlowSpeed()) return originEnd(0);

    if (!eventOut(8)) return originEnd(0);
    if (!gMMCBIsTHT && !moveZAxisOrigin()) return originEnd(0);

    // Controllers that take no origin command have no search to wait for.
    if (command[0] == 0) return originEnd(1);
    unsigned char r = sendDatas(command) ? gotoOriginSub(askLoader) : 0;
    if (r == 255) return originEnd(255);
    // The second pass sends the same command again, and only after a fast search that ended with
    // the prompt.
    if (gContType == 2 && r == 1 && !gDontOriginSlow) {
        r = gotoOriginSlow(command, askLoader);
        if (r == 255) return originEnd(255);
    }
    if (r != 1) return originEnd(0);
    getRobotPosition(false);
    afterSearch();
    return originEnd(1);
}

bool checkInterOrg(long* count) {
    const SInt32 every = originPref(120);
    if (every == 0) return true;
    // With every = 3, three calls count up to 3 and return true at once; the fourth makes the
    // origin return and sets the count to 0. A setting of 0 turns the periodic return off.
    if (*count < every) {
        ++*count;
        return true;
    }
    originUp().periodicNotice(true);
    bool moved = false;
    // Types 1 and 3 first drive to 500 short of the X travel, Y 500; type 2 is sent to the place
    // held in realPos. For other types moved stays false and no origin return is made.
    if (gContType == 1 || gContType == 3)
        moved = Aptp(originPref(kPrefStageTravelX) - 500, 500);
    else if (gContType == 2)
        moved = Aptp(realPos.h, realPos.v);
    bool result = false;
    if (moved) {
        // A type of 0 makes afterSearch leave the loader width alone during a periodic return; the
        // real type is put back afterwards.
        const SInt32 savedInline = gVelkoraInlineType;
        gVelkoraInlineType = 0;
        result = gotoOrigin(false) != 0;
        gVelkoraInlineType = savedInline;
    }
    originUp().periodicNotice(false);
    *count = 0;
    for (int i = 0; i < 3; ++i) q7n::labelling::drawToolHooks().doSGIdleIdle();
    return result;
}
