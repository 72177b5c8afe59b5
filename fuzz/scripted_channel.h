// The capture board's serial channel as the serial fuzz targets script it: the one adapter asked
// for is there and opens as `port`, everything written goes out, the line status holds the clear to
// send, and the bytes read are those the target's port has ready (`ready()` and `take(out, room)`).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "machine/capture_serial_channel.h"

namespace q7n::fuzz {

template <class Port>
void scriptedChannelCall(Port& script, short port, short code, void* pointer, short words[4]) {
    switch (code) {
    case machine::kCaptureSerialLookUp:
        words[1] = 0;
        words[3] = 1;
        break;
    case machine::kCaptureSerialOpen:
        words[1] = 0;
        words[3] = port;
        break;
    case machine::kCaptureSerialWrite:
        words[1] = words[3];
        break;
    case machine::kCaptureSerialRead:
        words[1] = short(
            script.take(static_cast<std::uint8_t*>(pointer), std::size_t(std::max<short>(words[3], 0))));
        break;
    case machine::kCaptureSerialWaiting:
        words[1] = short(std::min<std::size_t>(script.ready(), 0x7FFF));
        break;
    case machine::kCaptureSerialStatus:
        words[1] = 0x20;
        break;
    default:
        break;
    }
}

} // namespace q7n::fuzz
