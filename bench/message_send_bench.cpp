// A 64-byte request through HS_SendMessageWait against the same exchange on a bare
// SOCK_SEQPACKET socket, both with one peer process that answers every request with its bytes:
// each round trip connects, sends one packet and takes one packet back. The ratio (ours / bare)
// is the cost of the send call's framework over the socket itself.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/system/folders.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"

namespace {

using namespace q7n;

constexpr const char* kPort = "com.velkora.q7n.bench.echo";
constexpr UInt32 kData = 0x64617461;
std::string gPath;

// The peer: every connection's packet goes back as it came.
[[noreturn]] void echo(int listener) {
    std::vector<std::uint8_t> packet(4096);
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) continue;
        const ssize_t n = ::recv(c, packet.data(), packet.size(), 0);
        if (n > 0) ::send(c, packet.data(), std::size_t(n), MSG_NOSIGNAL);
        ::close(c);
    }
}

void BM_HS_SendMessageWait(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(64, 0x5A);
    std::vector<std::uint8_t> reply;
    for (auto _ : state) {
        if (HS_SendMessageWait(kPort, kData, bytes.data(), bytes.size(), &reply) != 0 || reply.size() != 68)
            state.SkipWithError("no answer");
        benchmark::DoNotOptimize(reply.data());
    }
}

void BM_BareSeqpacket(benchmark::State& state) {
    sockaddr_un address{};
    localSocketAddress(gPath, address);
    std::vector<std::uint8_t> packet(68, 0x5A), answer(4096);
    for (auto _ : state) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != ssize_t(packet.size()) ||
            ::recv(fd, answer.data(), answer.size(), 0) != ssize_t(packet.size()))
            state.SkipWithError("no answer");
        ::close(fd);
    }
}

BENCHMARK(BM_HS_SendMessageWait)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSeqpacket)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/q7n-send-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    ::setenv("Q7N_ROOT", folder, 1);
    folders::reset();
    gPath = msgport::portPath(kPort).string();
    std::filesystem::create_directories(std::filesystem::path(gPath).parent_path());
    LocalPortRefusal refusal{};
    const int listener = openLocalPort(gPath, 64, 0, refusal);
    if (listener < 0) return 1;
    const pid_t peer = ::fork();
    if (peer == 0) echo(listener);
    ::close(listener);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("HS_SendMessageWait / bare SOCK_SEQPACKET round trip: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_HS_SendMessageWait", "BM_BareSeqpacket"));

    ::kill(peer, SIGKILL);
    ::waitpid(peer, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
