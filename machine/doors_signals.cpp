#include "machine/doors_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"

UInt8 gCloseDoorFlag = 1;

namespace {

constexpr long kDoorTicks = 480;
constexpr long kInputTicks = 480;
constexpr long kOutputTicks = 60;
// How long a status query waits at most for the board's answer line, and then for its prompt. The
// board answers within a tick; an answer that came later would stay in the receive buffer and be
// taken for the reply of the next command, so the query waits for it (and stops at the prompt).
constexpr std::uint32_t kStatusAnswerTicks = 30;

bool hasDoor() {
    return (gMachineFlags & 0x40) != 0;
}

bool statusQuery(const char* query, bool settle) {
    if (gContType > 3) return false;
    clearModemBuffer();
    if (settle) q7n::time::sleepTicks(2);
    if (!PutModemPort(query)) return false;
    q7n::time::sleepTicks(1);
    char line[257] = {};
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        if (GetModemLine(line)) break;
        if (std::strchr(line, '>')) return false; // the prompt without an answer line
        if (std::uint32_t(q7n::time::ticks() - start) >= kStatusAnswerTicks) return false;
        q7n::machine::waitModemInput();
    }
    const bool on = std::strstr(line, "(1") != nullptr;
    // The prompt behind the answer goes too: left in the buffer, it would end the next command's
    // wait before that command's own reply.
    char rest[257] = {};
    const std::uint32_t promptStart = q7n::time::ticks();
    while (!GetModemLine(rest)) {
        if (std::strchr(rest, '>')) {
            cutPrompt(rest);
            break;
        }
        if (std::uint32_t(q7n::time::ticks() - promptStart) >= kStatusAnswerTicks) break;
        q7n::machine::waitModemInput();
    }
    return on;
}

} // namespace

bool OpenDoor() {
    if (!hasDoor()) return true;
    return sendToRobot("mc11\r\n", kDoorTicks) != 0;
}

bool OpenDoor(int mode, LongPoint p, void (*idle)()) {
    if (!hasDoor()) return true;
    sendDatas("mc11\r\n");
    if (mode == 1 && (p.h != realPos.h || p.v != realPos.v)) return AptpNoAid(p.h, p.v, idle);
    return true;
}

void CloseDoor(unsigned char allow) {
    gCloseDoorFlag = allow;
}

bool CloseDoor() {
    if (!hasDoor() || !gCloseDoorFlag) return true;
    const bool always = gMMCBIs198 && !gMMCBIsP2;
    if (!always && sensor_I(kInputDoor) == 0) return true;
    const bool r = CloseDoor_noCheckSensor();
    if (gMMCBIsP2) {
        const std::uint32_t start = q7n::time::ticks();
        while (std::uint32_t(q7n::time::ticks() - start) < 240) {
            if (sensor_I(kInputDoor) == 0) break;
            q7n::time::sleepTicks(6);
        }
        q7n::time::sleepTicks(30);
        clearModemBuffer();
    }
    return r;
}

bool CloseDoor(const unsigned char*) {
    if (!hasDoor() || !gCloseDoorFlag) return true;
    q7n::time::sleepTicks(60);
    return CloseDoor();
}

bool CloseDoor_noCheckSensor() {
    if (!hasDoor()) return true;
    return sendToRobot("mc10\r\n", kDoorTicks) != 0;
}

short sensor_I(short input) {
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "I%d\r\n", int(input));
    q7n::machine::dropLeadingPrompts();
    sendDatas(cmd);
    ModemLine line;
    if (waitProm(line, kInputTicks, delayProm) != 1) return 1;
    const char* eq = std::strchr(line.c_str(), '=');
    if (!eq) {
        // The bare prompt came instead of a reply line: there is no prompt left to wait for.
        if (!std::strchr(line.c_str(), '>')) {
            ModemLine prompt;
            waitPromptOnly(prompt, kInputTicks, delayProm);
        }
        return 1;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(eq + 1, &end, 10);
    ModemLine prompt;
    waitPromptOnly(prompt, kInputTicks, delayProm);
    // A garbled value reads like no answer, never as a closed door or a board on the sensor.
    if (end == eq + 1 || errno == ERANGE || v < -32768 || v > 32767) return 1;
    return short(v);
}

void PatrolLightBuzzerON() {
    if (GetVelkoraInlineType() != 0) return;
    sendDatas("\x02"
              "BZON\r\n");
}

void PatrolLightBuzzerOFF() {
    if (GetVelkoraInlineType() != 0) return;
    if (q7n::prefs::read<UInt8>(kPrefOperationLog) & 2) DebugPrintfWithTime("PatrolLightBuzzerOFF()");
    q7n::time::sleepTicks(3);
    sendDatas("\x02"
              "BZOF\r\n");
}

bool signTower(bool on) {
    return eventOut(on ? 19 : 20) != 0;
}

bool MMCBReadySignal(bool on) {
    if (gMyPosition != 4) return false;
    return sendToRobot(on ? "O4\r\n" : "O-4\r\n", kOutputTicks) != 0;
}

bool MMCBErrorSignal(bool on) {
    if (!gMMCBIsTHT || (q7n::prefs::read<SInt32>(kPrefTHTOutputs) & 1) == 0) return false;
    const short r = sendToRobot(on ? "O5\r\n" : "O-5\r\n", kOutputTicks);
    DebugPrintfWithTime("[MMCBErrorSignal] onoff:%d res:%d", on ? 1 : 0, int(r));
    return r != 0;
}

bool isEmergencyStopFromSerial() {
    return statusQuery("/@08=5\r\n", false);
}

bool isSafetyStopFromSerial() {
    return statusQuery("/@08=6\r\n", true);
}

bool isSafetyAreaSensorOn() {
    return statusQuery("/@08=7\r\n", true);
}

bool isReadySignalOn() {
    return statusQuery("/@18=4\r\n", true);
}
