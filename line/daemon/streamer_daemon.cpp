// One thread, one poll loop over the port, the TCP connection and the time. The outgoing data is
// one byte sequence counted from the session's start: [base, end) is held, [base, sent) was written
// to the current connection, and every mark is an offset in [base, end]. A new connection sets
// sent back to base, so what the server has not confirmed goes again.
#include "line/daemon/streamer_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "line/streamer_client.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/typed_stream.h"

namespace q7n::line::daemon {

namespace {

using Bytes = std::vector<std::uint8_t>;
// A full inbound buffer stops both readSome and the request for POLLIN, so further bytes wait in
// the kernel's socket buffer until kReqRecv takes some.
constexpr std::size_t kInboundLimit = 4u << 20;
// The longest sleep of the loop when no descriptor is ready, and so about the longest delay before
// it looks at the parent and at nextAttempt again.
constexpr int kPollMs = 50;
// While it never connected, the daemon tries again this often (the system's open waits for it).
constexpr double kFirstConnectRetrySeconds = 0.5;

// The steady clock is not moved when the system's time is set, so a planned reconnection comes
// neither early nor late.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Session {
    bool haveServer = false;
    UInt32 address = 0;
    UInt16 port = 0;
    int fd = -1;
    bool connecting = false;
    bool connected = false;
    bool everConnected = false;
    // Turns the answers of kReqSend and kReqRecv from -1 into -3; the next successful connection
    // clears it.
    bool remoteClosed = false;
    double reconnectTime = 0;
    // A time on the scale of now(); 0 means that no attempt is planned.
    double nextAttempt = 0;
    unsigned long long reconnectCount = 0;
    double normalAbortTime = 0;
    // Outgoing data, counted from the session's start.
    // out[head ..] is the held data; the released front is dropped once it outweighs the rest.
    std::vector<std::uint8_t> out;
    std::size_t head = 0;
    unsigned long long base = 0, sent = 0;
    // Each mark with the value of end() when it was placed. Numbers and offsets grow together, so
    // the map's order is also the order of the data.
    std::map<SInt32, unsigned long long> marks;
    // Starts at 1, so mark 0, which a kReqTruncMark request too short to hold a number yields, is
    // never found.
    SInt32 nextMark = 1;
    std::deque<std::uint8_t> in;

    unsigned long long end() const { return base + (out.size() - head); }

    // Closes the socket and plans the next attempt. Outgoing data, marks and unread input stay, so
    // a new connection can go on with them; only reset() clears them.
    void dropConnection(bool byServer) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        // Remembered before the flags are cleared, so that a failed attempt to connect, repeated
        // every half second at first, does not fill the log.
        const bool was = connected;
        connected = connecting = false;
        // A cut that a reconnection will mend is a link that is down for a while, not a close.
        if (byServer && !(everConnected && reconnectTime > 0)) remoteClosed = true;
        // Reconnect only where asked (or while the first connection is still awaited).
        if (!everConnected)
            nextAttempt = now() + kFirstConnectRetrySeconds;
        else if (reconnectTime > 0)
            nextAttempt = now() + reconnectTime;
        else
            nextAttempt = 0;
        if (was) std::fprintf(stderr, "tcpstreamerd: the connection to the server dropped\n");
    }

    // Expects fd to be -1. The connect does not block: it either finishes here, or leaves
    // connecting set for the poll loop to complete, or fails into dropConnection, which plans the
    // next try.
    void startConnect() {
        // Cleared first, because dropConnection sets a new time if this attempt fails.
        nextAttempt = 0;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return dropConnection(false);
        // TCP_NODELAY sends small messages at once instead of holding them back to be joined with
        // later ones.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return connectedNow();
        if (errno == EINPROGRESS) {
            connecting = true;
            return;
        }
        dropConnection(false);
    }

    void connectedNow() {
        connecting = false;
        connected = true;
        remoteClosed = false;
        // Tested before everConnected is set, so the first connection is not counted as a
        // reconnection.
        if (everConnected) ++reconnectCount;
        everConnected = true;
        sent = base; // what was not confirmed goes again
    }

    // Starts a new session: held data, marks, input and also reconnectTime are lost, and mark
    // numbers begin at 1 again.
    void reset() {
        if (fd >= 0) ::close(fd);
        *this = Session{};
    }

    // Frees the data before a mark. With base 100 and the mark at 300, head moves on by 200 and
    // base becomes 300. A mark that is unknown or already released changes nothing.
    void release(SInt32 mark) {
        const auto it = marks.find(mark);
        if (it == marks.end()) return;
        const unsigned long long upTo = std::min(it->second, end());
        if (upTo > base) {
            head += std::size_t(upTo - base);
            base = upTo;
            // Erasing moves the remaining bytes, so it waits until more than half of the vector is
            // released: of 1000 bytes, a head of 500 stays and 501 is erased.
            if (head > out.size() / 2) {
                out.erase(out.begin(), out.begin() + std::ptrdiff_t(head));
                head = 0;
            }
            // After a reconnection sent may still lie behind the released offset. It must not stay
            // below base, or the unsigned sent - base in writeSome would wrap.
            sent = std::max(sent, base);
        }
        // The erased range includes the earlier marks, since confirming this one confirms
        // everything before it.
        marks.erase(marks.begin(), std::next(it));
    }

    // How many of count bytes the buffer takes now.
    std::size_t room(std::size_t count) const {
        const unsigned long long unwritten = end() - sent, held = end() - base;
        // These tests come first because the unsigned subtractions below would wrap. After a
        // reconnection all held data counts as unwritten again and can exceed kMaxUnwritten alone.
        if (unwritten >= kMaxUnwritten || held >= kMaxUnwritten + kMaxUnconfirmed) return 0;
        // With 60 MiB unwritten and 300 MiB held, the limits leave 4 and 20 MiB, so at most 4 MiB
        // is taken.
        return std::size_t(std::min<unsigned long long>(
            count, std::min(kMaxUnwritten - unwritten, kMaxUnwritten + kMaxUnconfirmed - held)));
    }

    // Writes until the socket takes no more; the poll loop then asks for POLLOUT and calls again.
    // A failed send drops the connection, which also ends the loop.
    void writeSome() {
        while (connected && sent < end()) {
            const std::size_t from = head + std::size_t(sent - base);
            const ssize_t w = ::send(fd, out.data() + from, out.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                sent += std::size_t(w);
                continue;
            }
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            return dropConnection(true);
        }
    }

    void readSome() {
        std::uint8_t chunk[65536];
        while (connected && in.size() < kInboundLimit) {
            const ssize_t r =
                ::recv(fd, chunk, std::min(sizeof chunk, kInboundLimit - in.size()), MSG_DONTWAIT);
            if (r > 0) {
                in.insert(in.end(), chunk, chunk + r);
                continue;
            }
            // A result of 0 is the server's orderly close and goes the same way as an error. Bytes
            // already in the buffer can still be fetched.
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            return dropConnection(true);
        }
    }
};

template <class T> Bytes valueBytes(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The answer to one request; quit is set by 'quit'.
Bytes answer(Session& s, UInt32 id, const std::uint8_t* data, std::size_t size, bool& quit) {
    switch (id) {
    case kReqOpen: {
        if (size < 6) return {0};
        UInt32 address = 0;
        UInt16 port = 0;
        std::memcpy(&address, data, 4);
        std::memcpy(&port, data + 4, 2);
        // reset() would clear reconnectTime, so a value set before the open is carried over into
        // the new session.
        const double reconnect = s.reconnectTime;
        s.reset();
        s.reconnectTime = reconnect;
        s.haveServer = true;
        s.address = address;
        s.port = port;
        s.startConnect();
        // Says that the attempt was started, not that it succeeded; kReqConnected tells that.
        return {1};
    }
    case kReqReopen: {
        Bytes b(8);
        // Widened to 32 bits, so that the answer is two four-byte numbers.
        const UInt32 port = s.port;
        std::memcpy(b.data(), &s.address, 4);
        std::memcpy(b.data() + 4, &port, 4);
        return b;
    }
    case kReqClose:
        s.reset();
        return {};
    case kReqQuit:
        quit = true;
        return {};
    case kReqSend:
    case kReqForceSend: {
        if (!s.haveServer) return valueBytes(SInt32(-1));
        // While the link is down, an ordinary send is accepted only if a reconnection will deliver
        // it. A forced send is buffered as soon as a server is set.
        if (id == kReqSend && !s.connected && !(s.everConnected && s.reconnectTime > 0))
            return valueBytes(SInt32(s.remoteClosed ? -3 : -1));
        const std::size_t n = s.room(size);
        s.out.insert(s.out.end(), data, data + n);
        s.writeSome();
        // The number of bytes buffered, not written; it can be less than size, down to 0 when the
        // buffer is full.
        return valueBytes(SInt32(n));
    }
    case kReqConnected:
        return {std::uint8_t(s.connected ? 1 : 0)};
    case kReqRemoteClosed:
        return {std::uint8_t(s.remoteClosed ? 1 : 0)};
    case kReqHasBytes:
        return {std::uint8_t(s.in.empty() ? 0 : 1)};
    case kReqSendAvailable:
        return {std::uint8_t(s.sent < s.end() ? 1 : 0)};
    case kReqRecv: {
        SInt32 wanted = 0;
        if (size >= 4) std::memcpy(&wanted, data, 4);
        // Input left from a dropped connection is handed out first; the error comes only once the
        // buffer is empty.
        if (s.in.empty() && !s.connected) return valueBytes(SInt32(s.remoteClosed ? -3 : -1));
        const std::size_t n = std::min<std::size_t>(s.in.size(), std::size_t(std::max<SInt32>(wanted, 0)));
        // The answer starts with a four-byte 0 for success, followed by up to wanted bytes; a
        // negative wanted counts as 0.
        Bytes b = valueBytes(SInt32(0));
        b.insert(b.end(), s.in.begin(), s.in.begin() + std::ptrdiff_t(n));
        s.in.erase(s.in.begin(), s.in.begin() + std::ptrdiff_t(n));
        return b;
    }
    case kReqSetParams: {
        const auto v = typedstream::unarchive(std::span<const std::uint8_t>(data, size));
        SInt16 result = 1;
        if (v && v->dict()) {
            // A dictionary without this key leaves the present value alone and still gives result
            // 0; only an argument that is no dictionary gives 1.
            if (v->find("reconnectTime")) s.reconnectTime = plist::numberIn(*v->dict(), "reconnectTime");
            result = 0;
        }
        Bytes b(8, 0);
        std::memcpy(b.data(), &result, 2);
        return b;
    }
    case kReqGetParam: {
        const auto v = typedstream::unarchive(std::span<const std::uint8_t>(data, size));
        if (!v || !v->string()) return {};
        if (*v->string() == "reconnectInfo") {
            plist::Dict info;
            info["reconnectCount"] = plist::Value(static_cast<long long>(s.reconnectCount));
            return typedstream::archive(plist::Value(info));
        }
        if (*v->string() == "reconnectTime") return typedstream::archive(plist::Value(s.reconnectTime));
        return {};
    }
    case kReqAddMark: {
        const SInt32 mark = s.nextMark++;
        // The mark covers what is buffered so far, written or not; data added later lies behind
        // it.
        s.marks[mark] = s.end();
        return valueBytes(mark);
    }
    case kReqTruncMark: {
        SInt32 mark = 0;
        if (size >= 4) std::memcpy(&mark, data, 4);
        s.release(mark);
        return {};
    }
    case kReqAbortTime:
        if (size >= 8) std::memcpy(&s.normalAbortTime, data, 8);
        return {};
    default:
        return {};
    }
}

void serveRequest(int listener, Session& s, bool& quit) {
    // Takes all waiting clients, one request each, until the non-blocking listener has no more.
    for (;;) {
        const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        Bytes packet;
        if (localSocketReceivePacket(c, 1000, msgport::kMaxReplyBytes, packet) && packet.size() >= 4) {
            UInt32 id = 0;
            std::memcpy(&id, packet.data(), 4);
            const Bytes reply = answer(s, id, packet.data() + 4, packet.size() - 4, quit);
            localSocketFitPacket(c, reply.size());
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(c);
    }
}

} // namespace

int runStreamerDaemon(pid_t parent) {
    if (parent > 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) return 0; // the parent went before the watch was set
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::string path = msgport::portPath(kStreamerPort).string();
    LocalPortRefusal refusal = LocalPortRefusal::None;
    const int listener = openLocalPort(path, 16, SOCK_NONBLOCK, refusal);
    if (listener < 0) {
        std::fprintf(stderr, "tcpstreamerd: the port %s did not open\n", path.c_str());
        // A port already in use means that another daemon serves it, which is no failure.
        return refusal == LocalPortRefusal::InUse ? 0 : 1;
    }
    Session s;
    bool quit = false;
    while (!quit) {
        if (parent > 0 && ::getppid() != parent) break;
        if (s.haveServer && s.fd < 0 && s.nextAttempt > 0 && now() >= s.nextAttempt) s.startConnect();
        pollfd fds[2] = {{listener, POLLIN, 0}, {s.fd, 0, 0}};
        if (s.fd >= 0) {
            // POLLOUT is asked for only with a reason: an idle connected socket is nearly always
            // writable, and poll would return at once each time.
            if (s.connecting || s.sent < s.end()) fds[1].events |= POLLOUT;
            if (s.connected && s.in.size() < kInboundLimit) fds[1].events |= POLLIN;
        }
        ::poll(fds, s.fd >= 0 ? 2 : 1, kPollMs);
        if (s.fd >= 0 && fds[1].revents) {
            if (s.connecting) {
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
                // A connect that did not block reports its outcome through SO_ERROR. A failure
                // here is not the server closing, hence false.
                if (error != 0)
                    s.dropConnection(false);
                else if (fds[1].revents & POLLOUT)
                    s.connectedNow();
            }
            // Also entered right after connectedNow(), so held data starts to go out in the same
            // pass.
            if (s.connected) {
                s.readSome();
                s.writeSome();
            }
        }
        if (fds[0].revents & POLLIN) serveRequest(listener, s, quit);
    }
    s.reset();
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}

} // namespace q7n::line::daemon
