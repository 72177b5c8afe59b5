/*
 * Sends command texts to the controller and waits for its '>' prompt while an idle step keeps the
 * rest turning. sendToRobot adapts the text, drops old prompts, sends, and waits through waitFor,
 * which also diverts error reports and the board's stop and pause keys. How a wait ended stays in
 * gLastWaitEnd, and the failure record is built from it, so a failure has to be recorded before
 * another wait begins. With gContType at -1 the waits are simulated against move_end_time. The
 * state is plain globals without locking.
 */
#include "machine/command_channel.h"

#include <algorithm>
#include <cstring>

#include "imaging/filters/red_world.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_errors.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/run_flag.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"

UInt8 gSendCommand = 1;
UInt8 errorEvent = 0;
UInt8 gIsSDXError = 0;
UInt8 gCallFromThread = 0;
char gSDXErrorBuf[256] = {};
long gCountWaitLoop = 0;
// Set while a simulated move is under way; the simulated wait holds back its answer until the
// clock passes move_end_time, then clears this.
UInt8 move_now_on = 0;
std::uint64_t move_end_time = 0;

namespace {

using q7n::hooks::Hooks;
using q7n::machine::CameraKindHooks;
using q7n::machine::ShellHooks;

constexpr std::size_t kCommandSize = 256;
constexpr long kDefaultTicks = 60;
constexpr short kMachineAlertList = 128;
constexpr short kNoAnswerMessage = 47;

// How the last wait ended, for the failure record of its command.
enum class WaitEnd { Answered, TimedOut, Stopped, ErrorReport, LineCut };
WaitEnd gLastWaitEnd = WaitEnd::Answered;

q7n::machine::CommandFailure gLastFailure;

CameraKindHooks& camera() {
    return Hooks<CameraKindHooks>::get();
}
ShellHooks& shell() {
    return Hooks<ShellHooks>::get();
}

// Cuts the text to cap - 1 bytes and always terminates it. cap must be at least 1, or the
// subtraction wraps.
void copyText(char* dst, std::size_t cap, const char* src) {
    std::size_t n = std::min(std::strlen(src), cap - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// No controller: the wait ends at once, or when the simulated move has taken its time.
short waitSimulated(ModemLine& line, void (*idle)()) {
    if (q7n::prefs::read<SInt32>(kPrefSimulateMoveTime) == 0) return 1;
    copyText(line.data(), ModemLine::kBytes, ">");
    if (move_now_on) {
        for (;;) {
            std::uint64_t now = q7n::time::microseconds();
            if (now > move_end_time) break;
            // Sleeps are capped at 1000 microseconds so the clock is checked often: with 2500 left
            // they are about 1000, 1000 and 501. The added 1 carries the clock past the end time,
            // since the loop leaves only when now is greater.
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
        const bool running = gNowRun != 0;
        // On an inline loader a stop during a run sends a frame to the loader and leaves
        // errorEvent alone; only the idle case sets it.
        if (inLine) {
            if (!running) {
                errorEvent = 1;
                return KeyAction::Stop;
            }
            // The literal is split because a hex escape takes every hex digit after it: written
            // together, B would become part of the escape.
            q7n::machine::sendLoaderFrame("\x02"
                                          "B\r\n");
            q7n::ui::activePauseButton();
            return KeyAction::Stop;
        }
        errorEvent = 1;
        if (running) q7n::ui::activePauseButton();
        return KeyAction::Stop;
    }
    // A pause marks errorEvent but lets the wait go on, so the command in progress can still get
    // its prompt.
    if (letter == 'P' && !inLine && gNowRun != 0) {
        errorEvent = 1;
        q7n::ui::activePauseButton();
    }
    return KeyAction::GoOn;
}

// The trigger field a PWM command gets on the low-cost model and the MMCB-198 board.
const char* pwmSuffix(int commas) {
    const long pci = isPCIVideo;
    const bool usb3 = isUSB3Video != 0;
    if (pci == 8 || usb3) {
        if (gHasSideCamera == 2) return commas == 3 ? ",3\r" : ",0\r";
        return commas == 3 ? ",2\r" : ",0\r";
    }
    if (pci == 16) return commas == 3 ? ",2\r" : ",0\r";
    return gFrameRate == 15 ? ",1\r" : ",0\r";
}

// Replaces the line end with one more field, chosen by the commas already present. With isPCIVideo
// at 16, "PWM1,2,3,4\r" has three commas and becomes "PWM1,2,3,4,2\r"; with any other count the
// field is 0. A command without a carriage return is left alone.
void applyPwmSuffix(char* cmd) {
    if (!gIsLowCostModel && !gMMCBIs198) return;
    if (std::strncmp(cmd, "PWM", 3) != 0) return;
    std::size_t len = std::strlen(cmd);
    if (len > 0 && cmd[len - 1] == '\n') --len;
    if (len == 0 || cmd[len - 1] != '\r') return;
    --len;
    int commas = int(std::count(cmd, cmd + len, ','));
    const char* suffix = pwmSuffix(commas);
    // The equal case is refused too, because the terminator needs the last byte: 253 + 3 fills all
    // 256.
    if (len + std::strlen(suffix) >= kCommandSize) return; // would not fit: sent as built
    std::strcpy(cmd + len, suffix);
}

} // namespace

bool sendDatas(const char* text) {
    if (gContType > 3) return false;
    // The added carriage return is switched on for this one send and off again whether or not it
    // succeeded.
    PutModemPortAddCR(1);
    bool ok = PutModemPort(text);
    PutModemPortAddCR(0);
    return ok;
}

namespace {

// The prompt came inside a line already taken: the pipelined move's marker learns it, nothing more
// is removed (the bytes behind the line belong to the next line).
void promptTakenWithLine() {
    if (gPendProm == '>') gPendProm = '<';
}

// The incomplete text holds the prompt: it is removed through the prompt, with any noise that came
// before it, so that no rest of it answers a later wait.
void takePendingPrompt(const ModemLine& line) {
    // The caller has already found a '>' in the text; without one strchr gives null. For "xx>ab"
    // three characters are cut and "ab" stays.
    const char* text = line.c_str();
    cutModemBuffer(short(std::strchr(text, '>') - text + 1));
}

// Returns 1 for a prompt or an accepted reply and 0 for a failure, except that an error report
// passes on its handler's result. Each pass looks at one text: a complete line is checked for
// reports and keys before it can count as a reply, while an incomplete one is only searched for
// the prompt.
short waitFor(ModemLine& line, long ticks, void (*idle)(), bool promptOnly) {
    line.clear();
    gIsSDXError = 0;
    gCountWaitLoop = 0;
    gLastWaitEnd = WaitEnd::Answered;
    if (gContType == -1) return waitSimulated(line, idle);

    const std::uint32_t start = q7n::time::ticks();
    gLastWaitEnd = WaitEnd::TimedOut;
    if (ticks <= 0) return 0;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        const bool fireWire = isFWVideo != 0;
        if (idle && !fireWire) idle();
        const bool complete = GetModemLine(line);
        const bool prompt = std::strchr(line.c_str(), '>') != nullptr;
        bool reply = false;
        if (complete && gSerialEvent != 0) {
            auto ev = q7n::machine::parseEventLine(line.view());
            if (ev.isError) {
                gLastWaitEnd = WaitEnd::ErrorReport;
                // For a call marked as coming from a thread, the report is only stored in
                // gSDXErrorBuf and the handler is not run.
                if (gCallFromThread) {
                    copyText(gSDXErrorBuf, sizeof gSDXErrorBuf, ev.text.c_str());
                    return 0;
                }
                std::memset(gSDXErrorBuf, 0, sizeof gSDXErrorBuf);
                // The handler's result becomes the result of the wait, so a nonzero value makes
                // sendToRobot report success.
                const short handled = doSDXError(short(ev.code), ev.text.c_str());
                // The handler sends and awaits commands of its own: this wait still ended in the report.
                gLastWaitEnd = WaitEnd::ErrorReport;
                return handled;
            }
            if (prompt) promptTakenWithLine();
            if (ev.isEvent && onEventLetter(ev.letter) == KeyAction::Stop) {
                gLastWaitEnd = WaitEnd::Stopped;
                return 0;
            }
            gSerialEvent = 0;
            if (prompt) return 1;
            // A count left from an event line read elsewhere must not swallow this reply.
            reply = !ev.isEvent && !line.empty();
        } else if (complete) {
            reply = !line.empty();
        }
        if (reply) {
            if (!promptOnly) return 1; // the command's reply line
            if (prompt) {
                // The prompt came first and text ran on behind it before a line end.
                promptTakenWithLine();
                return 1;
            }
            DebugPrintfWithTime("[waitProm] not a prompt, passed over: %s", line.c_str());
        }
        if (!complete && prompt) {
            takePendingPrompt(line);
            return 1;
        }
        // Tested after the prompt search, so a prompt received before the line hung up still
        // counts.
        if (!complete && q7n::machine::controllerLineHungUp()) {
            // Nothing can come any more: the line's own notice has told the operator.
            gLastWaitEnd = WaitEnd::LineCut;
            return 0;
        }
        // With a FireWire camera the idle step comes after the checks, so an answer already there
        // ends the wait without one.
        if (idle && fireWire) idle();
        ++gCountWaitLoop;
        // After a complete line the loop turns at once, since further text may already be
        // buffered; it waits for input only when the line is unfinished.
        if (!complete) q7n::machine::waitModemInput();
    }
    return 0;
}

void recordFailure(const char* command, long ticks, q7n::machine::CommandFault fault,
                   const ModemLine& reply) {
    // The number grows with each failure, so a repeat of the same command and fault can be told
    // from the earlier one.
    ++gLastFailure.serial;
    gLastFailure.command = command ? command : "";
    gLastFailure.ticks = ticks;
    gLastFailure.fault = fault;
    gLastFailure.reply = std::string(reply.view());
}

// Meaningful only after a failed wait: the default also catches Answered and would call it
// NoPrompt.
q7n::machine::CommandFault faultOfLastWait() {
    switch (gLastWaitEnd) {
    case WaitEnd::Stopped:
        return q7n::machine::CommandFault::Stopped;
    case WaitEnd::ErrorReport:
        return q7n::machine::CommandFault::ErrorReport;
    case WaitEnd::LineCut:
        return q7n::machine::CommandFault::LineCut;
    default:
        return q7n::machine::CommandFault::NoPrompt;
    }
}

} // namespace

// A non-empty line that is not an event also ends this wait, and a prompt following that line is
// then not awaited.
short waitProm(ModemLine& line, long ticks, void (*idle)()) {
    return waitFor(line, ticks, idle, false);
}

short waitPromptOnly(ModemLine& line, long ticks, void (*idle)()) {
    return waitFor(line, ticks, idle, true);
}

short sendToRobot(const char* cmd, long ticks) {
    // With sending switched off the caller sees success, although nothing goes out.
    if (gSendCommand == 0) return 1;
    char command[kCommandSize];
    // Works on a copy because the PWM field is written in place; text beyond 255 bytes is cut.
    copyText(command, sizeof command, cmd ? cmd : "");
    applyPwmSuffix(command);
    // Must come before the send: a prompt left from an earlier command would otherwise answer this
    // one at once.
    if (const std::size_t dropped = q7n::machine::dropLeadingPrompts())
        DebugPrintfWithTime("[cmd] %zu earlier prompts dropped before %s", dropped, command);
    const bool sent = sendDatas(command);
    ModemLine reply;
    // In simulation a failed send is passed over, because the simulated wait supplies the answer.
    if (!sent && gContType != -1) {
        // Nothing went out, so nothing can answer: waiting would only stall the caller.
        recordFailure(command, ticks, q7n::machine::CommandFault::NotSent, reply);
        DebugPrintfWithTime("[cmd] failed %s=%s", command, "");
        DebugPrintfWithTime("[cmd] not sent: %s", q7n::machine::commandText(command).c_str());
        return 0;
    }
    short r = waitPromptOnly(reply, ticks, delayProm);
    if (r == 0) {
        DebugPrintfWithTime("[cmd] failed %s=%s", command, reply.c_str());
        // Reads the state of the wait just ended, so no other wait may run between the two.
        recordFailure(command, ticks, faultOfLastWait(), reply);
    }
    return r;
}

short sendToRobot(const char* cmd) {
    return sendToRobot(cmd, kDefaultTicks);
}

short sendToRobotX(const char* cmd) {
    // Makes the wait store error reports instead of handling them; cleared afterwards so later
    // calls get the handler again.
    gCallFromThread = 1;
    short r = sendToRobot(cmd, kDefaultTicks);
    gCallFromThread = 0;
    return r;
}

void delayProm() {
    if (gMMCBIsP2) ::systemTask();
    q7n::time::sleepMicros(4000);
    camera().sgIdle();
}

void delayProm2() {
    q7n::time::sleepMicros(1200);
    camera().sgIdle();
}

void delayPromAndSGIdle() {
    ::systemTask();
    // Capture boards and USB 3 cameras only get a sleep here; the capture hook runs just in the
    // last branch.
    if (isPCIVideo != 0 || isUSB3Video != 0) {
        q7n::time::sleepMicros(8000);
    } else if (gIsHITACHI != 0 && gFrameRate == 15) {
        q7n::time::sleepMicros(4000);
    } else {
        Hooks<q7n::filters::RedWorldHooks>::get().capture();
        q7n::time::sleepTicks(1);
    }
}

void delayPromAndSGIdle2() {
    ::systemTask();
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
        // Cleared again after the call, so the flag ends at 0 whatever happened to it meanwhile.
        errorEvent = 0;
        return r != 0;
    }
    errorEvent = 0;
    return true;
}

bool readErrorSignal() {
    return errorEvent != 0;
}

// Looks only at characters 1 to 3, skipping the first, and 'C' wins over 'P' wherever they stand:
// "@PC" gives 'C'. Without a pending errorEvent the answer is 0.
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
        q7n::ui::activeStopButton();
        return true;
    }
    // Preset to a value other than 'C', so a call that stores no key is not taken for a stop.
    long code = '?';
    short r = shell().termEvent(&code);
    return r != 0 || code == 'C';
}

namespace q7n::machine {

// Refers to the live record, which the next failure overwrites; copy it to keep it.
const CommandFailure& lastCommandFailure() {
    return gLastFailure;
}

// When sent is true the cause comes from the most recent wait, so call this before starting
// another one.
void noteCommandFailure(const char* command, long ticks, bool sent, const ModemLine& reply) {
    recordFailure(command, ticks, sent ? faultOfLastWait() : CommandFault::NotSent, reply);
}

std::string commandText(std::string_view command) {
    while (!command.empty() && (command.back() == '\r' || command.back() == '\n')) command.remove_suffix(1);
    return std::string(command);
}

// Only the timeout breaks out to the longer text: 60 ticks with the reply "OK" gives: got no
// prompt within 60 ticks (last text read: "OK").
std::string describeCommandFailure(const CommandFailure& failure) {
    switch (failure.fault) {
    case CommandFault::NotSent:
        return "could not be sent: the controller line is closed or cut";
    case CommandFault::Stopped:
        return "was ended by a stop or pause key of the board";
    case CommandFault::ErrorReport:
        return "was answered by an error report";
    case CommandFault::LineCut:
        return "got no prompt: the controller line hung up";
    case CommandFault::NoPrompt:
        break;
    }
    std::string text = "got no prompt within " + std::to_string(failure.ticks) + " ticks";
    if (!failure.reply.empty()) text += " (last text read: \"" + failure.reply + "\")";
    return text;
}

// Only the first %s is replaced. A text without %s is shown unchanged, and withoutText serves only
// when the numbered text is empty.
void alertMachineMessage(short message, std::string_view what, std::string_view withoutText) {
    std::string text = q7n::alerts::numberedText(kMachineAlertList, message);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, what);
    else if (text.empty())
        text = withoutText;
    q7n::alerts::toolkitMessage(text, q7n::ui::AlertStyle::Critical);
}

void alertNoAnswer(std::string_view what) {
    alertMachineMessage(kNoAnswerMessage, what,
                        "The controller board did not answer " + std::string(what) + ".");
}

} // namespace q7n::machine
