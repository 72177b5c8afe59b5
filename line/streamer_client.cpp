// Every request is one message-port exchange; nothing is cached between them, so a daemon that
// went away shows as failed requests (logged), which the LAN link reads as a link that is down.
#include "line/streamer_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/cocoa/desktop_launch.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/typed_stream.h"

namespace q7n::line {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Passes each operation as a message to a local daemon that holds the TCP connection, and unpacks
// the answer by memcpy in host byte order. TCPStreamer_Open makes sure the daemon's port exists,
// starting the program if needed, before it asks for a connection. The handle keeps only an
// address, a port and local flags and is not named in the requests, so two handles would speak to
// the same daemon. Sends run from TCPStreamer_Send through TCPStreamer_ForceSend, which may check
// the link, to TCPStreamer_SendImmediate; remoteClosed remembers that the partner hung up.
void logFailure(const char* operation, int line, SInt16 status) {
    DebugPrintfWithTime("%s(%d):CFMessagePortSendRequest Err = %d", operation, line, int(status));
}

// A request with its reply (within the reply time-out).
SInt16 request(UInt32 id, const void* bytes, std::size_t length, Bytes* reply) {
    // A null pointer makes an empty request, whatever length says.
    std::span<const std::uint8_t> data(static_cast<const std::uint8_t*>(bytes), bytes ? length : 0);
    return SendCFDataMessageWait(kStreamerPort, id, data, reply, kStreamerReplySeconds);
}

// A request whose reply is not awaited.
SInt16 notify(UInt32 id, const void* bytes, std::size_t length) {
    return SendMessage(kStreamerPort, id, bytes, length);
}

bool portExists() {
    sockaddr_un address{};
    const std::string path = msgport::portPath(kStreamerPort).string();
    return localSocketAddress(path, address) && localSocketHeld(address, SOCK_SEQPACKET);
}

// The first byte of a one-byte answer, 0 on any failure.
int byteAnswer(UInt32 id, const char* operation, int line) {
    Bytes reply;
    const SInt16 status = request(id, nullptr, 0, &reply);
    if (status != msgport::kSendOK) {
        logFailure(operation, line, status);
        return 0;
    }
    // A failed exchange, an empty reply and a real 0 look the same to the caller; only the first
    // is logged.
    return reply.empty() ? 0 : reply[0];
}

// The daemon in the companion programs' folder, else in the resource folder beside the executable
// (where a build puts it while the texts come from elsewhere).
std::filesystem::path daemonProgram() {
    // The error_code forms keep a missing file or unreadable link from throwing; each such case
    // ends in an empty path or the next candidate.
    std::error_code ec;
    std::filesystem::path program = res::programFolder() / kStreamerProgram;
    if (std::filesystem::exists(program, ec)) return program;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // The two parent_path calls drop the program's name and its folder: /opt/x/bin/app leads to
    // /opt/x/share/q7n/resources.
    program = exe.parent_path().parent_path() / "share" / "q7n" / "resources" / kStreamerProgram;
    return std::filesystem::exists(program, ec) ? program : std::filesystem::path();
}

void startDaemon() {
    const std::filesystem::path program = daemonProgram();
    if (program.empty()) return;
    // The daemon ends with this process: it is told the parent to watch.
    const pid_t child = cocoa::spawnChild({program.string(), std::to_string(::getpid())});
    // Reaping keeps the ended daemon from staying as a zombie. A failed start is not reported
    // here; TCPStreamer_Open notices it when the port does not appear.
    if (child > 0) cocoa::reapInBackground(child);
}

} // namespace

TCPStreamerRef TCPStreamer_Open(UInt32 address, UInt16 port, void*) {
    // Owned by a unique_ptr until the end, so every early return frees the handle and only success
    // releases it to the caller.
    auto handle = std::make_unique<TCPStreamer>();
    handle->address = address;
    handle->port = port;
    if (!portExists()) {
        startDaemon();
        bool found = false;
        // The new daemon needs time to create its port, so it is looked for once per tick, at most
        // kStreamerLookups times.
        for (int i = 0; i < kStreamerLookups && !found; ++i) {
            time::sleepTicks(1);
            found = portExists();
        }
        if (!found) return nullptr;
    }
    // Bytes 0 to 3 carry the address, 4 and 5 the port, and the last two stay 0. Neither value has
    // its byte order changed.
    std::uint8_t data[8] = {};
    std::memcpy(data, &address, 4);
    std::memcpy(data + 4, &port, 2);
    Bytes reply;
    const SInt16 status = request(kReqOpen, data, sizeof data, &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_doOpen", __LINE__, status);
        return nullptr;
    }
    // The exchange itself worked, but the daemon answered that it did not open the connection.
    if (reply.empty() || reply[0] == 0) return nullptr;
    return handle.release();
}

// Builds a handle from the address and port the daemon reports. Unlike TCPStreamer_Open it does
// not start a daemon, so without one the request fails and the result is null.
TCPStreamerRef TCPStreamer_ReOpen() {
    Bytes reply;
    const SInt16 status = request(kReqReopen, nullptr, 0, &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_ReOpen", __LINE__, status);
        return nullptr;
    }
    if (reply.size() < 8) return nullptr;
    auto handle = std::make_unique<TCPStreamer>();
    // The port comes back as 32 bits, though TCPStreamer_Open sends it as 16, hence the wider
    // variable and the narrowing below.
    UInt32 port = 0;
    std::memcpy(&handle->address, reply.data(), 4);
    std::memcpy(&port, reply.data() + 4, 4);
    handle->port = UInt16(port);
    return handle.release();
}

void TCPStreamer_Close(TCPStreamerRef s) {
    if (!s) return;
    if (const SInt16 st = notify(kReqClose, nullptr, 0); st != msgport::kSendOK)
        logFailure("TCPStreamer_doClose", __LINE__, st);
    // Close goes before quit, and quit is sent even if close failed. The handle is freed in either
    // case and must not be used afterwards.
    if (const SInt16 st = notify(kReqQuit, nullptr, 0); st != msgport::kSendOK)
        logFailure("TCPStreamer_doClose", __LINE__, st);
    delete s;
}

// Frees the handle without a word to the daemon, so the connection is not asked to close.
void TCPStreamer_SilentClose(TCPStreamerRef s) {
    delete s;
}

TCPStreamerRef TCPStreamer_SetSendImmediate(TCPStreamerRef s, bool flag) {
    if (s) s->sendImmediate = flag;
    return s;
}

long TCPStreamer_Send(TCPStreamerRef s, const void* bytes, long count) {
    return TCPStreamer_ForceSend(s, bytes, count, false);
}

long TCPStreamer_ForceSend(TCPStreamerRef s, const void* bytes, long count, bool force) {
    if (!s || !portExists()) return 0;
    // The order matters: with force or sendImmediate set, the round trip of the connection check
    // is skipped. When the check does run and answers 0, it has also refreshed remoteClosed, which
    // picks -3 (partner closed) or -1 (no link) below.
    if (force || s->sendImmediate || TCPStreamer_CheckConnection(s) != 0)
        return TCPStreamer_SendImmediate(s, bytes, count, force);
    return s->remoteClosed ? -3 : -1;
}

long TCPStreamer_SendImmediate(TCPStreamerRef s, const void* bytes, long count, bool force) {
    // A negative count would become a huge size in the conversion below.
    if (!s || count < 0) return 0;
    Bytes reply;
    SInt16 status = request(force ? kReqForceSend : kReqSend, bytes, std::size_t(count), &reply);
    // A packet larger than the port takes goes in smaller pieces; the caller sends the rest.
    for (long piece = count / 2; status == msgport::kTransportError && piece >= kStreamerSmallestPiece;
         piece /= 2) {
        // count follows the piece, because it is both the length sent and the answer on a
        // time-out. A refused 100,000 bytes is tried as 50,000, then 25,000, until a piece is
        // accepted or falls below kStreamerSmallestPiece.
        count = piece;
        status = request(force ? kReqForceSend : kReqSend, bytes, std::size_t(count), &reply);
    }
    if (status == msgport::kReceiveTimeout) {
        logFailure("TCPStreamer_SendImmediate", __LINE__, status);
        // The request went out and only its reply is late, so the bytes count as taken; answering
        // 0 would lead the caller to send them twice.
        return count;
    }
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_SendImmediate", __LINE__, status);
        return 0;
    }
    if (reply.size() < 4) return 0;
    // A signed count: negative answers pass through to the caller, and -3 is also remembered in
    // the handle.
    SInt32 taken = 0;
    std::memcpy(&taken, reply.data(), 4);
    if (taken == -3) s->remoteClosed = true;
    return taken;
}

int TCPStreamer_CheckConnection(TCPStreamerRef s) {
    if (!s) return 0;
    Bytes reply;
    const SInt16 status = request(kReqConnected, nullptr, 0, &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_CheckConnection", __LINE__, status);
        return 0;
    }
    if (!reply.empty() && reply[0] != 0) return reply[0];
    // Asked only when the link is not up, so a live link costs one exchange. The flag is
    // overwritten either way and can go back to false.
    s->remoteClosed = TCPStreamer_RemoteClosed(s) != 0;
    return 0;
}

int TCPStreamer_RemoteClosed(TCPStreamerRef s) {
    return s ? byteAnswer(kReqRemoteClosed, "TCPStreamer_RemoteClosed", __LINE__) : 0;
}
int TCPStreamer_HasBytesAvailable(TCPStreamerRef s) {
    return s ? byteAnswer(kReqHasBytes, "TCPStreamer_HasBytesAvailable", __LINE__) : 0;
}
int TCPStreamer_SendDataAvailable(TCPStreamerRef s) {
    return s ? byteAnswer(kReqSendAvailable, "TCPStreamer_SendDataAvailable", __LINE__) : 0;
}

long TCPStreamer_Recv(TCPStreamerRef s, void* buffer, long capacity) {
    if (!s || !buffer || capacity <= 0) return 0;
    const SInt32 wanted = SInt32(capacity);
    Bytes reply;
    const SInt16 status = request(kReqRecv, &wanted, sizeof wanted, &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_Recv", __LINE__, status);
        return 0;
    }
    // The reply is a 4-byte signed status followed by the data.
    if (reply.size() < 4) return 0;
    SInt32 got = 0;
    std::memcpy(&got, reply.data(), 4);
    if (got < 0) {
        if (got == -3) s->remoteClosed = true;
        return got;
    }
    // The returned length comes from the reply's size, not from the status: a 14-byte reply yields
    // 10 bytes.
    const std::size_t n = reply.size() - 4;
    if (n > std::size_t(capacity)) return 0; // more than asked: nothing is taken
    std::memcpy(buffer, reply.data() + 4, n);
    return long(n);
}

int TCPStreamer_SetParams(TCPStreamerRef s, const plist::Value& dictionary) {
    if (!s) return 1;
    const Bytes data = typedstream::archive(dictionary);
    if (data.empty()) {
        DebugPrintfWithTime("%s(%d):sendData = nil", "TCPStreamer_SetParams", __LINE__);
        return 1;
    }
    Bytes reply;
    const SInt16 status = request(kReqSetParams, data.data(), data.size(), &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_SetParams", __LINE__, status);
        return 1;
    }
    // Only the first two of the 8 bytes are read, as the result. 1 is also the answer to every
    // failure on this side.
    if (reply.size() != 8) return 1;
    SInt16 result = 0;
    std::memcpy(&result, reply.data(), 2);
    return result;
}

// An empty result can mean no handle, a key that could not be archived or a failed exchange; the
// log tells the last two apart.
std::optional<plist::Value> TCPStreamer_GetParam(TCPStreamerRef s, const std::string& key) {
    if (!s) return std::nullopt;
    const Bytes data = typedstream::archive(plist::Value(key));
    if (data.empty()) {
        DebugPrintfWithTime("TCPStreamer_GetParam: the key %s was not archived", key.c_str());
        return std::nullopt;
    }
    Bytes reply;
    const SInt16 status = request(kReqGetParam, data.data(), data.size(), &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_GetParam", __LINE__, status);
        return std::nullopt;
    }
    return typedstream::unarchive(reply);
}

// The mark comes back as 32 bits, and 0 also stands for failure. TCPStreamer_TruncMark later hands
// such a number to the daemon.
long TCPStreamer_AddMark(TCPStreamerRef s) {
    if (!s) return 0;
    Bytes reply;
    const SInt16 status = request(kReqAddMark, nullptr, 0, &reply);
    if (status != msgport::kSendOK) {
        logFailure("TCPStreamer_AddMark", __LINE__, status);
        return 0;
    }
    if (reply.size() < 4) return 0;
    SInt32 mark = 0;
    std::memcpy(&mark, reply.data(), 4);
    return mark;
}

void TCPStreamer_TruncMark(TCPStreamerRef s, long mark) {
    if (!s) return;
    const SInt32 m = SInt32(mark);
    if (const SInt16 st = notify(kReqTruncMark, &m, sizeof m); st != msgport::kSendOK)
        logFailure("TCPStreamer_TruncMark", __LINE__, st);
}

void TCPStreamer_SetNormalAbortReadyTime(TCPStreamerRef s, double absoluteTime) {
    if (!s) return;
    // Kept in the handle even if the message to the daemon fails.
    s->normalAbortReadyTime = absoluteTime;
    if (const SInt16 st = notify(kReqAbortTime, &absoluteTime, sizeof absoluteTime); st != msgport::kSendOK)
        logFailure("TCPStreamer_SetNormalAbortReadyTime", __LINE__, st);
}

bool TCPStreamer_CheckMarkReply(TCPStreamerRef s, std::span<const char> h) {
    // 80 bytes cover every fixed position read below, the last being 69.
    if (h.size() < 80) return false;
    const std::string_view head(h.data(), 10);
    if (head == "MQ7N 01 08") {
        long mark = 0;
        // Reads a decimal number from columns 62 to 69 and passes over anything that is not a
        // digit, so "00000042" and "      42" both give 42.
        for (std::size_t i = 62; i < 70; ++i)
            if (h[i] >= '0' && h[i] <= '9') mark = mark * 10 + (h[i] - '0');
        TCPStreamer_TruncMark(s, mark);
        return true;
    }
    if (head == "MQ7N 01 03") {
        // A 16-bit number, high byte first. The low byte is signed, but 27 can still only come
        // from the bytes 0 and 27.
        const int key = static_cast<unsigned char>(h[11]) * 256 + static_cast<signed char>(h[12]);
        if (key == 27) {
            // Seconds since 2001, as absolute times are counted.
            const double now = double(time::clock().wallMicros()) / 1e6 - 978'307'200.0;
            TCPStreamer_SetNormalAbortReadyTime(s, now);
        }
        // False even after the abort time was set, so the caller does not take this message as
        // dealt with, unlike the mark reply above.
        return false;
    }
    // These two heads are answered with true but cause no request.
    return head == "MQ7N 01 11" || head == "MQ7N 16 01";
}

} // namespace q7n::line
