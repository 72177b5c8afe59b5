// The receive side of the LAN link, without the link: assembling 80-byte headers out of the pieces
// the daemon hands over, and finding a text reply in what was gathered. Both are fed bytes and the
// tick count by the link (line/lan_link.h), so that they never block and can be driven piece by
// piece.
//
// Gathered bytes are trusted only when they begin with a valid header (parseHeader): anything else
// is dropped with its hex dump in the log, and gathering picks up at the next "MQ7N" in what was
// gathered, so one bad header costs that header and not the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line/lan_header.h"

namespace q7n::line {

// A piece older than this with nothing after it is dropped.
inline constexpr std::uint32_t kHeaderStaleTicks = 181;
inline constexpr std::size_t kHeaderAssemblyBytes = 1024;

class HeaderAssembly {
public:
    // How many bytes a header still lacks (what the next read asks for).
    std::size_t wanted() const { return kLanHeaderSize - std::min(gathered_.size(), kLanHeaderSize); }
    std::size_t gathered() const { return gathered_.size(); }
    // One poll: the bytes read (none is a poll that found nothing), at the tick count now. A whole
    // valid header is handed back; pieces are kept, dropped when 181 ticks or more passed since the
    // last reset without completing. In discard mode what was read is not kept.
    std::optional<LanHeader> poll(std::span<const char> read, std::uint32_t now, bool discard = false);
    void reset(std::uint32_t now);

private:
    // Drops an invalid start up to the next "MQ7N" (logged); true when a valid header leads.
    bool resynchronise();
    std::vector<char> gathered_;
    std::uint32_t lastReset_ = 0;
};

// What a text reply wait found at the front of its gathered bytes.
enum class ReplyStep {
    NeedMore, // not enough bytes for the message at the front yet
    Text,     // a decoding result for the awaited name: text holds it
    Escape,   // a remote Escape key
    Dropped,  // a message that is not the reply (used bytes are removed)
    Consumed, // a header the streamer client took (used bytes are removed)
};
struct ReplyScan {
    ReplyStep step = ReplyStep::NeedMore;
    std::size_t used = 0; // bytes to remove from the front
    std::string text;
    short key = 0; // a remote key other than Escape (dropped), e.g. the full-screen key
};
// A decoding result is accepted only with a length of 1 to 943.
inline constexpr long kReplyMaxText = 943;
inline constexpr std::size_t kReplyBufferBytes = 2048;

// Looks at the message at the front of gathered. consumedHere asks the streamer client whether a
// header concerned it. With an expected name, a reply whose name field is all spaces or begins
// with that name is taken; another is logged and dropped. An invalid header is dropped up to the
// next "MQ7N" (or whole when none follows).
ReplyScan scanReply(std::span<const char> gathered, std::string_view expectedName,
                    const std::function<bool(std::span<const char> header)>& consumedHere);

// How many bytes a reply wait asks for next: the rest of the message at the front (its header, and
// the body of a decoding result once its length is known), at most the buffer's free room.
std::size_t replyWanted(std::span<const char> gathered);

} // namespace q7n::line
