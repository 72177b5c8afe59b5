// Threading: main thread only. The port is polled by a run-loop timer; every connection carries
// one request. A connection whose request has not arrived yet is kept for later passes and given
// up after kRequestPatienceMicros.
#include "review/message_port.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "review/review_windows.h"
#include "review/side_camera.h"

Q7N_HOOK_BAG(q7n::review::MessageHubHooks)

namespace q7n::review {

// Holds the number from the latest "bufN" message; a "bufN" message too short to carry one leaves
// it as it was.
SInt32 gOLWQ7N_Bufferd_Count = 0;

namespace {

constexpr double kPumpIntervalSeconds = 0.05;
// Limits how many new connections one pass accepts, so a flood of them cannot hold up the run
// loop; the others wait for the next pass.
constexpr int kConnectionsPerPass = 64;
constexpr std::int64_t kRequestPatienceMicros = 5'000'000;
// Preference +1530: barcode reading on (bit 0) over the LAN (bit 1).
constexpr SInt32 kBarcodeOverLan = 0x3;

// An accepted connection and the monotonic time of its acceptance, from which its patience runs.
struct Pending {
    int fd;
    std::int64_t since;
};

// An fd of -1 means closed; path and timer have meaning only while the port is open.
struct Port {
    int fd = -1;
    std::string path;
    runloop::TimerId timer = 0;
    std::vector<Pending> pending;
};

Port& port() {
    static Port p;
    return p;
}

// Two rings of whole messages, header included. An empty slot means nothing to read, which works
// because dispatchData refuses messages shorter than the header. ngCell also has a count and
// refuses new messages when full; flash has none and overwrites.
struct Rings {
    std::array<std::vector<std::uint8_t>, kNgCellSlots> ngCell;
    std::size_t ngRead = 0, ngWrite = 0, ngCount = 0;
    std::array<std::vector<std::uint8_t>, kFlashSlots> flash;
    std::size_t flashRead = 0, flashWrite = 0;
};

Rings& rings() {
    static Rings r;
    return r;
}

// Copies the bytes because the position need not be aligned. The caller must make sure that four
// bytes are there.
UInt32 word(std::span<const std::uint8_t> data, std::size_t at) {
    UInt32 v = 0;
    std::memcpy(&v, data.data() + at, sizeof v);
    return v;
}

// Reads the one request of a connection and answers it; false while it has not arrived yet.
bool serve(int fd) {
    // With MSG_PEEK and MSG_TRUNC the call reports the full length of the waiting packet without
    // taking it out, so the size can be judged before memory is set aside.
    const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (size <= 0) return true; // closed or failed: nothing to answer
    if (std::size_t(size) > kMaxMessageBytes || std::size_t(size) < sizeof(UInt32)) {
        DebugPrintfWithTime("message port: request of %zd bytes refused", size);
        std::uint8_t drop = 0;
        // Takes the refused packet off the socket without reading it in full.
        [[maybe_unused]] const ssize_t n = ::recv(fd, &drop, 1, MSG_DONTWAIT);
        return true;
    }
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
    if (::recv(fd, packet.data(), packet.size(), MSG_DONTWAIT) != size) return true;
    // The first word is the message id; what follows is passed on as the data.
    const UInt32 id = word(packet, 0);
    const std::vector<std::uint8_t> reply =
        MessageAction(id, std::span<const std::uint8_t>(packet).subspan(sizeof(UInt32)));
    // MSG_NOSIGNAL keeps a client that has already gone from ending the process with SIGPIPE, and
    // MSG_DONTWAIT keeps a slow one from blocking the main thread. A failed reply is ignored.
    [[maybe_unused]] const ssize_t sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return true;
}

void dispatchData(std::span<const std::uint8_t> data) {
    if (data.size() < kMessageDataHeader) return;
    auto& up = messageHubHooks();
    const UInt32 command = word(data, 0);
    const std::span<const std::uint8_t> payload = data.subspan(kMessageDataHeader);
    Rings& r = rings();
    switch (command) {
    case fourCC("RDIM"):
    case fourCC("tpck"):
    case fourCC("tpop"):
        // The handler gets the message with its header, since it needs the command word to tell
        // the three apart.
        up.packingAction(data);
        return;
    case fourCC("bufN"):
        if (payload.size() >= sizeof(SInt32)) gOLWQ7N_Bufferd_Count = SInt32(word(payload, 0));
        return;
    case fourCC("char"): {
        if (payload.empty()) return;
        // Both bits must be set: a preference of 1 or 2 drops the character, 3 lets it through.
        if ((prefs::read<SInt32>(kPrefBarcodePort) & kBarcodeOverLan) != kBarcodeOverLan) return;
        EventRecord event{};
        event.what = keyDown;
        // One message gives one key press, from its first payload byte; further bytes are ignored.
        event.message = payload[0];
        event.when = time::ticks();
        event.where = input::inputState().mouse();
        up.handleKeyDown(event);
        return;
    }
    case fourCC("fls1"):
        // A slot still holding an unprocessed message is overwritten.
        r.flash[r.flashWrite].assign(data.begin(), data.end());
        r.flashWrite = (r.flashWrite + 1) % kFlashSlots;
        return;
    case fourCC("iQ7B"):
        up.barcodeText(data);
        return;
    case fourCC("iQ7D"):
        up.sendBarcodeInfo();
        return;
    case fourCC("ngim"):
        // When all slots are taken the new message is dropped and reported, so images already
        // waiting are kept.
        if (r.ngCount >= kNgCellSlots) {
            up.messageLine(kNgImageBufferFull);
            return;
        }
        r.ngCell[r.ngWrite].assign(data.begin(), data.end());
        r.ngWrite = (r.ngWrite + 1) % kNgCellSlots;
        ++r.ngCount;
        return;
    case fourCC("open"):
        if (!gOpenedOverLayWinQ7N) up.markOverlayOpen();
        return;
    case fourCC("show"):
        if (gMainWin != nullptr) SelectWindow(gMainWin);
        return;
    default: {
        // Both handlers work on one copy, and the test for 0 reads that copy after angleAction has
        // had it.
        std::vector<std::uint8_t> message(data.begin(), data.end());
        up.angleAction(message);
        if (message.size() >= sizeof(UInt32) && word(message, 0) == 0) HS_MessageAction(message.data());
        return;
    }
    }
}

} // namespace

void initMessagePort(const char* name) {
    Port& p = port();
    // A second call while the port is open changes nothing. After a failed opening fd is still -1,
    // so a later call can try again.
    if (p.fd >= 0 || name == nullptr || *name == 0) return;
    const std::string path = msgport::portPath(name).string();
    LocalPortRefusal refusal{};
    const int fd = openLocalPort(path, 16, SOCK_NONBLOCK, refusal);
    if (fd < 0) {
        if (refusal == LocalPortRefusal::PathTooLong)
            DebugPrintfWithTime("message port: path too long: %s", path.c_str());
        else if (refusal == LocalPortRefusal::InUse)
            DebugPrintfWithTime("message port: %s is in use; the port stays closed", path.c_str());
        else
            DebugPrintfWithTime("message port: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    p.fd = fd;
    p.path = path;
    p.timer = runloop::RunLoop::main().addTimer(kPumpIntervalSeconds, kPumpIntervalSeconds, true,
                                                [] { pumpMessagePort(); });
}

void closeMessagePort() {
    Port& p = port();
    if (p.fd < 0) return;
    // The timer goes first so that no further pass is started for a port that is being taken down.
    runloop::RunLoop::main().invalidate(p.timer);
    p.timer = 0;
    for (const Pending& c : p.pending) ::close(c.fd);
    p.pending.clear();
    ::close(p.fd);
    // A pass that is still running looks at this value after each handler and then closes the
    // connections it holds itself.
    p.fd = -1;
    ::unlink(p.path.c_str());
}

bool messagePortOpen() {
    return port().fd >= 0;
}

// Returns how many connections were finished in this pass, including those that were closed or
// refused.
int pumpMessagePort() {
    Port& p = port();
    if (p.fd < 0) return 0;
    for (int i = 0; i < kConnectionsPerPass; ++i) {
        const int c = ::accept4(p.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) break;
        p.pending.push_back(Pending{c, time::clock().monotonicMicros()});
    }
    int handled = 0;
    const std::int64_t now = time::clock().monotonicMicros();
    // Served from a list of this pass's own: a handler may close the port, which closes what the
    // port still holds.
    std::vector<Pending> waiting = std::move(p.pending);
    // A moved-from vector has no guaranteed content, so it is emptied before connections are put
    // back.
    p.pending.clear();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const Pending c = waiting[i];
        // Once a handler has closed the port, the remaining connections are closed unserved.
        const bool done = port().fd >= 0 && serve(c.fd);
        if (done) ++handled;
        // A connection accepted at time 0 is still kept at 5,000,000 microseconds and given up at
        // the first pass after that.
        if (done || port().fd < 0 || now - c.since > kRequestPatienceMicros)
            ::close(c.fd);
        else
            port().pending.push_back(c);
    }
    return handled;
}

std::vector<std::uint8_t> MessageAction(UInt32 messageId, std::span<const std::uint8_t> data) {
    if (messageId == kMessageIdString) {
        // The text up to its terminating zero, unchanged.
        const auto end = std::find(data.begin(), data.end(), std::uint8_t(0));
        // Without a terminating zero the whole data is written. The length is passed explicitly,
        // so no terminator is needed.
        std::fwrite(data.data(), 1, std::size_t(end - data.begin()), stdout);
        std::fflush(stdout);
    } else if (messageId == kMessageIdData) {
        dispatchData(data);
    }
    return {};
}

long arrival_OLWQ7N_Flash() {
    Rings& r = rings();
    auto& up = messageHubHooks();
    long forwarded = 0;
    // Goes on until an empty slot, so images that arrive while a handler runs are forwarded in the
    // same call.
    while (!r.ngCell[r.ngRead].empty()) {
        // Taken out of the ring before its handler runs, so that a message arriving meanwhile
        // finds its slot.
        const std::vector<std::uint8_t> message = std::move(r.ngCell[r.ngRead]);
        r.ngCell[r.ngRead].clear();
        r.ngRead = (r.ngRead + 1) % kNgCellSlots;
        // Lowered before the handler runs, to match the freed slot; "ngim" messages are refused by
        // this count.
        --r.ngCount;
        up.SendNGCellImage(message);
        ++forwarded;
    }
    // A flash message is passed on only in a call that found no cell image, and then just one.
    if (forwarded > 0) return forwarded;
    if (r.flash[r.flashRead].empty()) return 0;
    const std::vector<std::uint8_t> message = std::move(r.flash[r.flashRead]);
    r.flash[r.flashRead].clear();
    r.flashRead = (r.flashRead + 1) % kFlashSlots;
    up.RecvMessagePort_PCBDatas(message);
    return 1;
}

// Drops all waiting messages and sets the positions and the count back to 0 together, so they
// still agree.
void resetMessageRings() {
    rings() = Rings{};
}

} // namespace q7n::review
