// Threading: everything here runs on the main thread except onSignal, which may run on any
// thread at any moment and therefore only stores the signal in an atomic flag and writes one byte
// to the pipe (both async-signal-safe). The pipe's bytes only wake a reader; the flags say which
// signals came.
#include "app/event_transport.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/app_delegate.h"
#include "app/apple_events.h"
#include "app/event_datagram.h"
#include "app/system_process.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/local_socket.h"
#include "platform/system/run_loop.h"

namespace q7n::app {
namespace {

// How often the run loop looks for arrived events.
constexpr double kPumpIntervalSeconds = 0.05;
// Datagrams read in one pass at most, so that a flood cannot hold the main thread.
constexpr int kDatagramsPerPass = 256;

// How long the end after SIGTERM or SIGINT may take. A main thread held in a wait that does not
// return would never read the signal; whoever sent it waits about half a minute (scripts/demo 30
// s, a service manager as long) before it kills, and a kill saves nothing. Past this the process
// says so and ends.
constexpr unsigned kQuitPatienceSeconds = 20;

std::atomic<int> gSignalPipeWrite{-1};
std::atomic<bool> gTermPending{false};
std::atomic<bool> gIntPending{false};
std::atomic<bool> gQuitTimed{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onQuitOverdue(int) {
    static const char text[] =
        "events: the quit did not end within 20 s of the signal; the process ends now\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(128 + SIGTERM);
}

extern "C" void onSignal(int signo) {
    const int savedErrno = errno;
    (signo == SIGINT ? gIntPending : gTermPending).store(true);
    if (!gQuitTimed.exchange(true)) ::alarm(kQuitPatienceSeconds);
    if (const int fd = gSignalPipeWrite.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

struct Transport {
    bool open = false;
    int socketFd = -1;
    int pipeRead = -1;
    int pipeWrite = -1;
    std::string socketPath;
    struct sigaction oldTerm {};
    struct sigaction oldInt {};
    struct sigaction oldAlarm {};
    runloop::TimerId timer = 0;
    bool terminated = false;
    // A quit event ran; its termination waits until the loops have ended.
    bool quitPending = false;
    std::function<void()> endAllLoops;
};

Transport& transport() {
    static Transport t;
    return t;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool openSocket(Transport& t) {
    t.socketPath = eventSocketPath().string();
    sockaddr_un address{};
    if (!localSocketAddress(t.socketPath, address)) {
        DebugPrintfWithTime("events: socket path too long: %s", t.socketPath.c_str());
        return false;
    }
    struct stat st {};
    if (::lstat(t.socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            DebugPrintfWithTime("events: %s is not a socket; left alone", t.socketPath.c_str());
            return false;
        }
        if (localSocketHeld(address, SOCK_DGRAM)) {
            DebugPrintfWithTime("events: %s is held by another process", t.socketPath.c_str());
            return false;
        }
        ::unlink(t.socketPath.c_str());
    }
    t.socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (t.socketFd < 0) return false;
    // Only this user may send: the socket is made without access for others. The mask is the
    // process's for the moment of the bind; no later change of permissions leaves a gap.
    const mode_t oldMask = ::umask(0177);
    const int bound = ::bind(t.socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(oldMask);
    if (bound != 0) {
        DebugPrintfWithTime("events: cannot bind %s: %s", t.socketPath.c_str(), std::strerror(errno));
        closeFd(t.socketFd);
        return false;
    }
    return true;
}

bool installSignals(Transport& t) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    t.pipeRead = fds[0];
    t.pipeWrite = fds[1];
    gTermPending = false;
    gIntPending = false;
    gSignalPipeWrite = t.pipeWrite;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &t.oldTerm);
    ::sigaction(SIGINT, &action, &t.oldInt);
    struct sigaction overdue {};
    overdue.sa_handler = onQuitOverdue;
    sigemptyset(&overdue.sa_mask);
    ::sigaction(SIGALRM, &overdue, &t.oldAlarm);
    gQuitTimed = false;
    return true;
}

// True when the datagram was taken and its event handled.
bool handleDatagram(std::span<const std::uint8_t> bytes, std::size_t fullLength) {
    if (fullLength > bytes.size()) {
        DebugPrintfWithTime("events: datagram refused: too long: %zu bytes", fullLength);
        return false;
    }
    DecodedDatagram decoded = decodeEventDatagram(bytes);
    if (!decoded.event) {
        DebugPrintfWithTime("events: datagram refused: %s", decoded.refusal.c_str());
        return false;
    }
    AEProcessAppleEvent(*decoded.event);
    return true;
}

int readDatagrams(Transport& t) {
    int handled = 0;
    std::uint8_t buffer[kMaxEventDatagram + 1];
    for (int i = 0; i < kDatagramsPerPass && t.socketFd >= 0; ++i) {
        const ssize_t n = ::recv(t.socketFd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const std::size_t kept = std::min(std::size_t(n), sizeof buffer);
        if (handleDatagram(std::span<const std::uint8_t>(buffer, kept), std::size_t(n))) ++handled;
    }
    return handled;
}

// The handlers stay installed while the end runs, so that a second signal cannot cut the saving
// of the settings short: it is noted and ignored.
void terminateAfterQuit(Transport& t) {
    t.terminated = true;
    terminateApplicationNow();
    closeEventTransport();
}

int readSignals(Transport& t) {
    if (t.pipeRead >= 0) {
        char drain[64];
        while (::read(t.pipeRead, drain, sizeof drain) > 0) {
        }
    }
    const bool term = gTermPending.exchange(false);
    const bool intr = gIntPending.exchange(false);
    if (!term && !intr) return 0;
    // A second signal while the first quit is under way is noted and changes nothing.
    if (t.terminated || t.quitPending) return 0;
    DebugPrintfWithTime("events: %s: quit", term ? "SIGTERM" : "SIGINT");
    AppleEvent quit;
    quit.eventClass = kCoreEventClass;
    quit.eventID = kAEQuitApplication;
    AEProcessAppleEvent(quit);
    if (t.endAllLoops) {
        t.quitPending = true;
        t.endAllLoops();
    } else {
        terminateAfterQuit(t);
    }
    return 1;
}

} // namespace

std::filesystem::path eventSocketPath() {
    return folders::path(folders::Folder::Runtime) / "Q7NX_OLT.events";
}

bool openEventTransport() {
    Transport& t = transport();
    if (t.open) return true;
    if (!openSocket(t)) return false;
    if (!installSignals(t)) {
        ::unlink(t.socketPath.c_str());
        closeFd(t.socketFd);
        return false;
    }
    t.terminated = false;
    t.quitPending = false;
    t.timer = runloop::RunLoop::main().addTimer(kPumpIntervalSeconds, kPumpIntervalSeconds, true,
                                                [] { pumpEventTransport(); });
    t.open = true;
    return true;
}

void closeEventTransport() {
    Transport& t = transport();
    if (!t.open) return;
    t.open = false;
    runloop::RunLoop::main().invalidate(t.timer);
    t.timer = 0;
    ::sigaction(SIGTERM, &t.oldTerm, nullptr);
    ::sigaction(SIGINT, &t.oldInt, nullptr);
    // The quit came to its end in time.
    if (gQuitTimed.exchange(false)) ::alarm(0);
    ::sigaction(SIGALRM, &t.oldAlarm, nullptr);
    gSignalPipeWrite = -1;
    closeFd(t.pipeWrite);
    closeFd(t.pipeRead);
    closeFd(t.socketFd);
    ::unlink(t.socketPath.c_str());
}

bool eventTransportOpen() {
    return transport().open;
}

int pumpEventTransport() {
    Transport& t = transport();
    reapSystemCommands();
    if (!t.open) return 0;
    const int handled = readDatagrams(t);
    return handled + readSignals(t);
}

void postOpenDocuments(std::vector<std::string> paths,
                       std::function<void(const std::vector<std::string>&)> afterwards) {
    if (paths.empty()) return;
    runloop::RunLoop::main().addTimer(0, 0, false,
                                      [paths = std::move(paths), afterwards = std::move(afterwards)] {
                                          AppleEvent open;
                                          open.eventClass = kCoreEventClass;
                                          open.eventID = kAEOpenDocuments;
                                          open.documents = paths;
                                          AEProcessAppleEvent(open);
                                          if (afterwards) afterwards(paths);
                                      });
}

void postLaunchArguments(int argc, char** argv,
                         std::function<void(const std::vector<std::string>&)> afterwards) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) paths.emplace_back(argv[i]);
    postOpenDocuments(std::move(paths), std::move(afterwards));
}

bool terminatedByQuitEvent() {
    return transport().terminated;
}

int signalWakeFd() {
    const Transport& t = transport();
    return t.open ? t.pipeRead : -1;
}

int pumpSignals() {
    Transport& t = transport();
    return t.open ? readSignals(t) : 0;
}

void setEndAllLoops(std::function<void()> endAllLoops) {
    transport().endAllLoops = std::move(endAllLoops);
}

bool quitWaitsForTopLevel() {
    return transport().quitPending;
}

bool finishQuitEvent() {
    Transport& t = transport();
    if (!t.quitPending) return false;
    t.quitPending = false;
    terminateAfterQuit(t);
    return true;
}

QuitSignalWatch::QuitSignalWatch() {
    if (const int fd = signalWakeFd(); fd >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] { pumpSignals(); });
    }
    setEndAllLoops([] { QCoreApplication::exit(0); });
}

// The notifier stops before the pipe it watches closes with the transport.
QuitSignalWatch::~QuitSignalWatch() {
    if (notifier_) notifier_->setEnabled(false);
    setEndAllLoops(nullptr);
}

} // namespace q7n::app
