#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/run_loop.h"
#include "platform/system/tests/listening_port.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n;
using q7n::test::ListeningPort;

constexpr UInt32 kDataMessageId = 0x64617461; // 'data'

class MessagePortClient : public ::testing::Test {
protected:
    test::TempRoot root_;
};

TEST_F(MessagePortClient, DeliversTheIdAndACopyOfTheBytesAndTakesTheReply) {
    ListeningPort port("com.example.echo");
    port.answerOnce({9, 8, 7});
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    std::vector<std::uint8_t> reply = {42};
    EXPECT_EQ(SendMessageWait("com.example.echo", kDataMessageId, bytes, sizeof bytes, &reply),
              msgport::kSendOK);
    port.join();
    EXPECT_EQ(reply, (std::vector<std::uint8_t>{9, 8, 7}));
    // The id first, in host order, then the bytes.
    ASSERT_EQ(port.request.size(), 4u + sizeof bytes);
    UInt32 id = 0;
    std::memcpy(&id, port.request.data(), 4);
    EXPECT_EQ(id, kDataMessageId);
    EXPECT_EQ(std::vector<std::uint8_t>(port.request.begin() + 4, port.request.end()),
              std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
}

// A picture-sized message goes as one packet, larger than a socket's default send buffer.
TEST_F(MessagePortClient, AMessageOfAMebibyteArrivesWhole) {
    ListeningPort port("com.example.big");
    port.answerOnce({1});
    std::vector<std::uint8_t> bytes(std::size_t(1) << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    EXPECT_EQ(SendMessageWait("com.example.big", kDataMessageId, bytes.data(), bytes.size(), nullptr),
              msgport::kSendOK);
    port.join();
    ASSERT_EQ(port.request.size(), 4 + bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), port.request.begin() + 4));
}

TEST_F(MessagePortClient, AnEmptyReplyIsASuccessWithoutData) {
    ListeningPort port("com.example.empty");
    port.answerOnce({});
    std::vector<std::uint8_t> reply = {1};
    EXPECT_EQ(SendMessageWait("com.example.empty", kDataMessageId, nullptr, 0, &reply), msgport::kSendOK);
    EXPECT_TRUE(reply.empty());
}

// Neither a missing port nor one whose owner died costs any time: the fake clock stands still.
TEST_F(MessagePortClient, AMissingOrDeadPortAnswersAtOnce) {
    test::FakeClock clock;
    const std::int64_t before = time::clock().monotonicMicros();
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(SendMessageWait("com.example.nobody", kDataMessageId, "x", 1, &reply), msgport::kNoSuchPort);
    {
        ListeningPort dead("com.example.dead");
        dead.closeKeepingFile();
        EXPECT_EQ(SendMessageWait("com.example.dead", kDataMessageId, "x", 1, &reply), msgport::kNoSuchPort);
    }
    EXPECT_EQ(SendMessageWait("", kDataMessageId, "x", 1, &reply), msgport::kNoSuchPort);
    EXPECT_EQ(SendMessageWait(nullptr, kDataMessageId, "x", 1, nullptr), msgport::kNoSuchPort);
    EXPECT_EQ(time::clock().monotonicMicros(), before);
}

// A port that takes the request and never answers: the receive time-out on the clock, with the
// main run loop's timers kept firing meanwhile.
TEST_F(MessagePortClient, ASilentPortTimesOutAfterFiveSecondsWhileTimersFire) {
    test::FakeClock clock;
    ListeningPort port("com.example.silent");
    int fired = 0;
    auto& loop = runloop::RunLoop::main();
    const runloop::TimerId timer = loop.addTimer(1.0, 1.0, true, [&fired] { ++fired; });
    const std::int64_t before = time::clock().monotonicMicros();
    std::vector<std::uint8_t> reply = {1};
    EXPECT_EQ(SendMessageWait("com.example.silent", kDataMessageId, "hello", 5, &reply),
              msgport::kReceiveTimeout);
    loop.invalidate(timer);
    const std::int64_t waited = time::clock().monotonicMicros() - before;
    EXPECT_GE(waited, msgport::kReplyTimeoutMicros);
    EXPECT_LT(waited, msgport::kReplyTimeoutMicros + 10 * msgport::kWaitStepMicros);
    EXPECT_TRUE(reply.empty());
    EXPECT_GE(fired, 4);
}

// SendMessage asks for no reply: it returns as soon as the packet is in the port's queue, before
// the owner has even taken the connection, and the packet is still there, whole, when it does.
TEST_F(MessagePortClient, SendMessageReturnsOnceDeliveredAndThePacketOutlivesTheSender) {
    test::FakeClock clock;
    ListeningPort port("com.example.later");
    const std::int64_t before = time::clock().monotonicMicros();
    std::vector<std::uint8_t> bytes(70'000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + 1);
    EXPECT_EQ(SendMessage("com.example.later", kDataMessageId, bytes.data(), bytes.size()), msgport::kSendOK);
    // No reply awaited (a packet this size may take a step or two to fit the queue).
    EXPECT_LT(time::clock().monotonicMicros() - before, 10 * msgport::kWaitStepMicros);
    // Taken now, after the sender closed its end; the owner's answer finds no one.
    port.answerOnce({1, 2});
    port.join();
    ASSERT_EQ(port.request.size(), 4 + bytes.size());
    UInt32 id = 0;
    std::memcpy(&id, port.request.data(), 4);
    EXPECT_EQ(id, kDataMessageId);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), port.request.begin() + 4));
}

// Sends to ports that are not there cost no time and say so; a command is the 8-byte
// Message_Data {code, 0} with the id 'data'.
TEST_F(MessagePortClient, SendMessageAndCommandsOnMissingAndLivePorts) {
    test::FakeClock clock;
    const std::int64_t before = time::clock().monotonicMicros();
    EXPECT_EQ(SendMessage("com.example.nobody", kDataMessageId, "x", 1), msgport::kNoSuchPort);
    EXPECT_EQ(MessageSend_Command(0x616E6757, "com.example.nobody"), msgport::kNoSuchPort);
    EXPECT_EQ(MessageSend_Command(0x616E6757, ""), msgport::kNoSuchPort);
    EXPECT_EQ(SendMessage(nullptr, kDataMessageId, "x", 1), msgport::kNoSuchPort);
    {
        ListeningPort dead("com.example.gone");
        dead.closeKeepingFile();
        EXPECT_EQ(MessageSend_Command(0x616E6757, "com.example.gone"), msgport::kNoSuchPort);
    }
    EXPECT_EQ(time::clock().monotonicMicros(), before);

    struct Case {
        UInt32 code;
        std::vector<std::uint8_t> bytes; // as they lie in the packet after the id
    };
    const Case cases[] = {
        {0x616E6757, {0x57, 0x67, 0x6E, 0x61, 0, 0, 0, 0}}, // "angW"
        {0x616E6752, {0x52, 0x67, 0x6E, 0x61, 0, 0, 0, 0}}, // "angR"
        {0x666C7331, {0x31, 0x73, 0x6C, 0x66, 0, 0, 0, 0}}, // "fls1"
    };
    for (const Case& c : cases) {
        ListeningPort port("com.example.commands");
        EXPECT_EQ(MessageSend_Command(c.code, "com.example.commands"), msgport::kSendOK);
        port.answerOnce({});
        port.join();
        ASSERT_EQ(port.request.size(), 12u);
        UInt32 id = 0;
        std::memcpy(&id, port.request.data(), 4);
        EXPECT_EQ(id, kDataMessageId);
        EXPECT_EQ(port.message(), c.bytes);
    }
}

TEST_F(MessagePortClient, APortPathIsTheNameInTheRuntimeFolder) {
    EXPECT_EQ(msgport::portPath("com.example.x").filename(), "com.example.x");
    EXPECT_EQ(msgport::portPath("com.example.x").parent_path().filename(), "run");
}

} // namespace
