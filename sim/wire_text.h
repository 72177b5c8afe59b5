// The bytes the controller board and the in-line loader put on the controller line, built in one
// place so that the simulator, its scripts and the tests that drive it agree on them.
//
// Lines the board sends end in CR LF (the line buffer drops the LF); the prompt is the single
// character '>' without a line end; a loader frame is STX, its text and CR.
#pragma once

#include <string>
#include <string_view>

namespace q7n::sim {

inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';
inline constexpr char kSTX = '\x02';
inline constexpr char kEventByte = '\x14';
inline constexpr char kPrompt = '>';

// A reply line of the board: text, CR, LF.
std::string replyLine(std::string_view text);

// An event line: the event byte, the unit digit '1' or '2' when unit is 1 or 2 (no digit for any
// other unit), the event letter, CR, LF.
std::string eventLine(char letter, int unit = 0);

// An error report: the event byte, '!', the decimal code, and on boards that drive the axes in
// micro-steps a space and the axis number (axis below 0: no axis), CR, LF.
std::string errorLine(int code, int axis = -1);

// A loader frame: STX, text, CR.
std::string loaderFrame(std::string_view text);

// The same without its CR: a frame the loader began and never finished.
std::string openLoaderFrame(std::string_view text);

} // namespace q7n::sim
