// The sending side of the companions' message ports: one request to a named port and its reply.
//
// A port is a Unix-domain sequenced-packet socket "<runtime folder>/<port name>" (the convention of
// the system's own port in review/message_port.h). A request is one connection that carries one
// packet, the 32-bit message id in host order followed by the message's data, and receives one
// packet, the reply data. The remote port is looked up by name on every call; nothing is cached.
// A send that asks for no reply (SendMessage) closes its end as soon as the packet is queued; the
// packet stays readable for the port's owner, whose answer then finds no one (owners answer with
// MSG_NOSIGNAL or ignore SIGPIPE).
//
// While it waits the sender keeps the main run loop's timers firing, so that the system's own port
// and the interface are served meanwhile. The time-outs are measured on the clock of
// platform/system/clock.h and the waits sleep on it, so a fake clock runs them out at once.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::msgport {

// Statuses of a send: 0 success; -1 no port of that name (or the send timed out); -2 no reply
// within the receive time-out; -3 the port is invalid; -4 transport error; -5 the port went away
// while the reply was awaited. A message larger than the system lets one packet be is a
// transport error.
inline constexpr SInt16 kSendOK = 0;
inline constexpr SInt16 kSendTimeout = -1;
inline constexpr SInt16 kNoSuchPort = -1;
inline constexpr SInt16 kReceiveTimeout = -2;
inline constexpr SInt16 kPortInvalid = -3;
inline constexpr SInt16 kTransportError = -4;
inline constexpr SInt16 kPortBecameInvalid = -5;

inline constexpr std::int64_t kSendTimeoutMicros = 5'000'000;
inline constexpr std::int64_t kReplyTimeoutMicros = 5'000'000;
// The reply time-out of the side-camera review's requests, which may take a while to answer.
inline constexpr std::int64_t kLongReplyTimeoutMicros = 30'000'000;
// The message id of a zero-terminated text ('str ').
inline constexpr UInt32 kMessageIdString = 0x73747220;
// How long one step of a wait sleeps before it looks again.
inline constexpr std::int64_t kWaitStepMicros = 2'000;
// A reply larger than this is refused as a transport error.
inline constexpr std::size_t kMaxReplyBytes = std::size_t(64) << 20;

// "<runtime folder>/<name>".
std::filesystem::path portPath(std::string_view name);

} // namespace q7n::msgport

// Sends the bytes with the message id to the named port and waits for the reply: up to
// 5 s to deliver, up to 5 s for the answer. The reply data, when the port answered with some, goes
// to reply (emptied first; it may stay empty); reply may be null when the caller wants none.
SInt16 SendMessageWait(const char* portName, UInt32 messageId, const void* bytes, std::size_t length,
                       std::vector<std::uint8_t>* reply);
// As SendMessageWait, but the reply is awaited up to 30 s. (Every send here puts the caller's
// bytes into the packet in place and is done with them when it returns.)
SInt16 HS_SendMessageWait(const char* portName, UInt32 messageId, const void* bytes, std::size_t length,
                          std::vector<std::uint8_t>* reply);
// Sends the caller's data with the message id and waits for the reply up to the given number of
// seconds (the delivery still has its 5 s).
SInt16 SendCFDataMessageWait(const char* portName, UInt32 messageId, std::span<const std::uint8_t> data,
                             std::vector<std::uint8_t>* reply, double receiveTimeoutSeconds);
// Sends the bytes with the message id to the named port and returns once the packet is
// delivered into the port's queue (up to 5 s), asking for no reply: the receiver's answer is
// discarded. 0, or −1 when no port of that name exists, or the other statuses above.
SInt16 SendMessage(const char* portName, UInt32 messageId, const void* bytes, std::size_t length);
// The text and its terminating zero with the message id 'str ' through SendMessage; −1 for an
// absent text.
SInt16 SendStringMessage(const char* portName, const char* text);
// An 8-byte Message_Data {command, 0} with the message id 'data' through SendMessage.
SInt16 MessageSend_Command(UInt32 command, const char* portName);
