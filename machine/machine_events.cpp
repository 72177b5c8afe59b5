#include "machine/machine_events.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/filters/red_world.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/extra_axis_unit.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/run_port.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "machine/wanted_world.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/line_peers.h"

Q7N_HOOK_BAG(q7n::machine::MachineEventHooks)

namespace {

using q7n::machine::MachineEventHooks;

MachineEventHooks& up() {
    return q7n::hooks::Hooks<MachineEventHooks>::get();
}

SInt32 pref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

bool hasInline() {
    return gVelkoraInlineType != 0;
}

// A loader frame; on the loader's side only when the machine has one unless `always`.
void frame(const char* text, bool always = false) {
    if (always || hasInline()) q7n::machine::sendLoaderFrame(text);
}

bool send(const char* cmd, long ticks = 60) {
    return sendToRobot(cmd, ticks) != 0;
}

// An output that puts the board into a state, sent once more when its prompt was lost or garbled.
// The board may or may not have taken the first copy; either way a second copy leaves it as one
// would, so the board goes on instead of stopping in an alert over one lost character. These are
// "O<n>" and "O-<n>", which switch output n on and off (the ready output 4 at the put position among
// them), and "B06" and "B08", which set the phase the board shows to the line: the inspection under
// way, the stage away from the put position on a move of its own.
// Every other command of an event goes once (send), because a second copy is not the same thing:
// "B01" and "B02" report one good or one NG board and "B05" one error to a line that counts them,
// "B03" signals one finished origin return, the pen commands and the SDX macros move or run a
// program. A wait that ended otherwise (a stop key, an error report, a line that is cut or a
// command that could not be written) is no lost prompt and is not repeated either.
bool sendState(const char* cmd) {
    if (send(cmd)) return true;
    if (q7n::machine::lastCommandFailure().fault != q7n::machine::CommandFault::NoPrompt) return false;
    DebugPrintfWithTime("[EventOut] no prompt for %s: the output is sent once more",
                        q7n::machine::commandText(cmd).c_str());
    return send(cmd);
}

// The last line of the board read by a command sent here and awaited.
ModemLine lastReply;

// Sends without the command's own wait, then awaits the prompt for `ticks`.
bool sendAwait(const char* cmd, long ticks) {
    lastReply.clear();
    q7n::machine::dropLeadingPrompts();
    const bool sent = sendDatas(cmd);
    if (sent && waitProm(lastReply, ticks, delayProm) != 0) return true;
    q7n::machine::noteCommandFailure(cmd, ticks, sent, lastReply);
    return false;
}

long markingTicks() {
    return up().getWaitBadMarkingTime() + 60;
}

// ---- levels ----------------------------------------------------------------------------------

bool isRgbDoal2() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
}

void sendLevel(const char* wpwm, const char* pwm, long level) {
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, gHasMMCB_WPWM ? wpwm : pwm, level);
    sendToRobot(cmd, 60);
}

void rawWhiteLevel(long level) {
    sendLevel("WPWM ,,%ld,,,,,\r\n", "PWM,,%ld,7\r", level);
}

// The white-LED level, only when it differs from the one last sent; the side W-LED follows it.
void whiteLevel(long level) {
    if (isRgbDoal2() || level == gWLED_PWM0) return;
    gWLED_PWM0 = SInt32(level);
    rawWhiteLevel(level);
    SIDE_WLED_PWM();
}

void doalLevel(long level) {
    if (level == gDOAL_PWM0) return;
    gDOAL_PWM0 = SInt32(level);
    sendLevel("WPWM ,%ld,,,,,,\r\n", "PWM,%ld,,7\r", level);
}

void rawGreenLevel(long level) {
    sendLevel("WPWM ,,,%ld,,,,\r\n", "2PWM %ld,,,7\r", level);
}
void rawBlueLevel(long level) {
    sendLevel("WPWM ,,,,%ld,,,\r\n", "2PWM ,%ld,,7\r", level);
}
void greenLevel(long level) {
    if (level == gHML_GREEN_PWM) return;
    gHML_GREEN_PWM = SInt32(level);
    rawGreenLevel(level);
}
void blueLevel(long level) {
    if (level == gHML_BLUE_PWM) return;
    gHML_BLUE_PWM = SInt32(level);
    rawBlueLevel(level);
}

void output(const char* cmd, SInt32& stat, SInt32 value) {
    sendToRobot(cmd, 60);
    stat = value;
}

// The wait a board with the WPWM levels wants between its outputs and the levels on the in-line
// machine.
void settleLevels() {
    if (hasInline() && gHasMMCB_WPWM) q7n::time::sleepMicros(10'000);
}

bool usb3WithoutDoal() {
    return gHasDOAL == 0 && isUSB3Video != 0;
}

// The operator stopped or paused: one of characters 1 to 3 of the last reply is 'C' or 'P'.
bool stoppedByOperator() {
    const std::string_view reply = lastReply.view();
    for (std::size_t i = 1; i <= 3 && i < reply.size(); ++i)
        if (reply[i] == 'C' || reply[i] == 'P') return true;
    return false;
}

// ---- failure ---------------------------------------------------------------------------------

// The command of this event that failed, when one did (failures counted before the event began).
const q7n::machine::CommandFailure* failedCommandOf(std::uint32_t failuresBefore) {
    const auto& f = q7n::machine::lastCommandFailure();
    return f.serial != failuresBefore ? &f : nullptr;
}

// Message 47 of list 128 naming the command the board did not answer, or the event when no
// command of it failed.
void reportEventFailure(long event, const q7n::machine::CommandFailure* failed) {
    const std::string output = "machine output " + std::to_string(event);
    q7n::machine::alertNoAnswer(
        failed ? "the command " + q7n::machine::commandText(failed->command) + " (" + output + ")" : output);
}

bool eventFailed(long event, std::uint32_t failuresBefore) {
    DebugPrintfWithTime("[EventOut] type:%d event:%d ret:%d gSerialEvent:%d", int(gContType), int(event), 0,
                        int(gSerialEvent));
    const q7n::machine::CommandFailure* failed = failedCommandOf(failuresBefore);
    if (failed)
        DebugPrintfWithTime("[EventOut] event %d failed: the command %s %s", int(event),
                            q7n::machine::commandText(failed->command).c_str(),
                            q7n::machine::describeCommandFailure(*failed).c_str());
    switch (event) {
    case 11:
        // A stroke the operator stopped or paused is no failure to report.
        if (errorEvent && stoppedByOperator()) return false;
        reportEventFailure(event, failed);
        return false;
    case 13:
        doStopAlert2(q7n::PascalString("Uncap time out").bytes);
        return false;
    case 15:
        doStopAlert2(q7n::PascalString("Cap time out").bytes);
        return false;
    case 25:
        SetClinchStat(0);
        hasPCBOnLoader();
        return false;
    case 26:
    case 27:
    case 28:
        hasPCBOnLoader();
        return false;
    case 30:
        doStopAlert2(q7n::PascalString("Cover opening failure").bytes);
        return false;
    case 31:
        doStopAlert2(q7n::PascalString("Cover closing failure").bytes);
        return false;
    default:
        DebugPrintBackTrace(7);
        if (gSerialEvent == 0) reportEventFailure(event, failed);
        return false;
    }
}

// ---- SDX boards ------------------------------------------------------------------------------

bool sdxEvent(long event) {
    const bool inlineSdx = gContType == 3;
    char cmd[32];
    auto macro = [&](long n) {
        std::snprintf(cmd, sizeof cmd, "G-%ld\r\n", n);
        return cmd;
    };
    switch (event) {
    case 1:
    case 2:
    case 5:
    case 9:
    case 10:
        return send(macro(640 + event));
    case 3:
        return sendAwait(macro(643), 120);
    case 4:
    case 6:
    case 7:
    case 8:
        return sendAwait(macro(640 + event), 180);
    case 11:
        return inlineSdx ? sendAwait(macro(651), markingTicks()) : true;
    case 12:
        if (!inlineSdx) return true;
        if (q7n::machine::runPort().hasMarkingUnit() != 0) return sendAwait(macro(652), markingTicks());
        return send(macro(652));
    case 13:
        return inlineSdx ? sendAwait(macro(653), markingTicks()) : true;
    case 14:
        if (inlineSdx) return send(macro(654));
        errorEvent = 0;
        {
            const bool r = sdxEvent(5);
            errorEvent = 0;
            return r;
        }
    case 15:
        return inlineSdx ? sendAwait(macro(653), markingTicks()) : send(macro(642));
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
        return inlineSdx ? send(macro(639 + event)) : true;
    case 21:
        sendDatas(macro(645));
        return true;
    default:
        return true;
    }
}

// ---- MMCB board ------------------------------------------------------------------------------

enum class PenMove { stroke, origin, shortStroke };

// With the extra-axis marking unit the pen moves there, limited to the marking wait plus a second;
// otherwise the board's own pen command and its prompt.
bool markingUnitOperation(PenMove move, const char* fallback) {
    if (auto* unit = dynamic_cast<CMarkingUnit*>(ePI04M_HasAxis(2))) {
        const double limit = double(up().getWaitBadMarkingTime()) / 60.0 + 1.0;
        unit->setMoveTimeout(limit);
        switch (move) {
        case PenMove::stroke:
            return unit->moveStroke();
        case PenMove::origin:
            return unit->Origin(limit) == 1;
        case PenMove::shortStroke:
            return unit->moveShortStroke();
        }
    }
    return sendAwait(fallback, markingTicks());
}

bool clampBoard() {
    const bool widthFirst = (q7n::prefs::read<UInt8>(kPrefInlineFlags) & 1) != 0;
    const long width = -(pref(1262) + pref(1270));
    if (widthFirst) {
        if (!moveLoaderWidth(width, true)) return false;
        SetClinchStat(1);
        return moveBackUpPlate(pref(1314));
    }
    if (!moveBackUpPlate(pref(1314))) return false;
    if (!moveLoaderWidth(width, true)) return false;
    SetClinchStat(1);
    return true;
}

bool releaseBoard(long event) {
    const bool widthFirst = (q7n::prefs::read<UInt8>(kPrefInlineFlags) & 1) == 0;
    const long plate = event == 26 ? pref(1318) : -5000;
    char text[48];
    std::snprintf(text, sizeof text, "\002LW%ld\r\n", long(pref(1262)));
    if (!widthFirst) {
        if (event != 28 && !moveBackUpPlate(plate)) return false;
        if (!moveLoaderWidth(-pref(1262), true)) return false;
        SetClinchStat(0);
        frame(text);
        return true;
    }
    if (!moveLoaderWidth(-pref(1262), true)) return false;
    SetClinchStat(0);
    frame(text);
    return event == 28 || moveBackUpPlate(plate);
}

bool mmcbEvent(long event) {
    switch (event) {
    case 1:
        if (!send("B01\r\n")) return false;
        frame("\002OK\r\n");
        return true;
    case 2:
        if (!send("B02\r\n")) {
            DebugPrintfWithTime("[EventOut] type:%d event:%d ret:%d", 2, 2, 0);
            return false;
        }
        if (up().isOstrim()) {
            char text[48];
            std::snprintf(text, sizeof text, "\002NG %ld\r\n", up().countOstrimNG());
            frame(text, true);
        } else {
            frame("\002NG\r\n");
        }
        return true;
    case 3: {
        const bool closed = CloseDoor();
        MMCBOriginSuccessSignal(true);
        if (closed) frame("\002Z\r\n");
        return closed;
    }
    case 4:
        if (!sendState("O4\r\n")) {
            DebugPrintfWithTime("[EventOut] type:%d event:%d ret:%d", 2, 4, 0);
            return false;
        }
        if (!sendState("O-7\r\n")) return false;
        frame("\002P\r\n");
        machineLightingSleep();
        q7n::ui::tellLineEvent(6);
        return true;
    case 5:
        if (!send("B05\r\n")) return false;
        frame("\002E\r\n");
        return true;
    case 6:
        return sendState("B06\r\n");
    case 7:
        if (!sendState("O-7\r\n")) return false;
        frame("\002EM\r\n");
        return true;
    case 8:
        return sendState("O7\r\n");
    case 9: {
        DebugPrintfWithTime(">>>outOfHome");
        if (!CloseDoor() || !sendState("O-4\r\n") || !sendState("O7\r\n")) {
            DebugPrintfWithTime("<<<outOfHome");
            return false;
        }
        frame("\002MO\r\n");
        machineLightingWake(9);
        const long gain = up().GetUserTempGainNumber();
        if (gain > 0) {
            up().SetUserTempGainNumber(-1);
            up().SetTempCalibrate(gain);
            auto& redWorld = q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get();
            redWorld.capture();
            redWorld.capture();
        }
        DebugPrintfWithTime("<<<outOfHome");
        return true;
    }
    case 10:
        if (!CloseDoor() || !sendState("B08\r\n") || !sendState("O7\r\n")) return false;
        frame("\002MO\r\n");
        machineLightingWake(10);
        return true;
    case 11:
        return markingUnitOperation(PenMove::stroke, "mc3\r\n");
    case 12:
        frame("\002NG1\r\n");
        return true;
    case 14:
        if (!send("B05\r\n")) return false;
        frame("\002E1\r\n");
        return true;
    case 15:
        return markingUnitOperation(PenMove::origin, "mc2\r\n");
    case 19:
        frame("\002NG2\r\n", true);
        return true;
    case 20:
        frame("\002NG-2\r\n", true);
        return true;
    case 21:
        sendDatas("B05\r\n");
        frame("\002E\r\n");
        return true;
    case 22:
        return markingUnitOperation(PenMove::shortStroke, "mc4\r\n");
    case 23:
        frame("\002G\r\n");
        return true;
    case 24:
        return !gCanMoveWidth || moveLoaderWidth(-(pref(1262) + pref(1266)), false);
    case 25:
        return !gCanMoveWidth || clampBoard();
    case 26:
    case 27:
    case 28:
        return !gCanMoveWidth || releaseBoard(event);
    case 29:
        q7n::ui::tellPlacementLines(3);
        frame("\002L\r\n");
        return true;
    case 30:
        return OpenDoor();
    case 31:
        return CloseDoor();
    case 32:
        if (gMMCBHasPCBCheckSensor && !PCBSensor_IsInvalidBrellMode()) gPCBCheckSensorOn = 1;
        return true;
    case 33:
        frame("\002NG3\r\n", true);
        return true;
    default:
        return true;
    }
}

} // namespace

// ---- lighting sleep and wake -----------------------------------------------------------------

void machineLightingSleep() {
    if (gIsHeadFixedType && isPCIVideo == 4) return;
    settleLevels();
    const bool rgb = gMMCBIs198_RGB != 0 && gHasDOAL2 == 0;
    if (rgb) {
        if (gHasDOAL) whiteLevel(gWLED_Sleep_PWM);
        gNowLEDSleep = 1;
        gHasSideLamp = 1;
        gHasDOAL = 1;
        gWLED_Sleep_PWM = SInt32(q7n::machine::getSideLampLevel());
        whiteLevel(5);
        doalLevel(5);
        q7n::machine::setSideLampLevel(5);
        gHasSideLamp = 0;
        gHasDOAL = 0;
        return;
    }
    if (gMMCBIsCLdeLED || usb3WithoutDoal()) {
        gHasDOAL = 1;
        whiteLevel(5);
        gHasDOAL = 0;
        return;
    }
    const bool rgb2 = isRgbDoal2();
    if (rgb2) {
        sendToRobot("O-20\r", 60);
        q7n::machine::setSideLamp(1);
        if (!gHML_GREEN_STAT) output("O22\r", gHML_GREEN_STAT, 1);
        if (!gHML_BLUE_STAT) output("O24\r", gHML_BLUE_STAT, 1);
    } else if (gHasDOAL && !gDOAL_FF_Stat && !gWLED_Stat) {
        whiteLevel(gWLED_PWM);
        output("O20\r", gWLED_Stat, 1);
        SIDE_WLED_ON();
    }
    if (gHasDOAL) whiteLevel(gWLED_Sleep_PWM);
    if (rgb2) {
        const long red = q7n::machine::getSideLampLevel2();
        if (red != kSLEEP_R) {
            gHML_RED_PWM2 = SInt32(red);
            q7n::machine::setSideLampLevel(kSLEEP_R);
            q7n::machine::setSideLamp(1);
        }
        if (gHML_GREEN_PWM != kSLEEP_G) {
            gHML_GREEN_PWM2 = gHML_GREEN_PWM;
            if (kSLEEP_G && !gHML_GREEN_STAT) output("O22\r", gHML_GREEN_STAT, 1);
            if (!kSLEEP_G && gHML_GREEN_STAT) output("O-22\r", gHML_GREEN_STAT, 0);
            greenLevel(kSLEEP_G);
        }
        if (gHML_BLUE_PWM != kSLEEP_B) {
            gHML_BLUE_PWM2 = gHML_BLUE_PWM;
            if (kSLEEP_B && !gHML_BLUE_STAT) output("O24\r", gHML_BLUE_STAT, 1);
            if (!kSLEEP_B && gHML_BLUE_STAT) output("O-24\r", gHML_BLUE_STAT, 0);
            blueLevel(kSLEEP_B);
        }
    }
    gNowLEDSleep = 1;
    if (up().isOstrim()) {
        rawWhiteLevel(2);
    } else if (pref(kPrefSleepLevelOption) == 1) {
        if (rgb2) {
            const long red = q7n::machine::getSideLampLevel();
            q7n::machine::setSideLampLevel(0);
            if (red != 0) q7n::machine::setSideLamp(1);
            rawGreenLevel(0);
            rawBlueLevel(0);
        } else {
            rawWhiteLevel(0);
        }
    }
}

void machineLightingWake(long event) {
    settleLevels();
    const bool rgb = gMMCBIs198_RGB != 0 && gHasDOAL2 == 0;
    if (rgb) {
        gHasSideLamp = 1;
        if (event == 10) gHasDOAL = 1;
        whiteLevel(gWLED_PWM);
        doalLevel(gDOAL_PWM);
        q7n::machine::setSideLampLevel(pref(kPrefSideLampLevel));
        gHasSideLamp = 0;
        if (event == 10) gHasDOAL = 0;
        if (event == 9 && gHasDOAL) whiteLevel(gWLED_PWM);
        gNowLEDSleep = 0;
        return;
    }
    if (gMMCBIsCLdeLED || usb3WithoutDoal()) {
        gHasDOAL = 1;
        whiteLevel(gWLED_PWM);
        gHasDOAL = 0;
        return;
    }
    if (isRgbDoal2()) {
        if (gHML_RED_PWM2) {
            gHML_RED_PWM2 = pref(kPrefSideLampLevel);
            q7n::machine::setSideLampLevel(pref(kPrefSideLampLevel));
            q7n::machine::setSideLamp(1);
        }
        if (gHML_GREEN_PWM2) {
            if (!gHML_GREEN_STAT) output("O22\r", gHML_GREEN_STAT, 1);
            greenLevel(gHML_GREEN_PWM2);
        }
        if (gHML_BLUE_PWM2) {
            if (!gHML_BLUE_STAT) output("O24\r", gHML_BLUE_STAT, 1);
            blueLevel(gHML_BLUE_PWM2);
        }
        if (gWantsWorld != 0) {
            gDOAL_FF_Stat = 0;
            if (gHasDOAL) {
                if (gDOAL_Stat) output("O-19\r", gDOAL_Stat, 0);
                sendToRobot("O-20\r", 60);
                gWLED_Stat = 0;
                q7n::machine::setSideLamp(0);
                if (gHML_GREEN_STAT) output("O-22\r", gHML_GREEN_STAT, 0);
                if (gHML_BLUE_STAT) output("O-24\r", gHML_BLUE_STAT, 0);
                sendToRobot("O21\r", 60);
                q7n::machine::setSideLamp(1);
                sendToRobot("O23\r", 60);
                SIDE_WLED_FF_ON();
                gDOAL_FF_Stat = 1;
            }
        }
    } else {
        if (gWantsWorld != 0) {
            gDOAL_FF_Stat = 0;
            if (gHasDOAL) {
                if (gDOAL_Stat) output("O-19\r", gDOAL_Stat, 0);
                if (gWLED_Stat) {
                    output("O-20\r", gWLED_Stat, 0);
                    SIDE_WLED_OFF();
                }
                sendToRobot("O21\r", 60);
                SIDE_WLED_FF_ON();
                gDOAL_FF_Stat = 1;
            }
        }
        if (gHasDOAL) whiteLevel(gWLED_PWM);
    }
    gNowLEDSleep = 0;
}

long eventOut(long event) {
    const std::uint32_t failuresBefore = q7n::machine::lastCommandFailure().serial;
    bool ok = true;
    if (gContType == 1 || gContType == 3)
        ok = sdxEvent(event);
    else if (gContType == 2)
        ok = mmcbEvent(event);
    if (ok) return 1;
    return eventFailed(event, failuresBefore) ? 1 : 0;
}
