// Invariant: while dataRemainCount_ is 0 the unframed bytes begin where a header may begin; while
// it is not, pending_ holds the header whose data the unframed bytes begin with.
#include "line/remote_control_packets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/log/debug_log.h"

namespace q7n::line {

namespace {

// Turns a byte stream into packets and packets into bytes. setRecvData collects what arrives and
// frame cuts it, reading headers and data in turns and handing each whole packet to setPacket. The
// read and fetch methods then search one queue in which messages and acknowledgements lie
// together. lock_ covers that queue alone, so the methods that touch the unframed bytes must stay
// on one thread. Wire fields are assembled byte by byte, so the host's byte order does not matter.
std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Lowest byte first: 0x0102 is stored as 02 01 and six zeros. p must have room for 8 bytes.
void putLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

} // namespace

RemoteControlCommon& RemoteControlCommon::sharedController() {
    static RemoteControlCommon shared;
    return shared;
}

RemoteControlPacket RemoteControlCommon::packetToDictionary(std::span<const std::uint8_t> h) {
    RemoteControlPacket p;
    // A short header gives a packet of zeros. The length field is not part of the result; frame
    // reads it separately.
    if (h.size() < kRemoteHeaderSize) return p;
    p.packetType = le64(h.data() + 8);
    p.packetSubType = le64(h.data() + 16);
    p.packetID = le64(h.data() + 24);
    p.flags = le64(h.data() + 32);
    return p;
}

bool RemoteControlCommon::frame() {
    bool queued = false;
    // Counts the bytes consumed so far. They are erased once at the end, so the buffer is not
    // shifted for every packet or skipped byte.
    std::size_t at = 0;
    for (;;) {
        if (dataRemainCount_ == 0) {
            // at never passes the buffer's end, because each advance follows a size check, so this
            // subtraction cannot wrap.
            if (recvBuffer_.size() - at < kRemoteHeaderSize) break;
            const std::uint8_t* h = recvBuffer_.data() + at;
            const std::uint64_t length = le64(h + 40) & 0xFFFFFFFFu;
            if (std::memcmp(h, kRemoteMagic, sizeof kRemoteMagic) != 0 || length > kRemoteMaxData) {
                if (std::memcmp(h, kRemoteMagic, sizeof kRemoteMagic) != 0)
                    DebugPrintfWithTime("RemoteControl : headermark NG");
                else
                    DebugPrintfWithTime("RemoteControl : length %llu refused",
                                        static_cast<unsigned long long>(length));
                // Moves by one byte, not by a header, since a real header may begin inside the
                // refused bytes: with one stray byte in front, the next try finds it.
                ++at;
                continue;
            }
            RemoteControlPacket p = packetToDictionary(std::span<const std::uint8_t>(h, kRemoteHeaderSize));
            at += kRemoteHeaderSize;
            if (length == 0) {
                setPacket(std::move(p));
                queued = true;
            } else {
                // The header is consumed now and its data may come in later calls. With length 10
                // and only 4 data bytes here, the loop stops and resumes once the other 6 have
                // arrived.
                pending_ = std::move(p);
                dataRemainCount_ = length;
            }
            continue;
        }
        if (recvBuffer_.size() - at < dataRemainCount_) break;
        pending_.packetData.emplace(recvBuffer_.begin() + std::ptrdiff_t(at),
                                    recvBuffer_.begin() + std::ptrdiff_t(at + dataRemainCount_));
        at += std::size_t(dataRemainCount_);
        dataRemainCount_ = 0;
        setPacket(std::move(pending_));
        pending_ = {};
        queued = true;
    }
    recvBuffer_.erase(recvBuffer_.begin(), recvBuffer_.begin() + std::ptrdiff_t(at));
    return queued;
}

bool RemoteControlCommon::setRecvData(const void* bytes, std::size_t length) {
    if (bytes && length) {
        const auto* b = static_cast<const std::uint8_t*>(bytes);
        recvBuffer_.insert(recvBuffer_.end(), b, b + length);
    }
    return frame();
}

void RemoteControlCommon::setPacket(RemoteControlPacket packet) {
    std::lock_guard<std::mutex> g(lock_);
    recvPackets_.push_back(std::move(packet));
}

std::size_t RemoteControlCommon::availablePacketNum() const {
    std::lock_guard<std::mutex> g(lock_);
    return recvPackets_.size();
}

// Gives a copy of the oldest entry and leaves it queued; unlike readPacket it may return an
// acknowledgement.
std::optional<RemoteControlPacket> RemoteControlCommon::fetchPacket() const {
    std::lock_guard<std::mutex> g(lock_);
    if (recvPackets_.empty()) return std::nullopt;
    return recvPackets_.front();
}

std::optional<RemoteControlPacket> RemoteControlCommon::readPacket() {
    std::lock_guard<std::mutex> g(lock_);
    // Acknowledgements are stepped over, not dropped: from a queue of acknowledgement, button,
    // this takes the button and leaves the other for readAckPacket.
    const auto it = std::find_if(recvPackets_.begin(), recvPackets_.end(),
                                 [](const RemoteControlPacket& p) { return p.packetType != kRemoteAck; });
    if (it == recvPackets_.end()) return std::nullopt;
    RemoteControlPacket p = std::move(*it);
    recvPackets_.erase(it);
    return p;
}

std::optional<RemoteControlPacket> RemoteControlCommon::fetchPacketForPacketID(std::uint64_t id) const {
    std::lock_guard<std::mutex> g(lock_);
    // Compares the sender's own number, so an acknowledgement whose own id matches is found too.
    for (const auto& p : recvPackets_)
        if (p.packetID == id) return p;
    return std::nullopt;
}

std::optional<RemoteControlPacket> RemoteControlCommon::readAckPacket(std::uint64_t id) {
    std::lock_guard<std::mutex> g(lock_);
    const auto it =
        std::find_if(recvPackets_.begin(), recvPackets_.end(), [id](const RemoteControlPacket& p) {
            // The acknowledged id travels in the sub-type; packetID is the number the partner gave
            // to the acknowledgement itself.
            return p.packetType == kRemoteAck && p.packetSubType == id;
        });
    if (it == recvPackets_.end()) return std::nullopt;
    RemoteControlPacket p = std::move(*it);
    recvPackets_.erase(it);
    return p;
}

void RemoteControlCommon::remotePacket(const RemoteControlPacket& packet) {
    std::lock_guard<std::mutex> g(lock_);
    // Equality covers every field and the data; only the first equal packet is removed.
    const auto it = std::find(recvPackets_.begin(), recvPackets_.end(), packet);
    if (it != recvPackets_.end()) recvPackets_.erase(it);
}

void RemoteControlCommon::clearBuffer() {
    {
        std::lock_guard<std::mutex> g(lock_);
        recvPackets_.clear();
    }
    recvBuffer_.clear();
    dataRemainCount_ = 0;
    pending_ = {};
}

void RemoteControlCommon::dropIncomplete() {
    // Nothing is logged when the stream ended on a packet boundary. A header whose data never came
    // still counts as incomplete, even with 0 bytes left over.
    if (recvBuffer_.empty() && dataRemainCount_ == 0) return;
    DebugPrintfWithTime("RemoteControl : %zu bytes of an incomplete packet dropped", recvBuffer_.size());
    recvBuffer_.clear();
    dataRemainCount_ = 0;
    pending_ = {};
}

std::size_t RemoteControlCommon::unframedBytes() const {
    return recvBuffer_.size();
}

std::optional<std::vector<std::uint8_t>>
RemoteControlCommon::makeSendPacket(std::uint64_t type, std::uint64_t subType, std::uint64_t packetID,
                                    std::uint64_t flags, std::span<const std::uint8_t> data) {
    // The same limit as in frame, 16 × 1,048,576 = 16,777,216 bytes, so a codec at the other end
    // does not refuse what is built here.
    if (data.size() > kRemoteMaxData) return std::nullopt;
    std::vector<std::uint8_t> out;
    try {
        out.assign(kRemoteHeaderSize + data.size(), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::memcpy(out.data(), kRemoteMagic, sizeof kRemoteMagic);
    putLe64(out.data() + 8, type);
    putLe64(out.data() + 16, subType);
    putLe64(out.data() + 24, packetID);
    putLe64(out.data() + 32, flags);
    putLe64(out.data() + 40, std::uint64_t(data.size()) & 0xFFFFFFFFu);
    // An empty span may hold a null pointer, which memcpy must not be given even for 0 bytes.
    if (!data.empty()) std::memcpy(out.data() + kRemoteHeaderSize, data.data(), data.size());
    return out;
}

} // namespace q7n::line
