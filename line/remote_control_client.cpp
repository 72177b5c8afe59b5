// Threading: main thread only; the send queue has its own lock because the codec's senders may be
// reached from a nested round, and the write lock is recursive so that a round nested in a write
// (a run-loop firing inside a receiver) never writes the same buffer twice.
#include "line/remote_control_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"

namespace q7n::line {

namespace {

// Runs one non-blocking TCP stream on the run loop. openService starts the connect and registers
// the socket; streamEvent completes it, feeds received bytes to the shared codec and lets queued
// bytes out, while recvPacketToReceiver turns framed packets into timer calls. On the way out,
// sendPacket numbers and builds a packet, setOutBuffer queues it and processOutgoingBytes writes
// until the socket takes no more. Failures seen in streamEvent end in streamEnded, which leaves
// the error state that waitServerConnected looks for.
constexpr int kEscapeKeyCode = 0x35;

std::unique_ptr<RemoteControlClient>& sharedSlot() {
    static std::unique_ptr<RemoteControlClient> client;
    return client;
}

} // namespace

RemoteControlClient& RemoteControlClient::sharedController() {
    auto& c = sharedSlot();
    // Built on first use, and again on the first use after release. The constructor is private, so
    // std::make_unique could not call it.
    if (!c) c.reset(new RemoteControlClient());
    return *c;
}

bool RemoteControlClient::exists() {
    return sharedSlot() != nullptr;
}

void RemoteControlClient::release() {
    sharedSlot().reset();
}

RemoteControlClient::~RemoteControlClient() {
    closeStream();
    // The pending delivery timers capture this, so they must be cancelled before the object goes.
    for (runloop::TimerId t : deliveries_) runloop::RunLoop::main().invalidate(t);
}

void RemoteControlClient::setService(std::string host, std::uint16_t port) {
    host_ = std::move(host);
    port_ = port;
}

bool RemoteControlClient::openService() {
    if (fd_ >= 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    // inet_pton accepts a numeric IPv4 address only; a host name makes the open fail before a
    // socket exists.
    if (::inet_pton(AF_INET, host_.c_str(), &a.sin_addr) != 1) return false;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    isConnected_ = 0;
    // EINPROGRESS is the usual answer of a non-blocking connect; its real outcome arrives later as
    // a socket event.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    connecting_ = true;
    source_ = runloop::RunLoop::main().addFdSource(fd_, runloop::kFdReadable | runloop::kFdWritable,
                                                   [this](unsigned ready) { streamEvent(ready); });
    return true;
}

void RemoteControlClient::closeStream() {
    // The source goes before the descriptor is closed, so the loop never watches a number the
    // system may already have given to another file.
    if (source_) runloop::RunLoop::main().removeFdSource(source_);
    source_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connecting_ = false;
    obuffer_.clear();
    obufferSent_ = 0;
    std::lock_guard<std::mutex> g(queueLock_);
    sendData_.clear();
}

void RemoteControlClient::streamEnded(const char* why) {
    DebugPrintfWithTime("stream error:%u, %s", 8u, why);
    auto& codec = RemoteControlCommon::sharedController();
    // Half a packet left in the shared codec would otherwise be joined to the first bytes of the
    // next connection.
    codec.dropIncomplete();
    // Queued behind the whole packets already received, so the receiver learns of the lost link
    // after them.
    codec.setPacket(RemoteControlPacket{kRemoteControl, kRemoteLinkLost, 0, 0, std::nullopt});
    closeStream();
    // Set after closeStream, which leaves this value alone. The delivery that follows finds no
    // descriptor, so acknowledgements asked for by remaining packets are not sent.
    isConnected_ = kRemoteStreamError;
    recvPacketToReceiver();
}

void RemoteControlClient::streamEvent(unsigned ready) {
    if (connecting_) {
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
        // SO_ERROR holds the outcome of the pending connect; 0 alone does not prove it finished,
        // hence the wait for the writable event below.
        if (error != 0) return streamEnded(std::strerror(error));
        if (!(ready & runloop::kFdWritable)) return;
        connecting_ = false;
        isConnected_ = kRemoteStreamsOpen;
        DebugPrintfWithTime("[RemoteControl] NSStreamEventOpenCompleted:%ld", long(isConnected_));
    }
    if (ready & runloop::kFdReadable) {
        auto& codec = RemoteControlCommon::sharedController();
        std::uint8_t chunk[kRemoteReadBytes];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                codec.setRecvData(chunk, std::size_t(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            recvPacketToReceiver(); // the whole packets before the end are delivered first
            return streamEnded(n == 0 ? "the partner closed the stream" : std::strerror(errno));
        }
        recvPacketToReceiver();
    } else if (ready & runloop::kFdError) {
        return streamEnded("the stream failed");
    }
    if (fd_ >= 0 && (ready & runloop::kFdWritable)) processOutgoingBytes();
}

bool RemoteControlClient::sendPacket(std::uint64_t type, std::uint64_t subType, std::uint64_t flags,
                                     std::span<const std::uint8_t> data, std::uint64_t* packetID) {
    // 0 is also the first packet's real id, so the returned bool, not the id, tells whether a
    // packet was queued.
    if (packetID) *packetID = 0;
    if (fd_ < 0) return false;
    auto bytes = RemoteControlCommon::makeSendPacket(type, subType, packetID_, flags, data);
    if (!bytes) return false;
    const auto id = static_cast<unsigned long long>(packetID_);
    if (type == kRemoteButton)
        DebugPrintfWithTime("sendPacket type:SerialButton(%llu) sub:'%c' id:%llu flag:%llu data:%p",
                            static_cast<unsigned long long>(type), char(subType), id,
                            static_cast<unsigned long long>(flags), static_cast<const void*>(data.data()));
    else
        DebugPrintfWithTime("sendPacket type:%llu sub:%llu id:%llu flag:%llu data:%p",
                            static_cast<unsigned long long>(type), static_cast<unsigned long long>(subType),
                            id, static_cast<unsigned long long>(flags),
                            static_cast<const void*>(data.data()));
    if (packetID) *packetID = packetID_;
    // The number advances only once the packet is built, so a refused packet leaves no gap in the
    // ids.
    ++packetID_;
    setOutBuffer(std::move(*bytes));
    return true;
}

void RemoteControlClient::setOutBuffer(std::vector<std::uint8_t> bytes) {
    if (!bytes.empty()) {
        // The lock must end with this block: processOutgoingBytes takes the same non-recursive
        // mutex and would deadlock.
        std::lock_guard<std::mutex> g(queueLock_);
        sendData_.push_back(std::move(bytes));
    }
    processOutgoingBytes();
}

void RemoteControlClient::processOutgoingBytes() {
    // Packets queued during the connect stay queued; the event that completes it comes back here
    // and sends them.
    if (fd_ < 0 || connecting_) return;
    std::unique_lock<std::recursive_mutex> write(writeLock_, std::try_to_lock);
    if (!write.owns_lock()) {
        DebugPrintfWithTime("processOutgoingBytes E cannot locked");
        return;
    }
    // One packet at a time, whole and in order; what the socket does not take now waits for the
    // next writable event.
    for (;;) {
        // True both at the start and after a packet has gone out whole. If send takes 60 bytes of
        // a 100-byte packet, obufferSent_ is 60 and the next send offers the other 40, so packets
        // never mix on the wire.
        if (obufferSent_ == obuffer_.size()) {
            std::lock_guard<std::mutex> g(queueLock_);
            obuffer_.clear();
            obufferSent_ = 0;
            if (sendData_.empty()) break;
            obuffer_ = std::move(sendData_.front());
            sendData_.pop_front();
        }
        const ssize_t n = ::send(fd_, obuffer_.data() + obufferSent_, obuffer_.size() - obufferSent_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket and a failed send both stop here, with the unsent bytes kept.
        if (n <= 0) break;
        obufferSent_ += std::size_t(n);
    }
    bool pending = obufferSent_ < obuffer_.size();
    {
        std::lock_guard<std::mutex> g(queueLock_);
        pending = pending || !sendData_.empty();
    }
    // Writable events are asked for only while something waits. An idle socket is nearly always
    // writable and would wake the loop without end.
    if (source_)
        runloop::RunLoop::main().setFdEvents(source_,
                                             runloop::kFdReadable | (pending ? runloop::kFdWritable : 0u));
}

void RemoteControlClient::recvPacketToReceiver() {
    auto& codec = RemoteControlCommon::sharedController();
    while (auto packet = codec.readPacket()) {
        // The acknowledgement goes out with flags 0, so it does not ask to be acknowledged in
        // turn.
        if (packet->flags & kRemoteAckFlag) sendPacket(kRemoteAck, packet->packetID, 0, {});
        // Delivered from a timer of the next round, outside the stream's callback, in arrival order.
        auto& loop = runloop::RunLoop::main();
        // The callback needs its own timer id, which is known only once addTimer has returned, so
        // both sides share this cell.
        auto id = std::make_shared<runloop::TimerId>(0);
        *id = loop.addTimer(0, 0, false, [this, p = std::move(*packet), id] {
            std::erase(deliveries_, *id);
            if (receiver_) receiver_(p);
        });
        deliveries_.push_back(*id);
    }
}

std::uint32_t RemoteControlClient::waitServerConnected(double seconds) {
    // Asked before sharedController, which would otherwise create the client it is asked about.
    if (!exists()) return 0;
    auto& loop = runloop::RunLoop::main();
    const std::int64_t deadline = time::clock().monotonicMicros() + std::int64_t(seconds * 1e6);
    for (;;) {
        loop.fireDueTimers();
        if (input::inputState().keyDown(kEscapeKeyCode)) return 0;
        // Asked again because a timer fired just above may have released the client.
        if (!exists()) return 0;
        const std::uint64_t state = sharedController().isConnected();
        if (state == kRemoteStreamsOpen) {
            // One more round lets deliveries that are already due reach the receiver before the
            // caller goes on.
            loop.fireDueTimers();
            return kRemoteWaitConnected;
        }
        if (state == kRemoteStreamError) return kRemoteWaitStreamError;
        if (time::clock().monotonicMicros() >= deadline) return 0;
        // A slice of 0.1 s that ends as soon as the socket has news.
        const int fd = sharedController().fd_;
        // poll waits in real time, so it serves only when the system clock is in use; under
        // another clock the wait goes through time::sleepMicros, which keeps it in step with the
        // deadline.
        if (fd >= 0 && &time::clock() == &time::systemClock()) {
            pollfd p{fd, short(POLLIN | POLLOUT), 0};
            ::poll(&p, 1, 100);
        } else {
            time::sleepMicros(100'000);
        }
    }
}

} // namespace q7n::line
