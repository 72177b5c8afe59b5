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

// Waits up to ticks for the board's prompt; line (256 bytes) receives the last line read. 1 prompt
// or reply line; 0 time-out, stop or pause from the board, or an error report during a
// worker-thread command; otherwise the error handler's result.
short waitProm(char* line, long ticks, void (*idle)());

// Sends a command and waits for its prompt (60 ticks by default); logs "[cmd] failed %s=%s" on 0.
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
