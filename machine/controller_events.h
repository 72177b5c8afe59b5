// The controller line's event lines and the loader frames written on it: the one reader of event
// lines (keys, board sensors, error reports) and the one sender of loader frames of the system.
// The command waits, the idle step, the alerts and the loader all use these two; none keeps a
// copy of its own.
//
// An event line holds the event byte 0x14. The character after it is the event letter, or the
// digit '1' or '2' followed by the letter: 'C' stop key, 'P' pause key, 'G' start key, 'Z' origin
// key, 'A' and 'B' board sensors, '!' error report. An error report is a line holding '!' and the
// decimal code after it; micro-step boards add a space and the axis number.
//
// Loader frames share the line with the controller's commands. Two frames are never written less
// than 28 ms apart, whoever writes them: the sender waits on the clock in use until ch2microsec has
// passed, writes, and sets ch2microsec to the time after the write plus 28,000 microseconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kControllerEventByte = 0x14;
inline constexpr std::uint64_t kLoaderFrameGapMicros = 28'000;

// The earliest time (microseconds on the clock in use) at which the next loader frame may be
// written.
extern std::uint64_t ch2microsec;

namespace q7n::machine {

struct EventLine {
    bool isEvent = false; // the line holds the event byte
    char unit = 0;        // '1' or '2' when the letter was preceded by it, else 0
    char letter = 0;      // the event letter, 0 when the line ends after the event byte
    bool isError = false; // the line holds '!'
    int code = 0;         // the decimal code after '!'
    std::string text;     // the text after '!' (at most 255 characters)
};

// Reads one controller line (without its CR).
EventLine parseEventLine(std::string_view line);

// Writes one loader frame (STX, text, line end) under the 28 ms rule; the write's result.
bool sendLoaderFrame(const char* frame);

} // namespace q7n::machine
