/*
 * Splits a controller line into its event and error parts, and keeps loader frames apart in time
 * through the shared ch2microsec.
 */
#include "machine/controller_events.h"

#include <algorithm>
#include <cstdlib>

#include "machine/command_channel.h"
#include "platform/system/clock.h"

std::uint64_t ch2microsec = 0;

namespace q7n::machine {

EventLine parseEventLine(std::string_view line) {
    EventLine e;
    if (auto at = line.find(kControllerEventByte); at != std::string_view::npos) {
        e.isEvent = true;
        std::string_view rest = line.substr(at + 1);
        if (!rest.empty() && (rest[0] == '1' || rest[0] == '2')) {
            e.unit = rest[0];
            rest.remove_prefix(1);
        }
        if (!rest.empty()) e.letter = rest[0];
    }
    // Looked for apart from the event byte, so 0x14 followed by "!5 2" gives letter '!' as well as
    // code 5 and text "5 2".
    if (auto bang = line.find('!'); bang != std::string_view::npos) {
        e.isError = true;
        e.text = std::string(line.substr(bang + 1, 255));
        // A garbled code never overflows: out of range reads as the nearest bound.
        long code = std::strtol(e.text.c_str(), nullptr, 10);
        e.code = int(std::clamp(code, -32768L, 32767L));
    }
    return e;
}

bool sendLoaderFrame(const char* frame) {
    // The clock is read again after each sleep, so a sleep that ends early cannot let a frame out
    // too soon.
    for (;;) {
        std::uint64_t now = time::microseconds();
        if (now > ch2microsec) break;
        time::sleepMicros(std::int64_t(ch2microsec - now) + 1);
    }
    bool ok = sendDatas(frame);
    ch2microsec = time::microseconds() + kLoaderFrameGapMicros;
    return ok;
}

} // namespace q7n::machine
