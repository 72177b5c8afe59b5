// The one channel through which the system talks to the controller board: a command line goes out,
// the wait polls the controller line for the board's prompt, recognises the error reports and the
// event lines (keys, sensors) that arrive in between, and hands error codes to the error handler.
//
// Every wait counts ticks of 1/60 s on the clock in use and calls an idle callback on each pass
// so that the live video keeps running; other code of the main thread may therefore run inside a
// wait and must not send controller commands of its own. A pass that finds nothing gives up one
// millisecond (never a busy loop). Worker threads send only through sendToRobotX, which stores an
// error report in gSDXErrorBuf instead of handling it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/modem_line.h"
#include "platform/base/mac_types.h"

// When 0, sendToRobot sends nothing and reports success.
extern UInt8 gSendCommand;
// The board signalled a stop or pause the running job must honour, or an error signal is pending.
extern UInt8 errorEvent;
// Set by the error handler when it handled an error report; cleared at the start of every wait.
extern UInt8 gIsSDXError;
// Set while a worker thread issues a command.
extern UInt8 gCallFromThread;
// Text after '!' of the last error report received during a worker-thread command.
extern char gSDXErrorBuf[256];
// Polling passes of the last wait.
extern long gCountWaitLoop;
// A simulated move runs (no controller) and when it ends, in microseconds on the clock in use.
extern UInt8 move_now_on;
extern std::uint64_t move_end_time;

// Writes text to the controller line with one extra CR on FTDI-type adapters; no reply is awaited.
// False when nothing may be sent (gContType above 3) or the write failed.
bool sendDatas(const char* text);

// Waits up to ticks for the board's prompt; line receives the last line read. 1 prompt or reply
// line; 0 time-out, stop or pause from the board, or an error report during a worker-thread
// command; otherwise the error handler's result. Noise that came before a prompt without a line
// end is removed with the prompt.
short waitProm(ModemLine& line, long ticks, void (*idle)());
// The same wait for the prompt alone: a complete line that holds no prompt (a data line nobody
// asked for, or noise on the line) is logged and passed over. The end of a move and a command that
// only wants its prompt are awaited this way, so that a garbage line never counts as the stage's
// arrival nor leaves the command's prompt behind to answer the next command.
short waitPromptOnly(ModemLine& line, long ticks, void (*idle)());

// Sends a command and waits for its prompt alone (60 ticks by default); logs "[cmd] failed %s=%s"
// on 0. Prompts left at the head of the receive buffer are dropped before the command goes out. A
// command that could not be written is not awaited: the result is 0 at once.
short sendToRobot(const char* cmd, long ticks);
short sendToRobot(const char* cmd);
// sendToRobot(cmd, 60) for callers on a worker thread.
short sendToRobotX(const char* cmd);

// Idle callbacks of the waits.
void delayProm();
void delayProm2();
void delayPromAndSGIdle();
void delayPromAndSGIdle2();

// The error signal.
bool writeErrorSignal(bool on);
bool readErrorSignal();
int getErrorSignalType(const char* line);

// Whether the operator asked to stop (the Stop button pressed, or a stop key read).
bool CheckStop();

namespace q7n::machine {

// How the wait of a failed command ended.
enum class CommandFault {
    NotSent,     // the command could not be written (the line is closed or cut)
    NoPrompt,    // no prompt within the wait
    Stopped,     // a stop or pause key of the board ended the wait
    ErrorReport, // the board answered with an error report
    LineCut,     // the controller line hung up during the wait
};

// The last command whose wait failed. serial counts the failures since start-up (0: none yet), so
// that a caller that remembers it before its own commands knows whether the failure is theirs.
struct CommandFailure {
    std::uint32_t serial = 0;
    std::string command; // as sent, line end included
    long ticks = 0;      // how long it was awaited
    CommandFault fault = CommandFault::NoPrompt;
    std::string reply; // the text read last
};
const CommandFailure& lastCommandFailure();

// Notes the failure of a command the caller sent itself (sendDatas) and awaited (waitProm,
// waitPromptOnly): sent is sendDatas' result, the fault is taken from how the last wait ended.
void noteCommandFailure(const char* command, long ticks, bool sent, const ModemLine& reply);

// The command without its line end, and what became of it ("got no prompt within 60 ticks").
std::string commandText(std::string_view command);
std::string describeCommandFailure(const CommandFailure& failure);

// Message `message` of list 128, the list of the machine's alerts, with `what` put in for its
// "%s", as an error panel; withoutText when the list has no such message.
void alertMachineMessage(short message, std::string_view what, std::string_view withoutText);

// Tells the operator that the controller board did not answer: message 47 of list 128 with what
// it did not answer put in for its "%s" ("the command O-4 (machine output 9)"), as an error
// panel.
void alertNoAnswer(std::string_view what);

} // namespace q7n::machine
