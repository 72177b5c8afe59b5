#include "machine/command_channel.h"

#include <algorithm>
#include <cstring>

#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/line_receivers.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"

UInt8 gSendCommand = 1;
UInt8 errorEvent = 0;
UInt8 gIsSDXError = 0;
UInt8 gCallFromThread = 0;
char gSDXErrorBuf[256] = {};
long gCountWaitLoop = 0;
UInt8 move_now_on = 0;
std::uint64_t move_end_time = 0;

namespace {

using q7n::hooks::Hooks;
using q7n::machine::CameraKindHooks;
using q7n::machine::ShellHooks;

constexpr std::size_t kLineSize = 256;
constexpr long kDefaultTicks = 60;

CameraKindHooks& camera() {
    return Hooks<CameraKindHooks>::get();
}
ShellHooks& shell() {
    return Hooks<ShellHooks>::get();
}

void copyText(char* dst, std::size_t cap, const char* src) {
    std::size_t n = std::min(std::strlen(src), cap - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// No controller: the wait ends at once, or when the simulated move has taken its time.
short waitSimulated(char* line, void (*idle)()) {
    if (q7n::prefs::read<SInt32>(kPrefSimulateMoveTime) == 0) return 1;
    copyText(line, kLineSize, ">");
    if (move_now_on) {
        for (;;) {
            std::uint64_t now = q7n::time::microseconds();
            if (now > move_end_time) break;
            if (idle)
                idle();
            else
                q7n::time::sleepMicros(std::int64_t(std::min<std::uint64_t>(move_end_time - now + 1, 1000)));
        }
        move_now_on = 0;
    }
    return 1;
}

enum class KeyAction { GoOn, Stop };

// The stop and pause keys inside a wait.
KeyAction onEventLetter(char letter) {
    const bool inLine = GetVelkoraInlineType() != 0;
    if (letter == 'C') {
        if (gMMCBIsMQ7NF == 1 && !inLine && (gMachineFlags & 0x10) == 0 && gFDesktopEject)
            return KeyAction::GoOn;
        // The remote-control partner is not told: this system has no such link.
        const bool running = shell().isRunning();
        if (inLine) {
            if (!running) {
                errorEvent = 1;
                return KeyAction::Stop;
            }
            q7n::machine::sendLoaderFrame("\x02"
                                          "B\r\n");
            shell().activePauseButton();
            return KeyAction::Stop;
        }
        errorEvent = 1;
        if (running) shell().activePauseButton();
        return KeyAction::Stop;
    }
    if (letter == 'P' && !inLine && shell().isRunning()) {
        errorEvent = 1;
        shell().activePauseButton();
    }
    return KeyAction::GoOn;
}

// The trigger field a PWM command gets on the low-cost model and the MMCB-198 board.
const char* pwmSuffix(int commas) {
    auto& cam = camera();
    const long pci = cam.isPCIVideo();
    const bool usb3 = cam.isUSB3Video() != 0;
    if (pci == 8 || usb3) {
        if (cam.hasSideCamera() == 2) return commas == 3 ? ",3\r" : ",0\r";
        return commas == 3 ? ",2\r" : ",0\r";
    }
    if (pci == 16) return commas == 3 ? ",2\r" : ",0\r";
    return cam.frameRate() == 15 ? ",1\r" : ",0\r";
}

void applyPwmSuffix(char* cmd) {
    if (!gIsLowCostModel && !gMMCBIs198) return;
    if (std::strncmp(cmd, "PWM", 3) != 0) return;
    std::size_t len = std::strlen(cmd);
    if (len > 0 && cmd[len - 1] == '\n') --len;
    if (len == 0 || cmd[len - 1] != '\r') return;
    --len;
    int commas = int(std::count(cmd, cmd + len, ','));
    const char* suffix = pwmSuffix(commas);
    if (len + std::strlen(suffix) >= kLineSize) return; // would not fit: sent as built
    std::strcpy(cmd + len, suffix);
}

} // namespace

bool sendDatas(const char* text) {
    if (gContType > 3) return false;
    PutModemPortAddCR(1);
    bool ok = PutModemPort(text);
    PutModemPortAddCR(0);
    return ok;
}

short waitProm(char* line, long ticks, void (*idle)()) {
    line[0] = 0;
    gIsSDXError = 0;
    gCountWaitLoop = 0;
    if (gContType == -1) return waitSimulated(line, idle);

    const std::uint32_t start = q7n::time::ticks();
    if (ticks <= 0) return 0;
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        const bool fireWire = camera().isFWVideo();
        if (idle && !fireWire) idle();
        const bool complete = GetModemLine(line);
        if (complete && gSerialEvent != 0) {
            auto ev = q7n::machine::parseEventLine(line);
            if (ev.isError) {
                if (gCallFromThread) {
                    copyText(gSDXErrorBuf, sizeof gSDXErrorBuf, ev.text.c_str());
                    return 0;
                }
                std::memset(gSDXErrorBuf, 0, sizeof gSDXErrorBuf);
                return q7n::machine::lineReceivers().errorReport(short(ev.code), ev.text.c_str());
            }
            bool prompt = false;
            if (std::strchr(line, '>')) {
                cutModemBuffer(1);
                prompt = true;
            }
            if (ev.isEvent && onEventLetter(ev.letter) == KeyAction::Stop) return 0;
            gSerialEvent = 0;
            if (prompt) return 1;
            // A count left from an event line read elsewhere must not swallow this reply.
            if (!ev.isEvent && line[0] != 0) return 1;
        } else if (complete && line[0] != 0) {
            return 1; // the command's reply line
        }
        if (!complete && std::strchr(line, '>')) {
            cutModemBuffer(1);
            return 1;
        }
        if (idle && fireWire) idle();
        ++gCountWaitLoop;
        if (!complete) q7n::machine::waitModemInput();
    }
    return 0;
}

short sendToRobot(const char* cmd, long ticks) {
    if (gSendCommand == 0) return 1;
    char command[kLineSize];
    copyText(command, sizeof command, cmd ? cmd : "");
    applyPwmSuffix(command);
    sendDatas(command);
    char reply[kLineSize] = {};
    short r = waitProm(reply, ticks, delayProm);
    if (r == 0) DebugPrintfWithTime("[cmd] failed %s=%s", command, reply);
    return r;
}

short sendToRobot(const char* cmd) {
    return sendToRobot(cmd, kDefaultTicks);
}

short sendToRobotX(const char* cmd) {
    gCallFromThread = 1;
    short r = sendToRobot(cmd, kDefaultTicks);
    gCallFromThread = 0;
    return r;
}

void delayProm() {
    if (gMMCBIsP2) shell().systemTask();
    q7n::time::sleepMicros(4000);
    camera().sgIdle();
}

void delayProm2() {
    q7n::time::sleepMicros(1200);
    camera().sgIdle();
}

void delayPromAndSGIdle() {
    shell().systemTask();
    auto& cam = camera();
    if (cam.isPCIVideo() != 0 || cam.isUSB3Video() != 0) {
        q7n::time::sleepMicros(8000);
    } else if (cam.isHITACHI() && cam.frameRate() == 15) {
        q7n::time::sleepMicros(4000);
    } else {
        cam.capture();
        q7n::time::sleepTicks(1);
    }
}

void delayPromAndSGIdle2() {
    shell().systemTask();
    q7n::time::sleepMicros(4000);
    camera().sgIdleIdle2();
}

bool writeErrorSignal(bool on) {
    if (on) {
        errorEvent = 1;
        return true;
    }
    if (errorEvent) {
        errorEvent = 0;
        long r = eventOut(5); // the board's error output
        errorEvent = 0;
        return r != 0;
    }
    errorEvent = 0;
    return true;
}

bool readErrorSignal() {
    return errorEvent != 0;
}

int getErrorSignalType(const char* line) {
    if (!errorEvent || line == nullptr) return 0;
    std::size_t len = ::strnlen(line, 4);
    auto has = [&](char c) {
        for (std::size_t i = 1; i < len && i <= 3; ++i)
            if (line[i] == c) return true;
        return false;
    };
    if (has('C')) return 'C';
    if (has('P')) return 'P';
    return 0;
}

bool CheckStop() {
    if (shell().stopButtonPressed()) {
        shell().activeStopButton();
        return true;
    }
    long code = '?';
    short r = shell().termEvent(&code);
    return r != 0 || code == 'C';
}
