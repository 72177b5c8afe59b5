// The datagram that carries one private event on the application's socket.
//
// All numbers are big-endian; a datagram holds exactly one event and nothing after it:
//
//   offset  size  field
//   0       4     magic "Q7AE"
//   4       2     format version, 1
//   6       4     event class
//   10      4     event id
//   14      2     parameter count, 0 or 1
//   16      12+n  each parameter: keyword (4), type (4), data length n (4), data (n bytes)
//
// Only these events are taken, each with only its own parameter:
//
//   class   id      parameter  type    length  data
//   'aevt'  'FMPJ'  '----'     'QDpt'  4       the point: v then h, signed 16-bit each (required)
//   'Sene'  'SenE'  'SPrm'     'magn'  4       unsigned 32-bit (may be absent: the event does
//                                              nothing then)
//
// Anything else (short, long, another magic or version, another event, a foreign or repeated
// parameter, a length that does not match) is refused with a reason; a refused datagram changes
// nothing. A datagram is at most kMaxEventDatagram bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/apple_events.h"

namespace q7n::app {

inline constexpr std::uint32_t kEventDatagramMagic = FOUR_CHAR_CODE("Q7AE");
inline constexpr std::uint16_t kEventDatagramVersion = 1;
inline constexpr std::size_t kEventDatagramHeader = 16;
inline constexpr std::size_t kMaxEventDatagram = 64;

struct DecodedDatagram {
    std::optional<AppleEvent> event; // set when the datagram was taken
    std::string refusal;             // why it was refused, otherwise empty
};

DecodedDatagram decodeEventDatagram(std::span<const std::uint8_t> bytes);

// The datagram of an event of the table above, with the parameter it holds; empty for any other
// event.
std::vector<std::uint8_t> encodeEventDatagram(const AppleEvent& event);

} // namespace q7n::app
