// The remote-control client against a partner machine on the loopback interface (a thread of the
// test that listens, sends packets and reads what the client sends).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "line/remote_control_client.h"
#include "line/remote_control_packets.h"
#include "line/tests/loopback_listener.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n;
using namespace q7n::line;
using Bytes = std::vector<std::uint8_t>;

// The server machine's end: accepts one connection, sends what it is given, and frames what it
// receives with a codec of its own.
class Partner {
public:
    // The port is filled in before the thread starts and is not written again, so port() needs no
    // lock.
    Partner() {
        listener_ = test::listenOnLoopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~Partner() {
        // Both poll loops come back within 20 ms to look at this flag, which lets the join finish.
        // The listener is closed only after the join, because run() polls that descriptor.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }
    // Only queues: run() puts the bytes on the wire on its next pass, and bytes queued before the
    // client has connected wait for the accept. Once set, the hang-up request stays set.
    void send(Bytes b, bool thenHangUp = false) {
        std::lock_guard<std::mutex> g(mu_);
        out_.insert(out_.end(), b.begin(), b.end());
        hangUp_ = hangUp_ || thenHangUp;
    }
    // Waits until the partner received a packet of that type (true), or 30 s passed.
    bool waitForType(std::uint64_t type) {
        std::unique_lock<std::mutex> g(mu_);
        // The predicate searches everything received so far, so a packet that arrived before the
        // call counts too.
        return cv_.wait_for(g, std::chrono::seconds(30), [&] {
            for (const auto& p : received_)
                if (p.packetType == type) return true;
            return false;
        });
    }

private:
    void run() {
        int fd = -1;
        while (!stop_ && fd < 0) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) fd = ::accept(listener_, nullptr, nullptr);
        }
        std::vector<std::uint8_t> in;
        while (!stop_ && fd >= 0) {
            bool hangUp = false;
            {
                // Sending, clearing and reading the flag happen under one lock, so bytes queued
                // together with a hang-up go out before the connection is closed.
                std::lock_guard<std::mutex> g(mu_);
                if (!out_.empty()) ::send(fd, out_.data(), out_.size(), MSG_NOSIGNAL);
                out_.clear();
                hangUp = hangUp_;
            }
            if (hangUp) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            std::uint8_t buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.insert(in.end(), buf, buf + n);
            // A read may end inside a header or hold several, so what is left over stays in the
            // buffer until a full header is there.
            while (in.size() >= kRemoteHeaderSize) {
                RemoteControlPacket packet = RemoteControlCommon::packetToDictionary(in);
                in.erase(in.begin(), in.begin() + kRemoteHeaderSize); // the client sends no data here
                std::lock_guard<std::mutex> g(mu_);
                received_.push_back(packet);
                cv_.notify_all();
            }
        }
        if (fd >= 0) ::close(fd);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    Bytes out_;
    bool hangUp_ = false;
    std::vector<RemoteControlPacket> received_;
};

// The client and the codec are shared objects, so each test starts with an empty codec buffer and
// ends with the client released. A Partner local to a test body is destroyed before TearDown runs,
// so its end of the connection closes first.
class RemoteClient : public ::testing::Test {
protected:
    void SetUp() override { RemoteControlCommon::sharedController().clearBuffer(); }
    void TearDown() override {
        RemoteControlClient::release();
        RemoteControlCommon::sharedController().clearBuffer();
    }
    // Runs the main run loop until pred holds or 30 s passed.
    template <class Pred> static bool pumpUntil(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the deadline, so one that already holds succeeds without
        // firing a timer. Receivers run from inside these timers, on the test's own thread.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            runloop::RunLoop::main().fireDueTimers();
            std::this_thread::yield();
        }
        return true;
    }
    RemoteControlClient& connectTo(Partner& partner) {
        auto& client = RemoteControlClient::sharedController();
        client.setService("127.0.0.1", partner.port());
        client.setReceiver([this](const RemoteControlPacket& p) { delivered.push_back(p); });
        EXPECT_TRUE(client.openService());
        EXPECT_FALSE(client.openService()); // one current connection
        return client;
    }
    std::vector<RemoteControlPacket> delivered;
};

TEST_F(RemoteClient, APacketAskingForItIsAcknowledgedBeforeTheReceiverSeesIt) {
    Partner partner;
    auto& client = connectTo(partner);
    EXPECT_EQ(RemoteControlClient::waitServerConnected(), kRemoteWaitConnected);
    bool ackFirst = false;
    client.setReceiver([&](const RemoteControlPacket& p) {
        delivered.push_back(p);
        // The main thread does nothing more while this waits: the acknowledgement is on the wire
        // already, or it never comes.
        if (p.packetType == kRemoteNotice) ackFirst = partner.waitForType(kRemoteAck);
    });
    // The flag asks for the acknowledgement. Were that sent only after the receiver returned,
    // waitForType would block this thread for 30 s and ackFirst would stay false.
    partner.send(*RemoteControlCommon::makeSendPacket(kRemoteNotice, 4, 77, kRemoteAckFlag, {}));
    ASSERT_TRUE(pumpUntil([&] { return !delivered.empty(); }));
    EXPECT_TRUE(ackFirst);
    EXPECT_EQ(delivered[0].packetID, 77u);

    // What the client sends reaches the partner, with running ids.
    std::uint64_t id = 99;
    // The starting value 99 is not the id expected here, so the check below shows that the call
    // wrote one.
    ASSERT_TRUE(client.sendPacket(kRemoteButton, 'G', 0, {}, &id));
    EXPECT_EQ(id, 1u); // the acknowledgement had id 0
    EXPECT_TRUE(partner.waitForType(kRemoteButton));
}

TEST_F(RemoteClient, AHangUpMidPacketDeliversTheWholeOnesThenTheLinkLoss) {
    Partner partner;
    connectTo(partner);
    ASSERT_EQ(RemoteControlClient::waitServerConnected(), kRemoteWaitConnected);
    const Bytes whole = *RemoteControlCommon::makeSendPacket(kRemoteNotice, 2, 5, 0, Bytes(10, 'w'));
    const Bytes cut = *RemoteControlCommon::makeSendPacket(kRemoteBarcode, 0, 6, 0, Bytes(300, 'c'));
    Bytes stream = whole;
    // The cut falls inside the data: 100 bytes are the 48-byte header and 52 of the 300 data
    // bytes. The stream is thus a whole packet of 58 bytes and 100 bytes that never complete.
    stream.insert(stream.end(), cut.begin(), cut.begin() + 100);
    partner.send(stream, true);
    // Two deliveries are due: the whole packet, then a notice made on the client's side, since the
    // partner sent no packet of type kRemoteControl.
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() >= 2; }));
    EXPECT_EQ(delivered[0].packetID, 5u);
    EXPECT_EQ(delivered[1].packetType, kRemoteControl);
    EXPECT_EQ(delivered[1].packetSubType, kRemoteLinkLost);
    EXPECT_EQ(RemoteControlCommon::sharedController().unframedBytes(), 0u);
    EXPECT_EQ(RemoteControlClient::sharedController().isConnected(), kRemoteStreamError);
    EXPECT_EQ(RemoteControlClient::waitServerConnected(), kRemoteWaitStreamError);
    EXPECT_FALSE(RemoteControlClient::sharedController().sendPacket(kRemoteButton, 'C', 0, {}));
    runloop::RunLoop::main().fireDueTimers();
    EXPECT_EQ(delivered.size(), 2u); // nothing partial came after
}

TEST_F(RemoteClient, EscapeEndsTheStartUpWaitAndNoClientAnswersZero) {
    // Has to come before the sharedController() call below, which makes the client; after it this
    // would wait for a connection instead of answering at once.
    EXPECT_EQ(RemoteControlClient::waitServerConnected(), 0u); // no client
    RemoteControlClient::sharedController();                   // a client that never connects
    // Lets the key go on leaving the test, since the input state is shared and a held Escape would
    // end the start-up wait of later tests.
    struct Release {
        ~Release() { input::inputState().keyReleased(0x35); }
    } release;
    input::inputState().keyPressed(0x35);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RemoteControlClient::waitServerConnected(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
