/*
 * Turns a target in system coordinates into a command for the connected controller type, sends it
 * and waits for the prompt that ends the move. The Aptp family and Iptp fill in the target and
 * check its range where they need to, then call moveToRobot, which has buildMoveCommand write the
 * text and sees to camera, lamps and the put position before anything moves. Two positions are
 * shared: realPos in system coordinates, written by the callers once moveToRobot has succeeded,
 * and gRealRobotPos in the controller's orientation, written while the command is built. The speed
 * field is worked out from the old realPos, so realPos must not change before the command is
 * built.
 */
#include "machine/stage_moves.h"
#include "machine/side_lamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "machine/aging_test.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/position_aid.h"
#include "machine/run_flag.h"
#include "machine/side_white_led.h"
#include "machine/stage_distortion.h"
#include "machine/stage_move_port.h"
#include "machine/stage_readback.h"
#include "machine/up_down_height.h"
#include "model/obj_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/sounds.h"

// The stage position with the position aid applied but without the machine offset. Relative moves
// and kept coordinates start from it.
LongPoint realPos{0, 0};
// The last target as the controller counts it: offset added, distortion corrected and axes
// mirrored where the controller type calls for it.
LongPoint gRealRobotPos{0, 0};
// 4 stands for the put position, which a move may leave only by the steps in moveToRobot; 9 is set
// on leaving it.
SInt16 gMyPosition = 0;
long gRazuRuvOffsetX = 0;
long gRazuRuvOffsetY = 0;
// What buildMMCB does with a target beyond the board's limits: 0 refuses it with a message, 2
// clamps it, any other value refuses it silently and sets mmcb_max_min_error_result to 1.
short mmcb_max_min_error_off = 0;
short mmcb_max_min_error_result = 0;
std::uint64_t gMoveStartTime = 0;
UInt8 gAptpNoWaitProm = 0;
double gAptpNoWaitPromStartTime = 0;
UInt8 gPCBWidthSetMode = 0;

namespace {

namespace prefs = q7n::prefs;

// Offsets into the preference record, read through pref as 32-bit integers.
constexpr long kPrefPutX = 48;
constexpr long kPrefPutY = 52;
constexpr long kPrefSpeedPercent = 698;
constexpr long kPrefDistanceSpeed = 706;
constexpr long kPrefLowestX = 798;
constexpr long kPrefLowestY = 802;
constexpr long kPrefSlowDistance = 1306;
constexpr long kPrefMachineOffsetX = 1330;
constexpr long kPrefMachineOffsetY = 1334;
constexpr long kPrefUseDCommand = 1662;

long pref(long offset) {
    return prefs::read<SInt32>(std::size_t(offset));
}

// The last move commands, as "date time command"; every move is recorded.
constexpr int kRingSize = 6;
constexpr int kRingText = 128;
char gMemoryOfMovement[kRingSize][kRingText] = {};
// The slot written next, which holds the oldest entry once the ring is full.
int gMemoryOfMovement_index = 0;

// The command keeps its line end here; recordedMoveCommands counts on that when it cuts the last
// character.
void recordMove(const char* command) {
    char stamp[40] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    std::snprintf(gMemoryOfMovement[gMemoryOfMovement_index], kRingText, "%s %s", stamp, command);
    gMemoryOfMovement_index = (gMemoryOfMovement_index + 1) % kRingSize;
}

// The MMCB board takes speed fields and the "D" command when it is a stored-version board or its
// version has bit 2.
bool boardTakesOptions() {
    return GetMMCBStoredVersion() || (GetMMCBVersion() & 2) != 0;
}

// System coordinates to the MMCB board's orientation.
LongPoint mmcbOrientation(LongPoint p) {
    if (!gMMCBIsXAxisReversal) p.h = SInt32(pref(kPrefStageTravelX) - p.h);
    const long inlineType = GetVelkoraInlineType();
    if (inlineType & 4) p.v = SInt32(pref(kPrefStageTravelY) - p.v);
    // Both mirrors can apply to one target and then cancel out: with a travel of 4000, Y 1000
    // becomes 3000 and then 1000 again.
    if ((inlineType & 0x10) || (gMachineFlags & 0x10)) p.v = SInt32(pref(kPrefStageTravelY) - p.v);
    return p;
}

void showText(const char* text) {
    q7n::alerts::toolkitMessage(q7n::alerts::shownText(text), q7n::ui::AlertStyle::Critical);
}

// Expects a target that already has the machine offset. Aid modes 1 and 2 correct the stage
// distortion, 0 leaves it alone; the correction has to come before the axes are mirrored.
MoveCommand buildMMCB(LongPoint t, short aidMode) {
    MoveCommand out;
    if (aidMode == 1 || aidMode == 2) ::aidDistortion(&t);
    const LongPoint r = mmcbOrientation(t);
    gRealRobotPos = r;
    const char letter = pref(kPrefUseDCommand) != 0 && boardTakesOptions() ? 'D' : 'J';
    // On a board with exchanged axes Y travels in the first field. The limit check below has to
    // follow the same exchange.
    const bool yFirst = gMMCBIsXYAxisReversal != 0;
    long first = yFirst ? r.v : r.h;
    long second = yFirst ? r.h : r.v;
    char text[128];
    std::snprintf(text, sizeof text, "%c%ld,%ld\r\n", letter, first, second);
    if (pref(kPrefDistanceSpeed) != 0 && boardTakesOptions() && q7n::machine::gAgingRunning == 0) {
        // The start point gets the same offset and mirroring as the target, or the distance would
        // be measured between two different systems.
        const LongPoint from = mmcbOrientation(machineOffsetPoint(realPos));
        const double d = std::hypot(double(r.h) - from.h, double(r.v) - from.v);
        const long slow = pref(kPrefSlowDistance);
        // Short moves get a reduced speed that grows with the distance. With a slow distance of
        // 1990 the factor is 0.5, so a move of 400 gets 205. At the slow distance itself the
        // result is 1000 and no speed field is sent; a preference of 0 acts like a slow distance
        // of 2000. No distance at all gives 1005, again without the field.
        const double q = slow == 0 ? 0.4975 : 995.0 / double(slow);
        const double s = d * q > 0 ? d * q + 5 : 1005;
        if (s < 1000) {
            const char* tail = (GetMMCBVersion() & 1) ? ",0" : "";
            std::snprintf(text, sizeof text, "%c%ld,%ld,,,%ld%s\r\n", letter, first, second, long(s), tail);
        }
    }
    // A maximum of 0 on either axis switches the check off for both.
    if (mmcb_max_X != 0 && mmcb_max_Y != 0) {
        bool changed = false;
        // The pointers lead to the field in which each axis is sent, so a clamp changes the value
        // that goes out while limits and name stay those of the axis.
        const struct {
            long* v;
            long max, min;
            char name;
        } axes[2] = {{yFirst ? &second : &first, mmcb_max_X, mmcb_min_X, 'X'},
                     {yFirst ? &first : &second, mmcb_max_Y, mmcb_min_Y, 'Y'}};
        for (const auto& a : axes) {
            if (mmcb_max_min_error_off == 2) {
                // Clamped strictly inside the limits.
                if (*a.v<a.max&& * a.v> a.min) continue;
                *a.v = *a.v >= a.max ? a.max - 1 : a.min + 1;
                changed = true;
                continue;
            }
            // The refusing modes accept the limit values themselves.
            if (*a.v <= a.max && *a.v >= a.min) continue;
            if (mmcb_max_min_error_off == 0) {
                char message[64];
                std::snprintf(message, sizeof message, "MMCB doesn't accept %c=%ld.", a.name, *a.v);
                showText(message);
            } else {
                mmcb_max_min_error_result = 1;
            }
            out.result = MoveBuild::Refused;
            return out;
        }
        if (changed) {
            // The rest of the first text from its second comma (the speed field), or its line end.
            const char* comma = std::strchr(text, ',');
            const char* rest = comma ? std::strchr(comma + 1, ',') : nullptr;
            if (!rest) rest = std::strchr(text, '\r');
            const std::string tail = rest ? rest : "\r\n";
            // Only the coordinates are replaced: "D100,9000,,,205" with the second clamped to 4999
            // becomes "D100,4999,,,205". The speed stays the one worked out for the target as
            // asked.
            std::snprintf(text, sizeof text, "%c%ld,%ld%s", letter, first, second, tail.c_str());
        }
    }
    out.result = MoveBuild::Send;
    out.text = text;
    out.robot = r;
    return out;
}

// The up-down camera goes to its zero point before the stage carries it out of the area where it
// may stand raised, and whenever it stands at its calibration position. `robot` is the target in
// the controller's orientation, as the area is kept.
void lowerCameraForMove(const LongPoint& robot) {
    auto& origin = q7n::hooks::Hooks<q7n::machine::OriginHooks>::get();
    const long height = gMovePointZ_Block;
    // The THT board counts its heights downward.
    const bool raised = gMMCBIsTHT ? height < 0 : height > 0;
    if ((raised && !checkMovableZAxis(&robot)) || gIsUpDownCamCalibrationPosition != 0)
        origin.moveUpDownCamZeroPoint(0);
}

void stageOutput(const char* cmd, SInt32& stat) {
    sendToRobot(cmd, 60);
    stat = 1;
}

// The first move after an origin return switches the white lighting back on that the return
// switched off.
void relightAfterOrigin() {
    if (!gNowOriginPosition) return;
    // With the RGB board and the second DOAL the light is made up of the side lamp and outputs 22
    // and 24, and output 20 is switched off first. The status flags keep an output that is already
    // on from being sent again.
    if (gHasDOAL2 != 0 && gMMCBIs198_RGB != 0) {
        sendToRobot("O-20\r", 60);
        q7n::machine::setSideLamp(1);
        if (!gHML_GREEN_STAT) stageOutput("O22\r", gHML_GREEN_STAT);
        if (!gHML_BLUE_STAT) stageOutput("O24\r", gHML_BLUE_STAT);
    } else if (gHasDOAL && !gDOAL_FF_Stat && !gWLED_Stat) {
        // The level goes out before output 20 switches the light on, and only if it differs from
        // the one in gWLED_PWM0. The side LED follows the main level, so it is updated along with
        // it.
        if (gWLED_PWM != gWLED_PWM0) {
            gWLED_PWM0 = gWLED_PWM;
            char level[40];
            if (gHasMMCB_WPWM)
                std::snprintf(level, sizeof level, "WPWM ,,%d,,,,,\r\n", int(gWLED_PWM));
            else
                std::snprintf(level, sizeof level, "PWM,,%ld,7\r", long(gWLED_PWM));
            sendToRobot(level, 60);
            SIDE_WLED_PWM();
        }
        stageOutput("O20\r", gWLED_Stat);
    }
    // Cleared whichever branch ran, so the lighting is restored once per origin return.
    gNowOriginPosition = 0;
}

} // namespace

// Travel time in milliseconds from a speed-up, a constant stretch and a slow-down, plus the
// settling time, which is given in tenths of a millisecond. With speed 400, acceleration 10000 and
// distance 10000, a is 1, w is 20 and c is 100, so the travel takes 2 + 60 / 400 = 2.15 s; a
// settling of 500 adds 50 ms and gives 2200.
double simulatedMoveMillis(double distance, double speed, double acceleration10000, double settle10) {
    const double v = speed;
    const double a = acceleration10000 / 10000.0;
    double t = 0;
    // A record without speed or acceleration simulates no travel time, only the settling.
    if (v > 0 && a > 0) {
        const double w = std::sqrt(v / a);
        const double c = std::fabs(distance) / 100.0;
        // A move shorter than 2w never reaches full speed. Both formulas give 2a at c = 2w, so the
        // time does not jump there.
        t = c < 2 * w ? 2 * a * std::sqrt(c * 0.5 / w) : 2 * a + (c - 2 * w) / v;
    }
    return t * 1000.0 + settle10 / 10.0;
}

// buildMoveCommand and checkMoveLimit add this offset themselves. Their callers must pass points
// without it, or it counts twice.
LongPoint machineOffsetPoint(LongPoint p) {
    p.h = SInt32(p.h + pref(kPrefMachineOffsetX) + gRazuRuvOffsetX);
    p.v = SInt32(p.v + pref(kPrefMachineOffsetY) + gRazuRuvOffsetY);
    return p;
}

// Besides returning the command it moves gRealRobotPos to the target, before anything is sent. A
// controller type not listed gets the MoveCommand back as it was constructed.
MoveCommand buildMoveCommand(LongPoint target, short aidMode) {
    MoveCommand out;
    const LongPoint t = machineOffsetPoint(target);
    char text[64];
    switch (gContType) {
    case -1:
        if (pref(kPrefSimulateMoveTime) != 0) {
            // The distance runs from the previous simulated target, so it has to be taken before
            // gRealRobotPos is overwritten below.
            const double d = std::hypot(double(t.h) - gRealRobotPos.h, double(t.v) - gRealRobotPos.v);
            out.simulatedMs =
                simulatedMoveMillis(d, double(pref(kPrefSimSpeed)), double(pref(kPrefSimAcceleration)),
                                    double(pref(kPrefSimSettle)));
            move_end_time = q7n::time::microseconds() + std::uint64_t(out.simulatedMs * 1000.0);
            move_now_on = 1;
        }
        gRealRobotPos = t;
        out.robot = t;
        out.result = MoveBuild::Simulated;
        return out;
    case 1:
        // This controller counts in steps of five units, and the division cuts toward zero: 1003
        // is sent as 200. No distortion correction is made here.
        std::snprintf(text, sizeof text, "J%ld,%ld\r\n", long(t.h) / 5, long(t.v) / 5);
        out.robot = t;
        gRealRobotPos = t;
        out.text = text;
        out.result = MoveBuild::Send;
        return out;
    case 3: {
        // The distortion is corrected here whatever aidMode says, and before the mirroring, since
        // the correction works on system coordinates.
        LongPoint r = t;
        ::aidDistortion(&r);
        r.v = SInt32(pref(kPrefStageTravelY) - r.v);
        if (gInlineOrigin == 1) r.h = SInt32(pref(kPrefStageTravelX) - r.h);
        gRealRobotPos = r;
        std::snprintf(text, sizeof text, "J%ld,%ld\r\n", long(r.h), long(r.v));
        out.robot = r;
        out.text = text;
        out.result = MoveBuild::Send;
        return out;
    }
    case 2:
        return buildMMCB(t, aidMode);
    default:
        return out;
    }
}

// Without wait, true means only that the command was handed over; the caller must then wait for
// the prompt. realPos is left to the caller in both cases.
bool moveToRobot(LongPoint target, bool wait, short aidMode) {
    if (gPCBWidthSetMode) {
        sendToRobot("O7\r\n", 60);
        gPCBWidthSetMode = 0;
    }
    // Kept because building the command overwrites gRealRobotPos, which has to go back if the
    // operator cancels.
    const LongPoint before = gRealRobotPos;
    const MoveCommand cmd = buildMoveCommand(target, aidMode);
    if (cmd.result == MoveBuild::Refused) return false;
    if (cmd.result == MoveBuild::Simulated) return true;
    if (cmd.result != MoveBuild::Send) {
        // Nothing built: the wait that follows fails, as no prompt comes.
        return !wait ? true : sendToRobot("", 60) != 0;
    }
    // The raised camera has to come down before the stage starts, so this runs ahead of the move
    // command. It takes cmd.robot because the movable area is kept in the controller's
    // orientation.
    if (gContType == 2) {
        lowerCameraForMove(cmd.robot);
        relightAfterOrigin();
    }
    if (gMyPosition == 4) {
        // Leaving the put position: at once, or after the operator's consent and the leave-home
        // machine event.
        const long inlineType = GetVelkoraInlineType();
        const bool same = target.h == realPos.h && target.v == realPos.v;
        // With neither flag set, the leave-home event still goes out, but the operator is not
        // asked. On a machine with inline type 0 outside the first case, aid mode 2 skips the
        // event too and leaves gMyPosition at 4.
        bool atOnce = false;
        bool confirm = false;
        if (inlineType == 0 && (gMachineFlags & 0x40) && ((gMachineFlags & 0x10) || !gMMCBIsMQ7NF)) {
            if (same) {
                gMyPosition = 9;
                atOnce = true;
            } else {
                confirm = true;
            }
        } else if (inlineType == 0) {
            atOnce = aidMode == 2;
        } else if (!(inlineType & 0x10) && !same) {
            confirm = true;
        }
        // A running inspection leaves the put position without asking.
        if (confirm && q7n::ui::activeCommandJob() != 6) {
            const std::string ask = q7n::alerts::numberedText(155, 17);
            if (q7n::runAlertPanel("", ask.c_str(), "OK", "Cancel", "") != 1) {
                gRealRobotPos = before;
                return false;
            }
        }
        if (!atOnce) {
            // With gMyPosition already at 9, a move made while the event is handled does not come
            // into this branch again.
            gMyPosition = 9;
            if (eventOut(9) == 0) return false;
        }
    }
    // Recorded before sending, so a move that then fails is in the list couldNotMoved shows.
    recordMove(cmd.text.c_str());
    gMoveStartTime = q7n::time::microseconds();
    if (wait) return sendToRobot(cmd.text.c_str(), 60) != 0;
    // The prompt that will end this move must be its own, not one an earlier command left.
    q7n::machine::dropLeadingPrompts();
    return sendDatas(cmd.text.c_str());
}

bool moveToRobot(LongPoint target, bool wait) {
    return moveToRobot(target, wait, 1);
}

// The point comes without the machine offset. A lowest coordinate above 0 counts as 0: with margin
// 50, a preference of -200 allows down to -250 and one of 30 down to -50. Mode 1 ends Y at the put
// position instead of the full travel.
bool checkMoveLimit(LongPoint p, long margin, int mode) {
    p = machineOffsetPoint(p);
    const long minX = std::min<long>(pref(kPrefLowestX), 0) - margin;
    const long maxX = pref(kPrefStageTravelX) + margin;
    const long minY = std::min<long>(pref(kPrefLowestY), 0) - margin;
    const long maxY = (mode == 1 ? pref(kPrefPutY) : pref(kPrefStageTravelY)) + margin;
    return p.h >= minX && p.h <= maxX && p.v >= minY && p.v <= maxY;
}

bool LimitPtp(long dx, long dy, int mode) {
    return checkMoveLimit({SInt32(realPos.h + dx), SInt32(realPos.v + dy)}, 50, mode);
}

// The prompt wait grows as the speed setting falls: 50 percent gives 280. At 100 the formula would
// reach 180, the value used from there on and for other controllers.
long getAptpWiatTime() {
    const long speed = pref(kPrefSpeedPercent);
    if (gContType == 2 && speed < 100) return 380 - 2 * speed;
    return 180;
}

// Lists the moves newest first by stepping back from the next free slot: with the index at 2 the
// order is 1, 0, 5, 4, 3, 2.
std::string recordedMoveCommands() {
    std::string out;
    for (int i = 1; i <= kRingSize; ++i) {
        const char* entry = gMemoryOfMovement[(gMemoryOfMovement_index - i + kRingSize) % kRingSize];
        const std::size_t n = std::strlen(entry);
        // An unused slot is skipped; without this, n - 1 would wrap around to a huge length.
        if (n == 0) continue;
        // Drops the final line feed of "\r\n" and leaves the carriage return to separate the
        // entries.
        out.append(entry, n - 1);
    }
    return out;
}

void couldNotMoved() {
    // A running inspection is paused first, so it does not go on behind the alert.
    if (gNowRun != 0) q7n::ui::activePauseButton();
    sysbeep();
    if (GetVelkoraInlineType() != 0) q7n::machine::sendLoaderFrame("\x02RRB\r\n");
    MMCBErrorSignal(true);
    const std::string message = q7n::alerts::numberedText(128, 16);
    if (q7n::runAlertPanel("", message.c_str(), "OK", "See an order", "") == 0) {
        std::string text = recordedMoveCommands();
        std::fprintf(stderr, "Couldn't be moved:%s\n", text.c_str());
        // The newest entries come first, so the cut loses the oldest ones.
        if (text.size() > 255) text.resize(255);
        q7n::alerts::toolkitMessage(text, q7n::ui::AlertStyle::Informational);
    }
    if (GetVelkoraInlineType() != 0) q7n::machine::sendLoaderFrame("\x02RR0\r\n");
    MMCBErrorSignal(false);
    // Twice: what came while the alert was open may be more than one read of the buffer takes.
    clearModemBuffer();
    clearModemBuffer();
}

namespace {

// A target outside the travel (margin 500): machine event 5 and message 15 of list 128.
void reportOutside() {
    // Cleared on both sides of the event, so neither an earlier value nor one left by event 5
    // remains.
    errorEvent = 0;
    eventOut(5);
    errorEvent = 0;
    doError(128, 15);
}

// Set while a move runs with the position aid switched off.
bool gAidPushedOff = false;

void applyPositionAid(LongPoint* p) {
    if (!gAidPushedOff) aidPosoition(p);
}

// An axis given as kKeepCoordinate stays where realPos has it.
LongPoint keepCoordinates(long x, long y) {
    LongPoint t = realPos;
    if (x != kKeepCoordinate) t.h = SInt32(x);
    if (y != kKeepCoordinate) t.v = SInt32(y);
    return t;
}

} // namespace

q7n::machine::StageMovePort& q7n::machine::stageMovePort() {
    return q7n::hooks::Hooks<q7n::machine::StageMovePort>::get();
}

// On success the live video is still paused and the caller has to resume it, as Aptp does through
// stageArrived. Every failure after doSGPause resumes it here; a target out of range returns
// before the pause.
bool AptpPaused(long x, long y, short resume) {
    auto& camera = q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get();
    // The step table is the main thread's; a move from a worker leaves it as it is.
    if (gCallFromThread == 0)
        q7n::machine::stageMovePort().selectRoboTypeTable(LongPoint{SInt32(x), SInt32(y)});
    LongPoint t = keepCoordinates(x, y);
    setMovePointBuffer(t);
    applyPositionAid(&t);
    // Checked after the position aid, so the corrected target is the one that must lie within the
    // travel.
    if (!checkMoveLimit(t, 500, 0)) {
        reportOutside();
        return false;
    }
    doSGPause();
    // Cleared before the command, so an event seen after the wait belongs to this move.
    gSerialEvent = 0;
    if (!moveToRobot(t, false, 1)) {
        camera.doSGUnPause(resume);
        return false;
    }
    realPos = t;
    // Only the prompt ends a move: a line of noise that comes meanwhile is no arrival.
    ModemLine line;
    // A late prompt gets three chances: this wait, a second one of 120, and then the whole command
    // sent again with its own wait. Only when that fails too is the move reported. A serial event
    // or an SDX error ends it after the first wait.
    if (waitPromptOnly(line, getAptpWiatTime(), delayProm) != 1) {
        if (gSerialEvent || gIsSDXError == 1) {
            camera.doSGUnPause(resume);
            return false;
        }
        if (waitPromptOnly(line, 120, delayProm) != 1) {
            clearModemBuffer();
            if (!moveToRobot(t, true, 1)) {
                errorEvent = 0;
                eventOut(5);
                errorEvent = 0;
                couldNotMoved();
                camera.doSGUnPause(resume);
                realPos = t;
                return false;
            }
        }
    }
    return true;
}

bool Aptp(long x, long y, short resume) {
    if (!AptpPaused(x, y, resume)) return false;
    q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().stageArrived(resume);
    return true;
}

bool Aptp(long x, long y) {
    return Aptp(x, y, 1);
}

bool AptpX(long x, long y) {
    // Marks the move as coming from a worker, which makes AptpPaused leave the step table alone;
    // it has to be cleared again on success and failure alike.
    gCallFromThread = 1;
    const bool r = Aptp(x, y, 0);
    gCallFromThread = 0;
    return r;
}

// Sends the move and returns while the stage is still travelling, without pausing the live video.
// The range is checked before the target reaches the move point buffer and again after the aid has
// shifted it.
bool AptpNoWaitProm(long x, long y) {
    LongPoint t = keepCoordinates(x, y);
    if (!checkMoveLimit(t, 500, 0)) {
        reportOutside();
        return false;
    }
    setMovePointBuffer(t);
    applyPositionAid(&t);
    if (!checkMoveLimit(t, 500, 0)) {
        reportOutside();
        return false;
    }
    gSerialEvent = 0;
    // Only a move that went out may be waited for.
    if (!moveToRobot(t, false, 1)) return false;
    realPos = t;
    // Tells that a prompt is still outstanding; the start time beside it is in seconds, not
    // microseconds.
    gAptpNoWaitProm = 1;
    gAptpNoWaitPromStartTime = double(q7n::time::microseconds()) / 1e6;
    return true;
}

// Without idle this is a full Aptp that only leaves out the position aid. With idle the function
// runs between sending and waiting; this path checks no range, so the caller must pass a target
// within the travel, and realPos changes only once the prompt has come.
bool AptpNoAid(long x, long y, void (*idle)()) {
    if (!idle) {
        gAidPushedOff = true;
        const bool r = Aptp(x, y, 1);
        gAidPushedOff = false;
        return r;
    }
    const LongPoint t = keepCoordinates(x, y);
    if (!moveToRobot(t, false, 0)) return false;
    idle();
    ModemLine line;
    if (waitPromptOnly(line, 60, delayProm) != 1) return false;
    realPos = t;
    return true;
}

bool Iptp(long dx, long dy) {
    LongPoint t{SInt32(realPos.h + dx), SInt32(realPos.v + dy)};
    // A step beyond the travel is quietly left out and counts as success, so an arrow key held at
    // the edge raises no error.
    if (!checkMoveLimit(t, 50, 0)) return true;
    // At the put position of this kind of machine Y is held at its preference value, so the step
    // moves X alone.
    if (gMMCBIsMQ7NF && GetVelkoraInlineType() == 0 && (gMachineFlags & 0x40) && !(gMachineFlags & 0x10) &&
        gMyPosition == 4)
        t.v = SInt32(pref(kPrefPutY));
    gSerialEvent = 0;
    const bool r = moveToRobot(t, true, 1);
    if (gSerialEvent) return false;
    if (!r) return r;
    realPos = t;
    return true;
}

// A type 2 controller takes the speed in tenths, so 50 is sent as 500; others get the whole number
// with its fraction cut. The second setting is sent only if the first was accepted.
bool setRoboSpeed(double speed) {
    char a[32], b[32];
    if (gContType == 2) {
        std::snprintf(a, sizeof a, "/@11=%d\r\n", int(speed * 10));
        std::snprintf(b, sizeof b, "/@21=%d\r\n", int(speed * 10));
    } else {
        std::snprintf(a, sizeof a, "/@10=%d\r\n", int(speed));
        std::snprintf(b, sizeof b, "/@11=%d\r\n", int(speed));
    }
    return sendToRobot(a, 60) != 0 && sendToRobot(b, 60) != 0;
}

// Scales MMCBOriginXAccelerator and gives both settings the same value: 50 percent of 3000 sends
// 1500. Any board but a micro-step MMCB gets nothing and the answer is false.
bool SetAccelerator(double percent) {
    if (gContType != 2 || !gIsMicroStepMMCB) return false;
    const long value = long(percent / 100.0 * double(MMCBOriginXAccelerator));
    char cmd[40];
    std::snprintf(cmd, sizeof cmd, "/@19=7 %ld\r\n", value);
    if (sendToRobot(cmd, 60) == 0) return false;
    std::snprintf(cmd, sizeof cmd, "/@29=7 %ld\r\n", value);
    return sendToRobot(cmd, 60) != 0;
}

// Moves the object's point onto the five-unit grid: 1003 becomes 1000 and -1003 becomes -1000.
// Micro-step boards need no grid, so their points stay as they are.
void fitToQ7NResolution(OBJ** obj) {
    if (!obj || !*obj || gIsMicroStepMMCB) return;
    // Integer division cuts toward zero, so the remainder keeps the coordinate's sign.
    const long x = (**obj).moveX, y = (**obj).moveY;
    q7n::model::SetMovePoint(obj, x - x % 5, y - y % 5);
}

LongPoint getRealPos() {
    return realPos;
}
void setRealPos(LongPoint p) {
    realPos = p;
}
LongPoint getRealCommandPos() {
    return gRealRobotPos;
}

namespace {
// A key other than these four moves nothing and still answers true, as does a step past the limit
// in Iptp.
bool arrowMove(char key, long d) {
    switch (key) {
    case 28:
        return Iptp(-d, 0);
    case 29:
        return Iptp(d, 0);
    case 30:
        return Iptp(0, -d);
    case 31:
        return Iptp(0, d);
    default:
        return true;
    }
}
} // namespace

bool moveMinimalPichByArrowKey(char key) {
    return arrowMove(key, 5);
}
// On a type 1 controller, which counts in fives, a single unit may not change the command: 1000
// and 1001 are both sent as 200.
bool moveSuperMinimalPichByArrowKey(char key) {
    return arrowMove(key, 1);
}
