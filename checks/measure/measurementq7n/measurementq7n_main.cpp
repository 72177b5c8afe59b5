// The angle-measurement program: a program of its own that the system starts from its resource
// folder as "measurementq7n.app". It listens on its message port (checks/measure/angle_protocol.h)
// and takes one 'data' message per connection; every request gets an empty reply at once, and what
// the request asks for goes afterwards as a message of its own to the system's port, as the system
// expects its answers. It has no window. It ends with the process that started it, so that no
// program outlives its system (asked to end, it closes its port first), and it leaves a port that
// another live program holds alone.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "checks/measure/angle_protocol.h"
#include "checks/measure/measurementq7n/measurement_program.h"
#include "platform/base/command_line.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"

namespace {

using namespace q7n;

constexpr int kRequestPatienceMs = 5000;

constexpr const char* kUsage =
    "usage: measurementq7n [--help]\n"
    "\n"
    "The angle-measurement program. The system starts it from its resource folder and talks to it\n"
    "over its message port; it takes no arguments, has no window and ends with the process that\n"
    "started it.\n";

// Set by SIGTERM (also sent when the system ends): the loop ends and the port goes with it.
volatile std::sig_atomic_t gStop = 0;

void stop(int) {
    gStop = 1;
}
constexpr std::size_t kMaxRequestBytes = std::size_t(64) << 20;

} // namespace

int main(int argc, char** argv) {
    if (const auto status = cli::endWithoutArguments(argc, argv, "measurementq7n", kUsage)) return *status;
    const pid_t parent = ::getppid();
    // Without SA_RESTART, so that a wait for the next request ends on it.
    struct sigaction onTerm {};
    onTerm.sa_handler = stop;
    ::sigemptyset(&onTerm.sa_mask);
    ::sigaction(SIGTERM, &onTerm, nullptr);
    // Ends with the process that started it, also when that one ended before it could be told.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return 0;
    std::signal(SIGPIPE, SIG_IGN);
    const std::filesystem::path portFile = msgport::portPath(angle::kProgramPortName);
    const std::string path = portFile.string();
    std::error_code ec;
    std::filesystem::create_directories(portFile.parent_path(), ec);
    LocalPortRefusal refusal{};
    const int listener = openLocalPort(path, 64, 0, refusal);
    if (listener < 0) {
        if (refusal == LocalPortRefusal::PathTooLong)
            std::fprintf(stderr, "measurementq7n: port path too long: %s\n", path.c_str());
        else if (refusal == LocalPortRefusal::InUse)
            std::fprintf(stderr, "measurementq7n: %s is in use\n", path.c_str());
        else
            std::fprintf(stderr, "measurementq7n: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    anglemeasure::MeasurementProgram program;
    bool quit = false;
    while (!quit && !gStop) {
        // Looks at the stop flag at least every 200 ms, also when the signal came just before
        // the wait began.
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 200) <= 0) continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        std::vector<std::uint8_t> packet;
        const bool received = localSocketReceivePacket(fd, kRequestPatienceMs, kMaxRequestBytes, packet);
        // A sender that waits for the reply gets it before the work starts.
        [[maybe_unused]] const ssize_t sent = ::send(fd, nullptr, 0, MSG_NOSIGNAL);
        ::close(fd);
        std::uint32_t id = 0;
        if (!received || packet.size() < sizeof id) continue;
        std::memcpy(&id, packet.data(), sizeof id);
        if (id != angle::kMessageIdData) continue;
        const anglemeasure::Answer answer =
            program.take(std::span<const std::uint8_t>(packet).subspan(sizeof id));
        if (!answer.toSystem.empty()) {
            if (SendMessage(angle::kSystemPortName, angle::kMessageIdData, answer.toSystem.data(),
                            answer.toSystem.size()) == msgport::kSendOK) {
                if (answer.carriesResults) program.resultsDelivered();
            } else {
                std::fprintf(stderr, "measurementq7n: the system's port took no answer\n");
            }
        }
        quit = answer.quit;
    }
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}
