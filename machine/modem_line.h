// The controller line's receive side and its send operation.
//
// The controller board and the in-line loader share one serial line. The bytes read from it are
// kept in one buffer; unread data always begins at the buffer's start. A complete line is a run of
// bytes ending in CR; a line feed at the head of a line is dropped. A line that begins with STX is
// a loader text: it goes to the loader's receiver and never reaches a caller. A loader frame (its
// STX read byte by byte by GetModemLen, or left incomplete by a line read) must complete within
// 7 ticks; otherwise the unread data is discarded and the loader's receiver gets the notice
// "!*** Cleared Ch2 ***". Every event byte (0x14) copied into a line raises gSerialEvent.
//
// Invariants: the buffer holds the largest unread data a caller allows (512 bytes), plus the
// put-back store (1,023 characters), plus one driver read (4,096 bytes); reads never store past
// its end (what does not fit stays at the driver). A caller that allows maxLen bytes still gets a
// complete line of at most maxLen bytes when more is unread; only a line without CR within
// maxLen bytes is dropped, with a log line, and the lines behind it stay.
//
// Everything here runs on the main thread; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/base/mac_types.h"

// The buffer size the start-up passes to newModemPort.
inline constexpr short kModemBufferSize = 8192;
// The smallest buffer that keeps the invariant above.
inline constexpr short kModemBufferMinSize = 512 + 1024 + 4096;
// The notice the loader's receiver gets when an incomplete frame is dropped.
inline constexpr const char* kClearedCh2Notice = "!*** Cleared Ch2 ***";
// Ticks an STX frame may take to complete.
inline constexpr std::uint32_t kLoaderFrameTicks = 7;

// One controller line as the readers hand it over: up to 256 characters and the terminating zero.
// Every wait and line read of the controller line takes this type, so that no caller can hand a
// buffer shorter than the longest line a read copies: a line of 256 characters before its CR fits
// whole, a longer one is dropped by the read.
class ModemLine {
public:
    // Characters a line may have; the buffer holds one more for the terminating zero.
    static constexpr std::size_t kMaxChars = 256;
    static constexpr std::size_t kBytes = kMaxChars + 1;

    static constexpr std::size_t capacity() { return kMaxChars; }
    char* data() { return bytes_; }
    const char* data() const { return bytes_; }
    const char* c_str() const { return bytes_; }
    std::string_view view() const { return {bytes_, ::strnlen(bytes_, kMaxChars)}; }
    bool empty() const { return bytes_[0] == 0; }
    char operator[](std::size_t i) const { return i < kBytes ? bytes_[i] : 0; }
    void clear() { bytes_[0] = 0; }
    // The whole buffer, for the reads that fill it.
    std::span<char, kBytes> bytes() { return bytes_; }

private:
    char bytes_[kBytes] = {};
};

// Event bytes seen and not yet handled; the command waits and the moves clear it.
extern SInt16 gSerialEvent;
// Put-back store: text a caller returned, placed behind the unread data on the next line read.
extern char gRemoveModemBuffer[1024];
// Start tick of a pending loader frame; 0 when none.
extern std::uint32_t gNowReciveContB;
// When set, PutModemPort sends one extra CR on FTDI-type adapters.
extern UInt8 putModemPortAddCR;
// The idle step's marker of a controller prompt still to be consumed ('>' while pending). The idle
// step writes it; the line buffer turns '>' into '<' when it removes bytes from the head.
extern long gPendProm;
// The serial monitor collects traffic; bytes read since the last write, 0-terminated.
extern UInt8 gSerialMonitorEnable;
extern char gSerialMonitorReadBuffer[4096];
extern long gSerialMonitorReadBufferPtr;

// Initialises the terminal-interface driver (first call) and makes it the back end, creates the
// buffer of size bytes (at least kModemBufferMinSize) and opens the controller port. 0 when a port
// was opened (gfNum), else -1. The second argument has no effect.
short newModemPort(short size, unsigned char);
// The same open on the existing buffer; 0 or -1.
short OpenModemPort(short, unsigned char);
// Opens the controller port again and returns its number (0 when none); without a buffer, acts as
// newModemPort with kModemBufferSize.
short reOpenModemPort();
// Closes the controller port and the second port and frees the buffer.
void CloseModemPort();

// Sends a command text (no terminator of its own); false when no controller port is open or the
// write failed.
bool PutModemPort(const char* text);
void PutModemPortAddCR(unsigned char flag);

// Polls the port one byte at a time, separating loader frames. The bytes the driver had waiting
// before this call's read; 0 when no port is open or a loader frame is pending.
long GetModemLen();
// GetModemLineWithMaxLen(line, 256). The second form takes a buffer of exactly ModemLine::kBytes
// bytes (the slots of the layers above hand such buffers over).
bool GetModemLine(ModemLine& line);
bool GetModemLine(std::span<char, ModemLine::kBytes> line);
// Takes the next complete line of at most maxLen characters into line; a buffer smaller than
// maxLen + 1 bytes lowers maxLen to what it holds, so that a read never writes past it. True for a
// controller line; false when there was none, when it was a loader text or when an over-long line
// was dropped. After false, line holds the incomplete text waiting (often the bare prompt '>') or
// is empty.
bool GetModemLineWithMaxLen(std::span<char> line, int maxLen);
// Bytes waiting at the driver; the buffer is not touched.
long GetModemLens();
// GetModemLen() plus the length of the put-back text.
short GetModemLenLen();
short getRemoveModemBufferLen();
// Appends text to the put-back store (whatever would pass its 1,023 characters is left out).
void RemoveModemLine(const char* text);
// Removes |n| bytes from the head of the unread data (nothing when fewer are unread).
void cutModemBuffer(short n);
// When text begins with '>', removes as many bytes from the head as it has leading '>'.
void cutPrompt(const char* text);
// Reads and discards up to 1,024 bytes waiting at the driver, empties the unread data and clears
// gSerialEvent. The put-back store and a pending loader frame are kept.
void clearModemBuffer();
void SerialEventOccurs();

void PutSerialMonitorWrite(const char* text);
void PutSerialMonitorRead(const char* data, long len);
void OpenSerialMonitorBrowaer();

namespace q7n::machine {

// Unread bytes in the buffer (for the waits and the tests).
std::size_t modemUnreadLength();
// Takes in what the driver has waiting and drops the prompts (and bare line ends) at the head of
// the unread data; the number of prompts dropped (a line end left behind a line read through its
// CR is no answer of anything and is not counted). Before a command goes out, a prompt already there
// answers no command still awaited: left there, it would end the new command's wait before the
// board has answered it. Nothing is dropped while a pipelined move awaits its prompt (gPendProm
// '>').
std::size_t dropLeadingPrompts();
// The controller line hung up (the board's end closed, the adapter was pulled out or its cable
// cut): the reads, writes and waits of the line find it when it happens. The first to find it
// writes a log line and, at the end of its call, tells the operator with message 76 of list 128
// naming the line and what to check. From then on nothing is read from the dead descriptor and no
// wait polls it; each write first tries to open the line's device again
// (reopenHungUpControllerPort), and once that succeeds the line is as after its first open.
bool controllerLineHungUp();
// A wait's pause when nothing has come: returns at once when bytes are waiting at the driver,
// else gives up one millisecond on the clock in use.
void waitModemInput();

} // namespace q7n::machine
