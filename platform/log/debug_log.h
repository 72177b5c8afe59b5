// The system's log: one time-stamped trace of work, errors and operator actions that every
// subsystem writes, and the diagnostic writers that go with it.
//
// The file "LogQ7N.log" lies in the user's log folder. It is opened on the first write (created
// with permissions 0666, for appending) and forced to disk after each write. A time-stamped line
// is the local time as "%y.%m.%d %H:%M:%S " (18 characters), the message and LF (line ends that
// end the message itself are dropped, so a line ends in exactly one LF); a whole line fits 1,024
// bytes and a longer message is cut between characters. Raw writes add neither stamp
// nor line end, and memory dumps end their rows with CR, so the file mixes LF and CR line ends.
//
// At start-up, after the operator has logged in, CheckLogFileSize moves a log larger than 5 MiB
// to the generation "LogQ7N.01.log", shifting older generations up to "LogQ7N.50.log"; the oldest
// falls away. Other subsystems only call these functions and never open the file themselves.
//
// Each line leaves in one write call on a descriptor opened for appending, so lines of several
// threads never mix. Opening, closing and rotating are serialised against writes.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/base/mac_types.h"

#if defined(__GNUC__)
#define Q7N_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define Q7N_PRINTF(fmt, args)
#endif

inline constexpr const char* kLogFileName = "LogQ7N.log";

// Calls of the Pascal-string Write2Log since start-up; the aging test of the service tools
// compares it with its own copy to notice new entries.
extern std::atomic<SInt32> gWrite2LogCount;

// One time-stamped line of a printf format ("%%" gives "%"); bytes written, 0 when the log cannot
// be opened.
short DebugPrintfWithTime(const char* format, ...) Q7N_PRINTF(1, 2);
// Stamp and formatted text, with LF when addLineEnd is non-zero and nothing when it is zero (for
// texts that carry their own line end).
short DebugPrintfWithTime2(Boolean addLineEnd, const char* format, ...) Q7N_PRINTF(2, 3);
// The formatted text alone: no stamp, no line end.
short DebugPrintf(const char* format, ...) Q7N_PRINTF(1, 2);
// One time-stamped line with the text written literally ("%" stays "%"); 0 for a null text.
short Write2Log(const char* text);
// Counts the call first; then, unless text is null, one time-stamped line with the Pascal
// string. Returns the new count.
SInt32 Write2Log(ConstStringPtr text);
inline SInt32 Write2Log(std::nullptr_t) {
    return Write2Log(static_cast<ConstStringPtr>(nullptr));
}
void Write2LogPrintf(const char* format, ...) Q7N_PRINTF(1, 2);
// An operator-action line, written only while the preference record's operation-log setting is
// on; 0 when it is off, else bytes written.
short OutputOperationLog(const char* format, ...) Q7N_PRINTF(1, 2);

// Opens the named file of the log folder as the log, when no log is open. A failure leaves the
// log closed.
void Debug_Open(const char* fileName);
// Closes the log; the next write opens it again.
void Debug_Close();
// 1: open for appending; any other value: open for writing from the start, without truncation.
void DebugSetAdd(UInt8 mode);
// 1: force the file to disk after every write.
void DebugSetFlush(UInt8 flush);
void DebugFlush();
// Closes the log and, when it is larger than 5 MiB, rotates it into the generations.
void CheckLogFileSize();

namespace q7n::log {
// For a stretch of work on one thread that writes a few lines and must not wait for the disk after
// each (a program load): inside it, the thread's lines leave in their write calls as always, in
// the same order and with the same bytes, but the sync to disk that each would have made is made
// once, when the outermost stretch ends, by a helper thread. Lines of other threads are synced as
// before. Nothing changes when the log's flush setting is off.
class DeferredSync {
public:
    DeferredSync();
    ~DeferredSync();
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;
};
} // namespace q7n::log

// Hexadecimal dump of count bytes, 16 to a row, in units of bytes (unit 0), 16-bit words (1) or
// 32-bit words (2) in host order; rows end in CR. Nothing when the log is not open. A unit that
// would run past the data is left out.
void DebugMemDump(const void* data, long count, const char* caption, short unit);
// The call stack (maxFrames return addresses, 15 when 0) after a stamped line "<backtrace>".
void DebugPrintBackTrace(int maxFrames);
// The same to standard error.
void NSLogBackTrace(int maxFrames);
// "[TASK INFO] function:%s resident:%llu virtual:%llu" with the process's memory sizes in bytes;
// then, when frames is non-zero, a backtrace of frames + 2.
void DebugPrintFreeMem(const char* functionName, int frames);
void DebugStartElapsedTime();
// To standard error: "<label>: Elapsed time: <seconds> 秒", when a start was remembered.
void DebugPrintElapsedTime(const char* label);
// Copies a C string doubling every "%", so that the copy can stand inside a log format. A null
// source gives an empty copy; a null destination does nothing.
void DebugStrCopy(char* dst, const char* src);
// The process name as UTF-8, at most capacity bytes with the terminating zero.
void GetApplicationDisplayName(char* buffer, int capacity);
// Lists on standard output every object of sides A and B and of the stamps, and every child of a
// pack, that carries an attachment of the universal-handle type.
void InvestigateUniversalHandleOf(long type);
