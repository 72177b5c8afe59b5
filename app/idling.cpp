// The wait-loop idle. It reads controller lines only through the machine layer's line reader and
// its one event-line parser, so that the idle step, the alerts and the command waits agree on what
// a line means.
#include "app/idling.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "app/event_dispatch.h"
#include "app/main_keys.h"
#include "camera/live_view_step.h"
#include "inspection/run/service_tools_port.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/doors_signals.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/roll_printer.h"
#include "model/shell_state.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"

// Runs one turn of waiting work: a controller line becomes a short code, then the live view or the
// shell's own event loop gets its share, then the roll printer and the error signal. Idling and
// Idling2 only fix arguments of Idling3. In mode 2 a key or click replaces the code of a line read
// in the same turn, and that line is then left only in copy, when one was given.
SInt32 gPassMainIdle = 0;
char gSerialIdling_ErrorMessage[256] = {};
UInt8 gCharCode = 0;

namespace q7n::app {

namespace {

constexpr std::size_t kModemLineBytes = ModemLine::kBytes; // a complete line and its end

// Keeps what follows the first space: "20 abc" stores "abc", while a text without a space stores
// the fixed phrase. The format carries a length because a string_view need not end in a zero byte.
void storeErrorMessage(std::string_view textAfterBang) {
    std::string_view message = "No message error event";
    if (auto space = textAfterBang.find(' '); space != std::string_view::npos)
        message = textAfterBang.substr(space + 1);
    std::snprintf(gSerialIdling_ErrorMessage, sizeof gSerialIdling_ErrorMessage, "%.*s", int(message.size()),
                  message.data());
}

short controllerEventCode(char* copy, short detect) {
    char line[kModemLineBytes] = {};
    // Without a complete line copy stays untouched, so a caller must not take its content as new.
    if (!GetModemLine(std::span<char, kModemLineBytes>(line, kModemLineBytes))) return 0;
    line[kModemLineBytes - 1] = 0;
    // Copied before parsing, so the caller also gets lines that are no event and answer 0.
    if (copy) std::snprintf(copy, kModemLineBytes, "%s", line);

    const machine::EventLine event = machine::parseEventLine(line);
    if (!event.isEvent) return 0;
    short code = short(static_cast<signed char>(event.letter));
    if (event.letter == '!') {
        code = short(-event.code);
        if (event.code == 20) storeErrorMessage(event.text);
        // A stop replaces the error's number, and the emergency stop wins when both hold;
        // otherwise report 20 answers -20.
        if (isEmergencyStopFromSerial())
            code = kIdlingEmergencyStop;
        else if (isSafetyStopFromSerial())
            code = kIdlingSafetyStop;
    } else if (code != 0 && detect == 1) {
        DetectPCB(code);
    }
    return code;
}

// One event of the shell's own loop, with the central idle step kept out meanwhile.
short innerEventLoopCode(short code) {
    gPassMainIdle = 1;
    gCharCode = 0;
    EventRecord event{};
    if (EventLoop2(event)) {
        if (event.what == keyDown) {
            const auto c = UInt8(event.message & charCodeMask);
            // Codes 28 to 31 are the arrow keys, which leave the code alone; any other key, a
            // letter too, answers kIdlingEscape.
            if (c < 28 || c > 31) {
                code = kIdlingEscape;
                if (c != 0) {
                    EventRecord key{};
                    key.what = keyDown;
                    key.message = c;
                    key.when = time::ticks();
                    key.where = input::inputState().mouse();
                    key.modifiers = 0;
                    MainVuzoKeyDownMain(&key);
                }
                gCharCode = 0;
            }
        } else if (event.what == mouseDown) {
            code = kIdlingClick;
        }
    }
    doSGIdle(gMainWin, 1);
    gPassMainIdle = 0;
    return code;
}

} // namespace

short Idling3(short mode, char* copy, short detect) {
    short code = controllerEventCode(copy, detect);
    if (mode == 2)
        code = innerEventLoopCode(code);
    else if (mode == 1)
        doSGIdle(gMainWin, 1);

    // A nonzero answer from the first call brings four more, so a turn makes either one call or
    // five.
    if (::RollPrintingThread())
        for (int i = 0; i < 4; ++i) ::RollPrintingThread();
    writeErrorSignal(false);
    return code;
}

short Idling(short mode) {
    return Idling3(mode, nullptr, 0);
}

short Idling2(short mode, char* copy) {
    return Idling3(mode, copy, 0);
}

} // namespace q7n::app
