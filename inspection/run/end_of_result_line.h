// The result line of a finished board: the counts, the mean speed and the lap, as the message line
// shows it and the application prints it without a display.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace q7n::inspection {

// The message line holds at most this many bytes before it is cut.
inline constexpr std::size_t kResultLineLimit = 58;
// A cut line keeps this many bytes and ends in "...".
inline constexpr std::size_t kResultLineKept = 55;

// "TTL %ld NG %ld AV.%0.2fmm/sec LAP %0.2fsec" of the counted objects, the NG count, the mean time
// per object in seconds (shown × 1,000) and the board's ticks (shown ÷ 60); a non-empty barcode
// follows after a space. The whole is cut by cutResultLine.
std::string makeResultLine(long total, long ng, double average, unsigned long elapsedTicks,
                           std::string_view barcode = {});

// A line of kResultLineLimit bytes or more keeps its first kResultLineKept bytes and ends in "...".
// The text is UTF-8: when the cut falls inside a character, the bytes of that character that are
// kept become '.', so the line never ends in a broken character.
std::string cutResultLine(std::string line);

} // namespace q7n::inspection
