// The packets two machines of a double-sided pair exchange, and the codec both ends share:
// framing of the received byte stream, the queue of received packets under its own lock, the
// acknowledgement lookup and the building of packets to send.
//
// Wire format (little-endian 64-bit fields): magic "xQ7m" and four zero bytes, type, sub-type,
// packet id, flags (bit 0: acknowledge me), data length (low 32 bits used), then the data. The
// framer skips anything that is not a header byte by byte (each skipped position logged), and
// refuses a length above kRemoteMaxData the same way, so a damaged stream costs the damaged part
// and the next whole packet is still read. Acknowledgements (type 6) are never returned by
// readPacket; they wait for readAckPacket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace q7n::line {

inline constexpr std::size_t kRemoteHeaderSize = 48;
inline constexpr std::uint8_t kRemoteMagic[8] = {'x', 'Q', '7', 'm', 0, 0, 0, 0};
inline constexpr std::uint64_t kRemoteMaxData = std::uint64_t(16) << 20;
inline constexpr std::uint64_t kRemoteAckFlag = 1;

// Packet types of the catalogue.
inline constexpr std::uint64_t kRemoteBarcode = 1; // sub 0: a barcode; sub 99: a preference record
inline constexpr std::uint64_t kRemotePreferenceSub = 99;
inline constexpr std::uint64_t kRemoteButton = 3; // sub: a controller event letter
inline constexpr std::uint64_t kRemoteAck = 6;    // sub: the acknowledged packet's id
inline constexpr std::uint64_t kRemoteNotice = 7; // sub: flag bits
inline constexpr std::uint64_t kRemoteEditorKey = 8;
inline constexpr std::uint64_t kRemoteAction = 9;
inline constexpr std::uint64_t kRemoteControl =
    65535; // sub: 1 link lost, 2 quit, 4 shut down, 8 keep changes
inline constexpr std::uint64_t kRemoteLinkLost = 1;

struct RemoteControlPacket {
    std::uint64_t packetType = 0;
    std::uint64_t packetSubType = 0;
    std::uint64_t packetID = 0;
    std::uint64_t flags = 0;
    std::optional<std::vector<std::uint8_t>> packetData; // only when the packet had data
    bool operator==(const RemoteControlPacket&) const = default;
};

class RemoteControlCommon {
public:
    static RemoteControlCommon& sharedController();

    // Appends the bytes and frames what it can; true when at least one whole packet was queued.
    bool setRecvData(const void* bytes, std::size_t length);
    // A packet of a 48-byte header, without data.
    static RemoteControlPacket packetToDictionary(std::span<const std::uint8_t> header);
    void setPacket(RemoteControlPacket packet);
    std::size_t availablePacketNum() const;
    std::optional<RemoteControlPacket> fetchPacket() const;
    // The oldest packet that is no acknowledgement, removed.
    std::optional<RemoteControlPacket> readPacket();
    std::optional<RemoteControlPacket> fetchPacketForPacketID(std::uint64_t id) const;
    // The oldest acknowledgement of the packet id, removed.
    std::optional<RemoteControlPacket> readAckPacket(std::uint64_t id);
    void remotePacket(const RemoteControlPacket& packet);
    void clearBuffer();
    // A peer that hung up mid-packet: the unframed bytes and a half-read packet go (logged), the
    // whole packets stay queued.
    void dropIncomplete();
    std::size_t unframedBytes() const;

    // Header and data; nothing when the data is too large to be sent.
    static std::optional<std::vector<std::uint8_t>> makeSendPacket(std::uint64_t type, std::uint64_t subType,
                                                                   std::uint64_t packetID,
                                                                   std::uint64_t flags,
                                                                   std::span<const std::uint8_t> data);

private:
    bool frame();
    mutable std::mutex lock_; // guards the queue; framing runs on the main thread
    std::deque<RemoteControlPacket> recvPackets_;
    std::vector<std::uint8_t> recvBuffer_;
    std::uint64_t dataRemainCount_ = 0;
    RemoteControlPacket pending_;
};

} // namespace q7n::line
