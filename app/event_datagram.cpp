/*
 * Turns one private event into its big-endian bytes and back. The decoder judges the outer facts
 * first (size, magic, version, the pair of class and id) and the parameter last; the first
 * mismatch ends it with a reason, and an event comes out only when no byte is left over. The
 * encoder takes the same two events, so a non-empty result from it can be decoded again. Neither
 * direction keeps state between calls.
 */
#include "app/event_datagram.h"

#include <cstdio>

#include "platform/system/byte_order.h"

namespace q7n::app {
namespace {

// Printable ASCII stays and other bytes become \xNN, so a code of arbitrary bytes puts no control
// characters into a reason: 0x51374100 gives 'Q7A\x00'.
std::string fourCC(std::uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char((code >> shift) & 0xFF);
        if (c >= 0x20 && c < 0x7F) {
            s += c;
        } else {
            char hex[8];
            // Going through uint8_t keeps a byte such as 0xE9 at two digits; a signed char would
            // widen to 0xFFFFFFE9.
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(std::uint8_t(c)));
            s += hex;
        }
    }
    return "'" + s + "'";
}

DecodedDatagram refuse(std::string why) {
    return DecodedDatagram{std::nullopt, std::move(why)};
}

} // namespace

DecodedDatagram decodeEventDatagram(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxEventDatagram)
        return refuse("too long: " + std::to_string(bytes.size()) + " bytes");
    if (bytes.size() < kEventDatagramHeader)
        return refuse("too short: " + std::to_string(bytes.size()) + " bytes");
    // At least 16 bytes are present here, so the reads of magic, version, class, id and count (4 +
    // 2 + 4 + 4 + 2) cannot run short.
    BEReader in(bytes);
    const std::uint32_t magic = in.u32();
    if (magic != kEventDatagramMagic) return refuse("not an event datagram: magic " + fourCC(magic));
    const std::uint16_t version = in.u16();
    if (version != kEventDatagramVersion) return refuse("unknown format version " + std::to_string(version));

    AppleEvent event;
    event.eventClass = in.u32();
    event.eventID = in.u32();
    const bool move = event.eventClass == kCoreEventClass && event.eventID == kAEMoveFrontWindow;
    const bool post = event.eventClass == kMyPostEventClass && event.eventID == kMyPostEventID;
    if (!move && !post)
        return refuse("event " + fourCC(event.eventClass) + "/" + fourCC(event.eventID) + " not taken");

    const std::uint16_t count = in.u16();
    if (count > 1) return refuse("too many parameters: " + std::to_string(count));
    if (count == 1) {
        const std::uint32_t keyword = in.u32();
        const std::uint32_t type = in.u32();
        const std::uint32_t length = in.u32();
        // Asked before the fields are judged: a 20-byte datagram that announces a parameter has
        // room for its keyword alone.
        if (!in.ok()) return refuse("parameter header cut short");
        const AEKeyword wantKey = move ? AEKeyword(keyDirectObject) : AEKeyword(keyMyPostParam);
        const DescType wantType = move ? DescType(typeQDPoint) : DescType(typeUInt32);
        if (keyword != wantKey) return refuse("parameter " + fourCC(keyword) + " not taken by this event");
        if (type != wantType) return refuse("parameter " + fourCC(keyword) + " of type " + fourCC(type));
        if (length != 4)
            return refuse("parameter " + fourCC(keyword) + " of length " + std::to_string(length));
        // The announced length is 4 by now, so equality means the value read below neither runs
        // short nor leaves a rest.
        if (in.left() != length)
            return refuse("parameter " + fourCC(keyword) + " holds " + std::to_string(in.left()) +
                          " bytes, " + std::to_string(length) + " announced");
        if (move) {
            Point p{};
            p.v = in.s16();
            p.h = in.s16();
            event.directPoint = p;
        } else {
            event.postParam = in.u32();
        }
    }
    // Catches a count of 0 with data behind it, such as 20 bytes in all.
    if (in.left() != 0) return refuse(std::to_string(in.left()) + " bytes after the event");
    if (move && !event.directPoint) return refuse("'FMPJ' without its point");
    return DecodedDatagram{std::move(event), {}};
}

std::vector<std::uint8_t> encodeEventDatagram(const AppleEvent& event) {
    const bool move = event.eventClass == kCoreEventClass && event.eventID == kAEMoveFrontWindow;
    const bool post = event.eventClass == kMyPostEventClass && event.eventID == kMyPostEventID;
    // A move without its point is turned away like a foreign event, since the decoder would refuse
    // it.
    if (!(move && event.directPoint) && !post) return {};
    BEWriter out;
    out.u32(kEventDatagramMagic);
    out.u16(kEventDatagramVersion);
    out.u32(event.eventClass);
    out.u32(event.eventID);
    if (move) {
        out.u16(1);
        out.u32(keyDirectObject);
        out.u32(typeQDPoint);
        out.u32(4);
        out.s16(event.directPoint->v);
        out.s16(event.directPoint->h);
    } else if (event.postParam) {
        out.u16(1);
        out.u32(keyMyPostParam);
        out.u32(typeUInt32);
        out.u32(4);
        out.u32(*event.postParam);
    } else {
        out.u16(0);
    }
    return std::move(out.bytes());
}

} // namespace q7n::app
