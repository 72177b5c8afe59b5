#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"

namespace {

using q7n::runloop::RunLoop;

TEST(RunLoop, TimersFireOnTheClock) {
    q7n::test::FakeClock clock;
    RunLoop& loop = RunLoop::main();
    std::vector<int> fired;
    auto repeating = loop.addTimer(0.1, 0, true, [&] { fired.push_back(1); });
    auto once = loop.addTimer(0, 0.25, false, [&] { fired.push_back(2); });
    EXPECT_EQ(loop.fireDueTimers(), 1); // the repeating one fires at once
    EXPECT_EQ(loop.fireDueTimers(), 0);
    EXPECT_EQ(*loop.microsUntilNextTimer(), 100'000);
    clock.advanceMicros(100'000);
    EXPECT_EQ(loop.fireDueTimers(), 1);
    clock.advanceMicros(200'000); // two rounds late: fires once, missed rounds are not made up
    EXPECT_EQ(loop.fireDueTimers(), 2);
    EXPECT_FALSE(loop.isValid(once)); // a one-shot timer goes after firing
    EXPECT_EQ(*loop.microsUntilNextTimer(), 100'000);
    EXPECT_EQ(fired, (std::vector<int>{1, 1, 1, 2}));
    loop.invalidate(repeating);
    loop.invalidate(repeating); // twice is harmless
    EXPECT_FALSE(loop.microsUntilNextTimer().has_value());
}

TEST(RunLoop, ATimerMayRemoveTimersWhileFiring) {
    q7n::test::FakeClock clock;
    RunLoop& loop = RunLoop::main();
    int second = 0;
    q7n::runloop::TimerId b = 0;
    q7n::runloop::TimerId a = loop.addTimer(1, 0, true, [&] {
        loop.invalidate(a);
        loop.invalidate(b);
    });
    b = loop.addTimer(1, 0, true, [&] { ++second; });
    loop.fireDueTimers();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, PostedWorkRunsOnTheMainThreadInOrderAtTheNextRound) {
    RunLoop& loop = RunLoop::main();
    loop.runPosted(); // nothing left over from other tests
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                ran.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()); // nothing runs before the main thread's round
    loop.post([&] { loop.post([&] { ran.push_back(-1); }); });
    EXPECT_EQ(loop.fireDueTimers(), 0); // no timer fired; the posted work ran
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[std::size_t(i)], i);
    EXPECT_TRUE(allOnMain);
    // Work posted by posted work waits for the next round.
    EXPECT_EQ(loop.runPosted(), 1);
    EXPECT_EQ(ran.back(), -1);
}

// A connected pair of stream sockets, closed however the test ends.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

TEST(RunLoopFdSources, ReadyDescriptorsAreCalledInEveryRoundUntilRemoved) {
    RunLoop& loop = RunLoop::main();
    SocketPair pair;
    std::vector<unsigned> seen;
    const auto id = loop.addFdSource(pair.fd[0], q7n::runloop::kFdReadable, [&](unsigned ready) {
        seen.push_back(ready);
        char c = 0;
        if (ready & q7n::runloop::kFdReadable) (void)::read(pair.fd[0], &c, 1);
    });
    EXPECT_EQ(loop.pollFdSources(), 0); // nothing to read yet
    ASSERT_EQ(::write(pair.fd[1], "x", 1), 1);
    loop.fireDueTimers(); // a firing round polls the sources
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], q7n::runloop::kFdReadable);
    EXPECT_EQ(loop.pollFdSources(), 0); // the byte was taken

    // Asking for writability as well; a hang-up is told as an error whatever was asked for.
    loop.setFdEvents(id, q7n::runloop::kFdReadable | q7n::runloop::kFdWritable);
    EXPECT_EQ(loop.pollFdSources(), 1);
    EXPECT_EQ(seen.back(), q7n::runloop::kFdWritable);
    loop.setFdEvents(id, 0);
    ::close(pair.fd[1]);
    pair.fd[1] = -1;
    EXPECT_EQ(loop.pollFdSources(), 1);
    EXPECT_TRUE(seen.back() & q7n::runloop::kFdError);

    loop.removeFdSource(id);
    loop.removeFdSource(id); // twice is harmless
    EXPECT_EQ(loop.pollFdSources(), 0);
    EXPECT_EQ(loop.fdSourceCount(), 0u);
}

TEST(RunLoopFdSources, ACallbackThatWaitsIsNotReenteredAndMayRemoveOthers) {
    RunLoop& loop = RunLoop::main();
    SocketPair a, b;
    int outer = 0, inner = 0;
    q7n::runloop::FdSourceId second = 0;
    const auto first = loop.addFdSource(a.fd[0], q7n::runloop::kFdReadable, [&](unsigned) {
        ++outer;
        // A wait inside the callback runs rounds of its own: this source stays ready (its byte is
        // not read yet) but is not called again; the other source is, and may go.
        loop.fireDueTimers();
        loop.fireDueTimers();
        loop.removeFdSource(second);
        char c = 0;
        (void)::read(a.fd[0], &c, 1);
    });
    second = loop.addFdSource(b.fd[0], q7n::runloop::kFdReadable, [&](unsigned) {
        ++inner;
        char c = 0;
        (void)::read(b.fd[0], &c, 1);
    });
    ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
    ASSERT_EQ(::write(b.fd[1], "yy", 2), 2);
    loop.pollFdSources();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 2); // once per nested round, then removed before its own turn came
    EXPECT_EQ(loop.fdSourceCount(), 1u);
    loop.removeFdSource(first);
}

// A companion port's owner that holds its answer back until the socket source of the waiting
// sender has echoed a byte: the answer comes only when the source runs inside the sender's wait.
TEST(RunLoopFdSources, ASocketCallbackRunsInsideAMessagePortWait) {
    q7n::test::TempRoot root;
    RunLoop& loop = RunLoop::main();
    const std::string path = q7n::msgport::portPath("q7n.test.fdwait").string();
    sockaddr_un address{};
    ASSERT_TRUE(q7n::localSocketAddress(path, address));
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 2), 0);
    SocketPair pair;
    std::thread owner([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        std::uint8_t request[64];
        (void)::recv(c, request, sizeof request, 0);
        char ping = 'p', echo = 0;
        (void)::write(pair.fd[1], &ping, 1);
        if (::read(pair.fd[1], &echo, 1) == 1 && echo == 'e') (void)::send(c, "ok", 2, MSG_NOSIGNAL);
        ::close(c);
    });
    const auto id = loop.addFdSource(pair.fd[0], q7n::runloop::kFdReadable, [&](unsigned) {
        char c = 0;
        if (::read(pair.fd[0], &c, 1) == 1) (void)::write(pair.fd[0], "e", 1);
    });
    std::vector<std::uint8_t> reply;
    const SInt16 status = SendMessageWait("q7n.test.fdwait", 0x74657374, "hi", 2, &reply);
    ::shutdown(pair.fd[0], SHUT_RDWR); // frees the owner if the echo never came
    owner.join();
    loop.removeFdSource(id);
    ::close(listener);
    ::unlink(path.c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok");
}

} // namespace
