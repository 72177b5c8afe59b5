// Invariant of both readers: the gathered bytes begin with "MQ7N" or are shorter than a header;
// whatever cannot be a header's start is dropped before the next read.
#include "line/lan_reply.h"

#include <algorithm>
#include <cstring>

#include "platform/log/debug_log.h"

namespace q7n::line {

namespace {

// Where the next header could start after the first byte; size when nowhere.
std::size_t nextMagic(std::span<const char> bytes) {
    // Searching from index 1 makes the result at least 1, so dropping that many bytes always moves
    // forward. The input must not be empty, because the size minus one below would wrap. For
    // "xxMQ7" no whole magic is found, the last three bytes match its start, and the answer is 2.
    const std::string_view s(bytes.data(), bytes.size());
    const std::size_t at = s.find(kLanMagic, 1);
    if (at != std::string_view::npos) return at;
    // A magic cut at the end may still be completed by the next read.
    for (std::size_t keep = std::min<std::size_t>(3, s.size() - 1); keep > 0; --keep)
        if (kLanMagic.substr(0, keep) == s.substr(s.size() - keep)) return s.size() - keep;
    return s.size();
}

// A piece shorter than the magic passes if it matches as far as it goes. Up to 79 bytes only the
// magic counts; from 80 on parseHeader must accept the header as well.
bool validStart(std::span<const char> bytes) {
    const std::size_t n = std::min(bytes.size(), kLanMagic.size());
    if (std::string_view(bytes.data(), n) != kLanMagic.substr(0, n)) return false;
    return bytes.size() < kLanHeaderSize || parseHeader(bytes.first(kLanHeaderSize)).has_value();
}

// The bytes to drop before the next possible header, logged with their dump.
std::size_t badStart(std::span<const char> bytes, const char* who) {
    const std::size_t drop = nextMagic(bytes);
    const std::string dump = hexDump(bytes.first(std::min(drop, kLanHeaderSize)));
    DebugPrintfWithTime("[%s] a header without MQ7N or its length was dropped (%zu bytes)\n%s", who, drop,
                        dump.c_str());
    return drop;
}

} // namespace

void HeaderAssembly::reset(std::uint32_t now) {
    gathered_.clear();
    lastReset_ = now;
}

bool HeaderAssembly::resynchronise() {
    // The next magic found may lead a header that is refused too, hence the loop. Each pass
    // removes at least one byte, so it ends, at the latest with nothing gathered.
    while (!gathered_.empty() && !validStart(gathered_)) {
        const std::size_t drop = badStart(gathered_, "PollingStreamerRcv");
        gathered_.erase(gathered_.begin(), gathered_.begin() + std::ptrdiff_t(drop));
    }
    // Whatever is left with 80 bytes or more has passed parseHeader in the loop's test, so the
    // size alone decides.
    return gathered_.size() >= kLanHeaderSize;
}

std::optional<LanHeader> HeaderAssembly::poll(std::span<const char> read, std::uint32_t now, bool discard) {
    // The unsigned difference stays right when the tick count wraps. lastReset_ moves on a reset
    // or a completed header, not when a piece arrives.
    const bool stale = now - lastReset_ >= kHeaderStaleTicks;
    if (discard) {
        if (stale) reset(now);
        return std::nullopt;
    }
    if (read.empty()) {
        if (stale) reset(now);
        return std::nullopt;
    }
    const std::size_t room = kHeaderAssemblyBytes - std::min(gathered_.size(), kHeaderAssemblyBytes);
    // Bytes beyond the free room are cut off here and not kept.
    read = read.first(std::min(read.size(), room));
    gathered_.insert(gathered_.end(), read.begin(), read.end());
    if (!resynchronise()) return std::nullopt;
    LanHeader h{};
    std::memcpy(h.data(), gathered_.data(), kLanHeaderSize);
    // Bytes after the header stay gathered and lead the next one.
    gathered_.erase(gathered_.begin(), gathered_.begin() + std::ptrdiff_t(kLanHeaderSize));
    lastReset_ = now;
    return h;
}

// With 30 bytes gathered it asks for 50; with a whole decoding header of length 12 it asks for 12.
// A length out of range adds nothing, so the answer is then 0.
std::size_t replyWanted(std::span<const char> gathered) {
    std::size_t whole = kLanHeaderSize;
    if (gathered.size() >= kLanHeaderSize)
        if (const auto p = parseHeader(gathered.first(kLanHeaderSize));
            p && p->type == 1 && p->subType == 7 && p->length >= 1 && p->length <= kReplyMaxText)
            whole += std::size_t(p->length);
    const std::size_t room = kReplyBufferBytes - std::min(gathered.size(), kReplyBufferBytes);
    return std::min(whole > gathered.size() ? whole - gathered.size() : 0, room);
}

ReplyScan scanReply(std::span<const char> gathered, std::string_view expectedName,
                    const std::function<bool(std::span<const char>)>& consumedHere) {
    ReplyScan r;
    if (gathered.empty()) return r;
    if (!validStart(gathered)) {
        r.step = ReplyStep::Dropped;
        r.used = badStart(gathered, "GetTCPIPStrings");
        return r;
    }
    if (gathered.size() < kLanHeaderSize) return r;
    const auto header = gathered.first(kLanHeaderSize);
    // Safe to dereference: validStart has already parsed these 80 bytes successfully.
    const ParsedHeader p = *parseHeader(header);
    // The streamer client is asked before the type is looked at, and again on each scan while a
    // decoding result still waits for its body.
    if (consumedHere && consumedHere(header)) {
        r.step = ReplyStep::Consumed;
        r.used = kLanHeaderSize;
        return r;
    }
    if (p.type == 1 && p.subType == 7) {
        // A length the reply cannot have is never accepted: the wait goes on to its deadline.
        if (p.length < 1 || p.length > kReplyMaxText) return r;
        const std::size_t whole = kLanHeaderSize + std::size_t(p.length);
        if (gathered.size() < whole) return r;
        // Set before the name check, so that a reply for another name is removed together with its
        // body.
        r.used = whole;
        const std::string_view name(p.name);
        const bool blank = name.find_first_not_of(' ') == std::string_view::npos;
        // Only the beginning must match: an expected "AB" also takes "AB12".
        if (!expectedName.empty() && !blank && name.substr(0, expectedName.size()) != expectedName) {
            const std::string shown(name.substr(0, name.find_last_not_of(' ') + 1));
            DebugPrintfWithTime("[BARCODE] offset:%d [%s] != [%.*s]", int(kLanNameOffset), shown.c_str(),
                                int(expectedName.size()), expectedName.data());
            r.step = ReplyStep::Dropped;
            return r;
        }
        r.step = ReplyStep::Text;
        r.text.assign(gathered.data() + kLanHeaderSize, std::size_t(p.length));
        // The text ends at the first zero byte, while used still covers the declared length.
        if (const auto zero = r.text.find('\0'); zero != std::string::npos) r.text.resize(zero);
        return r;
    }
    r.used = kLanHeaderSize;
    r.step = ReplyStep::Dropped;
    if (p.type == 1 && p.subType == 3) {
        // Keys other than Escape leave as Dropped with key filled in, so the caller can still act
        // on them.
        r.key = remoteKeyOf(header);
        if (r.key == kRemoteEscape) r.step = ReplyStep::Escape;
        return r;
    }
    const std::string type(header.data(), 10);
    const std::string dump = hexDump(gathered.first(std::min(gathered.size(), kLanHeaderSize)));
    DebugPrintfWithTime("[GetTCPIPStrings] unknown type:%s\n%s", type.c_str(), dump.c_str());
    return r;
}

} // namespace q7n::line
