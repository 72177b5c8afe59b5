// The send calls against a companion application that runs as a process of its own: what reaches
// it, the statuses without a port and with a silent peer, and the system's own port served while
// a send waits for its reply, also from a nested event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"
#include "review/message_port.h"
#include "review/tests/companion_fake.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr UInt32 kData = 0x64617461;
constexpr const char* kPeerPort = "com.velkora.q7n.test.companion";

Bytes withId(UInt32 id, const Bytes& data) {
    Bytes out(4);
    std::memcpy(out.data(), &id, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

struct SendCase {
    const char* name;
    std::function<SInt16(Bytes* reply)> send;
    Bytes arrives; // the message id and data the companion receives
    bool answered; // whether the reply reaches the caller
};

std::vector<SendCase> sendCases() {
    static const Bytes payload = {1, 2, 3, 4, 5};
    return {
        {"SendMessageWait",
         [](Bytes* r) { return SendMessageWait(kPeerPort, kData, payload.data(), payload.size(), r); },
         withId(kData, payload), true},
        {"HS_SendMessageWait",
         [](Bytes* r) { return HS_SendMessageWait(kPeerPort, kData, payload.data(), payload.size(), r); },
         withId(kData, payload), true},
        {"SendCFDataMessageWait",
         [](Bytes* r) { return SendCFDataMessageWait(kPeerPort, kData, payload, r, 2.0); },
         withId(kData, payload), true},
        {"SendMessage", [](Bytes*) { return SendMessage(kPeerPort, kData, payload.data(), payload.size()); },
         withId(kData, payload), false},
        // Percent signs and all: the text as it is, with its terminating zero.
        {"SendStringMessage", [](Bytes*) { return SendStringMessage(kPeerPort, "50% of %s"); },
         withId(msgport::kMessageIdString, {'5', '0', '%', ' ', 'o', 'f', ' ', '%', 's', 0}), false},
        {"MessageSend_Command",
         [](Bytes*) { return MessageSend_Command(0x666C7331 /* 'fls1' */, kPeerPort); },
         withId(kData, {0x31, 0x73, 0x6C, 0x66, 0, 0, 0, 0}), false},
    };
}

class MessageSendsTest : public ::testing::Test {
protected:
    TempRoot root;
};

TEST_F(MessageSendsTest, EachSendDeliversItsMessageAndTheWaitingOnesTakeTheReply) {
    CompanionFake peer("companion", kPeerPort, {"reply cafe"});
    peer.start();
    std::size_t received = 0;
    for (const SendCase& c : sendCases()) {
        SCOPED_TRACE(c.name);
        Bytes reply = {9};
        EXPECT_EQ(c.send(&reply), msgport::kSendOK);
        const auto requests = peer.requests(++received);
        ASSERT_EQ(requests.size(), received);
        EXPECT_EQ(requests.back(), c.arrives);
        if (c.answered) {
            EXPECT_EQ(reply, (Bytes{0xCA, 0xFE}));
        }
    }
}

TEST_F(MessageSendsTest, WithoutAPortEverySendAnswersMinusOneAtOnce) {
    for (const SendCase& c : sendCases()) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        Bytes reply;
        EXPECT_EQ(c.send(&reply), msgport::kNoSuchPort);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    }
    // An absent text is not sent, even to a port that exists.
    CompanionFake peer("companion", kPeerPort, {"reply"});
    peer.start();
    EXPECT_EQ(SendStringMessage(kPeerPort, nullptr), -1);
    EXPECT_EQ(MessageSend_Command(0x73686F77 /* 'show' */, kPeerPort), msgport::kSendOK);
    EXPECT_EQ(peer.requests(1).size(), 1u); // only the command arrived
}

TEST_F(MessageSendsTest, ASilentPeerRunsOutEachWaitOnTheClock) {
    CompanionFake peer("companion", kPeerPort, {"silent"});
    peer.start();
    struct WaitCase {
        const char* name;
        std::function<SInt16()> send;
        std::int64_t micros;
    };
    const Bytes bytes(64, 0x5A);
    const std::vector<WaitCase> cases = {
        {"SendMessageWait",
         [&] { return SendMessageWait(kPeerPort, kData, bytes.data(), bytes.size(), nullptr); }, 5'000'000},
        {"HS_SendMessageWait",
         [&] { return HS_SendMessageWait(kPeerPort, kData, bytes.data(), bytes.size(), nullptr); },
         30'000'000},
        {"SendCFDataMessageWait 12 s",
         [&] { return SendCFDataMessageWait(kPeerPort, kData, bytes, nullptr, 12.0); }, 12'000'000},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        const std::int64_t start = clock.monotonicMicros();
        EXPECT_EQ(c.send(), msgport::kReceiveTimeout);
        const std::int64_t waited = clock.monotonicMicros() - start;
        EXPECT_GE(waited, c.micros);
        EXPECT_LT(waited, c.micros + 100'000);
    }
    EXPECT_EQ(peer.requests(cases.size()).size(), cases.size());
}

// The system's own port is open and its decoded-text handler records; the companion sends a text
// to it before it answers the request.
class OwnPortDuringWaitTest : public MessageSendsTest {
protected:
    void SetUp() override {
        review::initMessagePort(msgport::kSystemPort);
        ASSERT_TRUE(review::messagePortOpen());
        review::messageHubHooks().barcodeText = [this](review::MessageHubHooks::Bytes m) {
            texts.emplace_back(reinterpret_cast<const char*>(m.data()) + review::kMessageDataHeader);
        };
    }
    void TearDown() override { review::closeMessagePort(); }

    hooks::Hooks<review::MessageHubHooks>::Scoped hubScope;
    std::vector<std::string> texts;
};

TEST_F(OwnPortDuringWaitTest, ATextTheCompanionSendsMeanwhileIsHandledInsideTheWait) {
    CompanionFake peer("companion", kPeerPort,
                       {std::string("send ") + msgport::kSystemPort + " iQ7B ABC123"});
    peer.start();
    const Bytes bytes = {7};
    EXPECT_EQ(HS_SendMessageWait(kPeerPort, kData, bytes.data(), bytes.size(), nullptr), msgport::kSendOK);
    EXPECT_EQ(texts, (std::vector<std::string>{"ABC123"}));

    // The same from two event loops deep.
    static int argc = 1;
    static char name[] = "q7n_review_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    SInt16 status = 1;
    QEventLoop outer;
    QTimer::singleShot(0, &outer, [&] {
        QEventLoop inner;
        QTimer::singleShot(0, &inner, [&] {
            status = SendMessageWait(kPeerPort, kData, bytes.data(), bytes.size(), nullptr);
            inner.quit();
        });
        inner.exec();
        outer.quit();
    });
    outer.exec();
    EXPECT_EQ(status, msgport::kSendOK);
    EXPECT_EQ(texts, (std::vector<std::string>{"ABC123", "ABC123"}));
}

} // namespace
} // namespace q7n::test
