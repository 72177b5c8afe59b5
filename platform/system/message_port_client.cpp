// Threading: main thread only (the waits fire the main run loop's timers).
#include "platform/system/message_port_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/local_socket.h"
#include "platform/system/run_loop.h"

namespace q7n::msgport {

std::filesystem::path portPath(std::string_view name) {
    return folders::path(folders::Folder::Runtime) / std::string(name);
}

} // namespace q7n::msgport

namespace {

using namespace q7n;

class SocketCloser {
public:
    explicit SocketCloser(int fd) : fd_(fd) {}
    ~SocketCloser() { ::close(fd_); }
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

private:
    int fd_;
};

// Whether the socket has something to read (or hung up) right now.
short readyEvents(int fd, short wanted) {
    pollfd p{fd, wanted, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    return p.revents;
}

// One step of a wait: the main run loop's due timers, then a short sleep on the clock in use. On
// the system clock a step that awaits a socket sleeps in poll instead, waking as soon as the
// socket is ready (and no later than the next timer), so that an answer is taken at once.
void waitStep(int fd = -1, short events = 0) {
    auto& loop = runloop::RunLoop::main();
    loop.fireDueTimers();
    if (fd < 0 || &time::clock() != &time::systemClock()) {
        time::sleepMicros(msgport::kWaitStepMicros);
        return;
    }
    std::int64_t micros = msgport::kWaitStepMicros;
    if (const std::optional<std::int64_t> next = loop.microsUntilNextTimer())
        micros = std::min(micros, *next);
    pollfd p{fd, events, 0};
    ::poll(&p, 1, int((micros + 999) / 1000));
}

} // namespace

namespace {

// Connects to the named port and delivers the packet (the id, then the caller's bytes, gathered
// without a copy) within the send time-out. The connected socket (>= 0), or the status of the
// failure (< 0) with no socket.
int deliver(const char* portName, UInt32 messageId, const void* bytes, std::size_t length, SInt16& status) {
    status = msgport::kSendOK;
    if (portName == nullptr || *portName == 0) {
        status = msgport::kNoSuchPort;
        return -1;
    }
    if (bytes == nullptr && length != 0) {
        status = msgport::kPortInvalid;
        return -1;
    }
    const std::string path = msgport::portPath(portName).string();
    sockaddr_un address{};
    if (!localSocketAddress(path, address)) {
        status = msgport::kNoSuchPort;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        status = msgport::kTransportError;
        return -1;
    }
    auto fail = [&](SInt16 s) {
        ::close(fd);
        status = s;
        return -1;
    };

    // The message as one packet: the id, then the bytes.
    iovec parts[2] = {{&messageId, sizeof messageId}, {const_cast<void*>(bytes), length}};
    msghdr packet{};
    packet.msg_iov = parts;
    packet.msg_iovlen = length != 0 ? 2 : 1;
    const std::size_t packetSize = sizeof messageId + length;

    auto& clock = time::clock();
    const std::int64_t sendStart = clock.monotonicMicros();
    // Connecting: a missing port (no file, or a file nobody listens on) answers at once; a port
    // whose queue is full is retried until the send time-out.
    bool connected = false;
    while (!connected) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
            errno == EISCONN) {
            // Connected at once (the usual case): on to the packet without a wait step.
            connected = true;
            continue;
        } else if (errno == EINPROGRESS || errno == EALREADY) {
            if (readyEvents(fd, POLLOUT) & POLLOUT) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) return fail(msgport::kNoSuchPort);
                connected = true;
                continue;
            }
        } else if (errno != EAGAIN && errno != EINTR) {
            return fail(msgport::kNoSuchPort);
        }
        if (clock.monotonicMicros() - sendStart >= msgport::kSendTimeoutMicros)
            return fail(msgport::kSendTimeout);
        waitStep();
    }
    // Delivering the packet: a request must fit the send buffer whole.
    if (!localSocketFitPacket(fd, packetSize)) return fail(msgport::kTransportError);
    for (;;) {
        const ssize_t sent = ::sendmsg(fd, &packet, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == ssize_t(packetSize)) break;
        if (sent >= 0) return fail(msgport::kTransportError);
        if (errno == EPIPE || errno == ECONNRESET) return fail(msgport::kPortInvalid);
        if (errno == EMSGSIZE) return fail(msgport::kTransportError);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return fail(msgport::kTransportError);
        if (clock.monotonicMicros() - sendStart >= msgport::kSendTimeoutMicros)
            return fail(msgport::kSendTimeout);
        waitStep();
    }
    return fd;
}

// Delivers the message and awaits the one reply packet for up to replyMicros.
SInt16 sendAndAwait(const char* portName, UInt32 messageId, const void* bytes, std::size_t length,
                    std::vector<std::uint8_t>* reply, std::int64_t replyMicros) {
    if (reply) reply->clear();
    SInt16 status = msgport::kSendOK;
    const int fd = deliver(portName, messageId, bytes, length, status);
    if (fd < 0) return status;
    SocketCloser closer(fd);
    auto& clock = time::clock();
    const std::int64_t replyStart = clock.monotonicMicros();
    for (;;) {
        const short ev = readyEvents(fd, POLLIN);
        if (ev & POLLIN) {
            const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (size < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return errno == ECONNRESET ? msgport::kPortBecameInvalid : msgport::kTransportError;
            }
            // A packet of no bytes and a hang-up read alike here: either way there is no reply
            // data, and the exchange ended without a fault of the sender's.
            if (size == 0) return msgport::kSendOK;
            if (std::size_t(size) > msgport::kMaxReplyBytes) return msgport::kTransportError;
            std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
            if (::recv(fd, data.data(), data.size(), MSG_DONTWAIT) != size) return msgport::kTransportError;
            if (reply) *reply = std::move(data);
            return msgport::kSendOK;
        }
        if (ev & (POLLHUP | POLLERR)) return msgport::kPortBecameInvalid;
        if (clock.monotonicMicros() - replyStart >= replyMicros) return msgport::kReceiveTimeout;
        waitStep(fd, POLLIN);
    }
}

} // namespace

SInt16 SendMessageWait(const char* portName, UInt32 messageId, const void* bytes, std::size_t length,
                       std::vector<std::uint8_t>* reply) {
    return sendAndAwait(portName, messageId, bytes, length, reply, msgport::kReplyTimeoutMicros);
}

SInt16 HS_SendMessageWait(const char* portName, UInt32 messageId, const void* bytes, std::size_t length,
                          std::vector<std::uint8_t>* reply) {
    return sendAndAwait(portName, messageId, bytes, length, reply, msgport::kLongReplyTimeoutMicros);
}

SInt16 SendCFDataMessageWait(const char* portName, UInt32 messageId, std::span<const std::uint8_t> data,
                             std::vector<std::uint8_t>* reply, double receiveTimeoutSeconds) {
    const std::int64_t micros =
        receiveTimeoutSeconds > 0 ? std::int64_t(std::llround(receiveTimeoutSeconds * 1'000'000.0)) : 0;
    return sendAndAwait(portName, messageId, data.data(), data.size(), reply, micros);
}

SInt16 SendMessage(const char* portName, UInt32 messageId, const void* bytes, std::size_t length) {
    SInt16 status = msgport::kSendOK;
    const int fd = deliver(portName, messageId, bytes, length, status);
    // Delivered: the packet waits in the port's queue, where it stays readable after this end
    // closes; the receiver's empty answer finds no one, which it takes in its stride.
    if (fd >= 0) ::close(fd);
    return status;
}

SInt16 SendStringMessage(const char* portName, const char* text) {
    if (text == nullptr) return msgport::kNoSuchPort;
    return SendMessage(portName, msgport::kMessageIdString, text, std::strlen(text) + 1);
}

SInt16 MessageSend_Command(UInt32 command, const char* portName) {
    std::uint8_t message[8] = {};
    std::memcpy(message, &command, sizeof command);
    return SendMessage(portName, 0x64617461u /* 'data' */, message, sizeof message);
}
