// The review link's throughput: 200 pictures of 1 MB handed to the streamer daemon, which writes
// them to a sink on the loopback interface, against a plain blocking send of the same bytes on
// one socket in the same run. The ratio of the two rates is the figure (aim: at least half).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "line/streamer_client.h"
#include "line/tests/loopback_listener.h"

namespace {

using namespace q7n::line;

constexpr std::size_t kPicture = 1 << 20;
constexpr int kPictures = 200;

// A loopback sink that reads and counts; its port.
class Sink {
public:
    Sink() {
        listener_ = q7n::test::listenOnLoopback(port_);
        thread_ = std::thread([this] {
            std::vector<char> buf(1 << 16);
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                ssize_t n;
                while ((n = ::recv(fd, buf.data(), buf.size(), 0)) > 0) received += std::size_t(n);
                ::close(fd);
            }
        });
    }
    ~Sink() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    std::atomic<std::size_t> received{0};

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void waitFor(const Sink& sink, std::size_t bytes) {
    while (sink.received.load() < bytes) std::this_thread::yield();
}

void BM_ThroughTheDaemon(benchmark::State& state) {
    Sink sink;
    TCPStreamerRef s = TCPStreamer_Open(0x7f000001, sink.port());
    if (!s) {
        state.SkipWithError("no streamer daemon");
        return;
    }
    while (!TCPStreamer_CheckConnection(s)) std::this_thread::yield();
    const std::vector<char> picture(kPicture, 'j');
    std::size_t total = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i)
            for (long at = 0; at < long(kPicture);) {
                const long n = TCPStreamer_Send(s, picture.data() + at, long(kPicture) - at);
                if (n > 0) at += n;
            }
        total += kPicture * kPictures;
        waitFor(sink, total);
    }
    state.SetBytesProcessed(std::int64_t(total));
    TCPStreamer_Close(s);
}

void BM_PlainBlockingSend(benchmark::State& state) {
    Sink sink;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sink.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const std::vector<char> picture(kPicture, 'j');
    std::size_t total = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i)
            for (std::size_t at = 0; at < kPicture;) {
                const ssize_t n = ::send(fd, picture.data() + at, kPicture - at, MSG_NOSIGNAL);
                if (n > 0) at += std::size_t(n);
            }
        total += kPicture * kPictures;
        waitFor(sink, total);
    }
    state.SetBytesProcessed(std::int64_t(total));
    ::close(fd);
}

BENCHMARK(BM_ThroughTheDaemon)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainBlockingSend)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
