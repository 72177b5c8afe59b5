// The LAN link against a review server on the loopback interface, through the real streamer
// daemon, which the link starts from the build's resource folder.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "inspection/board_listeners.h"
#include "line/lan_header.h"
#include "line/lan_link.h"
#include "line/streamer_client.h"
#include "line/tests/review_server.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/shell_state.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n;
using namespace q7n::line;
using Message = test::LoopbackReviewServer::Message;
using SteadyClock = std::chrono::steady_clock;

// Gives each test its own folder, cleared preferences and loopback server, with the link switched
// on and pointed at that server. Connecting is left to the test, so it can change preferences or
// take the server away first.
class LanLink : public ::testing::Test {
protected:
    void SetUp() override {
        prefs::write<SInt32>(kPrefReviewLanLink, 1);
        prefs::write<SInt32>(kPrefLanPort, server.port());
        prefs::write<SInt32>(kPrefLanAddress, SInt32(server.address()));
        prefs::write<SInt32>(kPrefLanOpenWait, 10);
    }
    // The log is printed while the folder still exists, and the daemon is told to quit before its
    // port is waited for. The globals outlive the fixture, so they are put back by hand; otherwise
    // the version 130 that one test sets, for instance, would reach the next. A gConnected of -1
    // differs from both 1 (connected) and 0 (failed or lost).
    void TearDown() override {
        if (HasFailure()) dumpLog();
        RemoveLAN(); // tells the daemon to quit
        waitForPortGone();
        gConnected = -1;
        gServerVersion = 0;
        gLAN_ReplyLimit = 0;
    }
    // The daemon's port goes when it quits; it must not outlive the test's folder.
    static void waitForPortGone() {
        const std::string path = msgport::portPath(kStreamerPort).string();
        sockaddr_un a{};
        if (!localSocketAddress(path, a)) return;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
        // Asks whether the socket is held, not whether its file exists, because a file can stay
        // behind without an owner. After 30 seconds the wait gives up silently and the test does
        // not fail for it.
        while (localSocketHeld(a, SOCK_SEQPACKET) && SteadyClock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Runs only after a failure and copies the logs under the test's folder to stderr. A line
    // longer than the buffer comes out in pieces with nothing lost, and a file that cannot be
    // opened is skipped.
    void dumpLog() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root.path()))
            if (e.path().extension() == ".log") {
                std::FILE* f = std::fopen(e.path().c_str(), "r");
                char line[512];
                while (f && std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
                if (f) std::fclose(f);
            }
    }
    // The daemon has seen the server go.
    static bool waitForDisconnection() {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
        // There is no sleep between passes; each one asks the streamer client again. Running out
        // of time returns false, which the caller has to assert.
        while (SteadyClock::now() < deadline)
            if (TCPStreamer_CheckConnection(gStreamer) == 0) return true;
        return false;
    }
    // Reconnection after 3 s is the daemon's when both of these are on.
    static void askForReconnection() {
        // Both tests that use this call it before ConnectionLAN, so the settings are in place when
        // the connection is opened.
        prefs::write<SInt32>(kPrefLanNoConnectNoStart, 1);
        prefs::write<SInt32>(kPrefLanAlertFlags, 2);
    }
    // Byte i is the letter (7i + index) mod 26, so picture 0 begins "ahovc" and picture 1 "bipwd".
    // Neighbouring bytes differ and so do the pictures, which makes a lost, shifted or mixed-up
    // stretch show in a comparison.
    static std::string picture(int index, std::size_t size) {
        std::string s(size, '\0');
        for (std::size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + std::size_t(index)) % 26);
        return s;
    }
    // Polls the link for a remote key until one comes or the deadline passes.
    static short awaitKey() {
        // Zero stands for "no key yet" and is also the result after the deadline, so a key that
        // does not come shows up as 0 in the test's comparison.
        const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
        while (SteadyClock::now() < deadline)
            if (const short key = GetTCPIPChar(); key != 0) return key;
        return 0;
    }

    // Declared first so that it is destroyed last, after the server and the preference record.
    // TearDown has run before that, while all three still exist.
    test::TempRoot root;
    test::ClearedPreferenceRecord record;
    test::LoopbackReviewServer server;
};

TEST_F(LanLink, ConnectingAnnouncesTheComputerAndTakesTheServersVersion) {
    ASSERT_EQ(ConnectionLAN(), 0);
    EXPECT_EQ(gConnected, 1);
    EXPECT_EQ(gServerVersion, 100);
    EXPECT_TRUE(connectedLAN());
    const auto messages = server.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].type, 1);
    EXPECT_EQ(messages[0].subType, 1);
    // The name arrives padded with blanks, so its real length is the position of the last other
    // character plus one: for "aoi-line-3" that is 9 + 1 = 10.
    EXPECT_EQ(messages[0].lengthField, long(messages[0].name.find_last_not_of(' ') + 1));

    // While connected the link's check takes part in arming a board; the server sees it.
    EXPECT_TRUE(inspection::connectionPasses(1));
    EXPECT_TRUE(server.waitFor(
        [](const std::vector<Message>& all) { return all.back().type == 1 && all.back().subType == 8; }));

    // Switched off, the link does nothing at all.
    prefs::write<SInt32>(kPrefReviewLanLink, 0);
    // With the link off, a send reports success and a key poll reports no key, so callers need no
    // test of the switch; only a wait for text answers -1, since it has none to give.
    EXPECT_EQ(SendStrings("x", 1, "t"), 0);
    EXPECT_EQ(GetTCPIPChar(), 0);
    char text[1024];
    EXPECT_EQ(GetTCPIPStrings(text, 60, nullptr), -1);
}

TEST_F(LanLink, AHangUpInsideAPictureLosesNoPictureAfterTheReconnection) {
    askForReconnection();
    ASSERT_EQ(ConnectionLAN(), 0);
    constexpr int kPictures = 6;
    constexpr std::size_t kSize = 1 << 20;
    // The connection is cut half-way through the second picture.
    server.hangUpAfter(kLanHeaderSize * 2 + kSize + kSize / 2);
    for (int i = 0; i < kPictures; ++i) {
        const std::string jpeg = picture(i, kSize);
        gSendPicID = i;
        // The sender must not notice the break: each send and check has to succeed although the
        // server hangs up along the way. What was sent but not confirmed has to go out again on
        // the new connection.
        ASSERT_EQ(SendJPEG_5(jpeg.data(), long(jpeg.size()), ("pic" + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(CheckConnectionLAN(0), 0);
        ASSERT_EQ(gConnected, 1);
        GetTCPIPChar(); // takes the echoes, which release what the server confirmed
    }
    // The server holds every picture whole and in order; one seen twice is allowed, none lost.
    auto pictures = [](const std::vector<Message>& all) {
        // Folds neighbouring messages of the same name into the first of them: pic0, pic1, pic1,
        // pic2 becomes pic0, pic1, pic2. A repeat that is not adjacent stays in the list and fails
        // the comparison of names, so a picture out of order is not hidden.
        std::vector<Message> p;
        for (const auto& m : all)
            if (m.type == 5 && (p.empty() || p.back().name != m.name)) p.push_back(m);
        return p;
    };
    ASSERT_TRUE(server.waitFor([&](const std::vector<Message>& all) {
        return pictures(all).size() >= kPictures;
    })) << pictures(server.messages()).size();
    const auto got = pictures(server.messages());
    std::vector<std::string> names;
    for (const auto& m : got) names.push_back(m.name.substr(0, m.name.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"pic0", "pic1", "pic2", "pic3", "pic4", "pic5"}));
    // The bound on got.size() matters because the comparison of names above does not stop the test
    // when pictures are absent. Comparing inside EXPECT_TRUE keeps two bodies of a megabyte out of
    // the failure message.
    for (int i = 0; i < kPictures && i < int(got.size()); ++i)
        EXPECT_TRUE(got[std::size_t(i)].body == picture(i, kSize)) << i;
    EXPECT_EQ(server.connections(), 2);
    // The reconnection delay is 3 seconds; the tenth below it allows for inexact timing.
    EXPECT_GE(server.reconnectDelay(), 2.9);
    EXPECT_EQ(getReconnectedCount(), 1);
}

TEST_F(LanLink, ASlowServerLosesNothing) {
    ASSERT_EQ(ConnectionLAN(), 0);
    server.readSlowly(700);
    std::string sent;
    for (int i = 0; i < 40; ++i) {
        // The texts grow from 8 bytes at i = 0 to 1,959 at i = 39 (9 characters and 1,950 dots),
        // so the message boundaries do not fall at regular places in the stream.
        const std::string text = "Result " + std::to_string(i) + std::string(std::size_t(i) * 50, '.');
        ASSERT_EQ(SendStrings(text.data(), long(text.size()), "result"), 0);
    }
    ASSERT_TRUE(server.waitFor([](const std::vector<Message>& all) {
        int texts = 0;
        for (const auto& m : all) texts += m.type == 4;
        return texts == 40;
    }));
    int i = 0;
    for (const auto& m : server.messages())
        if (m.type == 4) {
            // The number i advances only on texts, since other messages share the list. Matching
            // it against the body checks order and content at once.
            EXPECT_EQ(m.body, "Result " + std::to_string(i) + std::string(std::size_t(i) * 50, '.'));
            ++i;
        }
}

TEST_F(LanLink, RemoteKeysAreReadPastNoiseAndBadHeadersAndAcknowledged) {
    ASSERT_EQ(ConnectionLAN(), 0);
    // The temporary header lives until the end of this statement, long enough for the string to
    // copy its 80 bytes.
    std::string noLength(acknowledgeHeader().data(), kLanHeaderSize);
    noLength.replace(62, 8, "xx345678");
    server.push("line noise");
    server.push(noLength);
    server.pushKey(kRemotePause);
    EXPECT_EQ(awaitKey(), kRemotePause);
    EXPECT_TRUE(server.waitFor([](const std::vector<Message>& all) {
        for (const auto& m : all)
            if (m.type == 1 && m.subType == 6) return true;
        return false;
    }));
    // A second key shows that the link is still in step with the stream after skipping the noise
    // and the bad header.
    server.pushKey(kRemoteStop);
    EXPECT_EQ(awaitKey(), kRemoteStop);
}

TEST_F(LanLink, ADecodingWaitEndsWithTheTextOrARemoteEscape) {
    ASSERT_EQ(ConnectionLAN(), 0);
    const std::string code = "4902102072618";
    const LanHeader reply = makeHeader(1, 7, ' ', ' ', "CODE-3", long(code.size()), "01234", "1234");
    server.push(std::string(connectionCheckHeader(99).data(), kLanHeaderSize)); // an echo ahead of it
    server.push(std::string(reply.data(), kLanHeaderSize) + code);
    // Both waits below may last up to 60 * 30, but the messages they need are pushed beforehand,
    // so the limit only matters when something fails.
    char text[1024] = {};
    EXPECT_EQ(GetTCPIPStrings(text, 60 * 30, "CODE-3"), 0);
    EXPECT_EQ(std::string(text), code);
    server.pushKey(kRemoteEscape);
    // No reply for "CODE-4" was pushed; the Escape ends the wait, and -2 tells it apart from the 0
    // of a received text.
    EXPECT_EQ(GetTCPIPStrings(text, 60 * 30, "CODE-4"), -2);
}

TEST_F(LanLink, ANewerServersDecodingWaitGoesOnUntilEscapeIsHeld) {
    ASSERT_EQ(ConnectionLAN(), 0);
    // Has to follow ConnectionLAN, which stores the version the server reported and would
    // overwrite this one.
    gServerVersion = 130; // such a server is waited for pass after pass
    struct Release {
        // Releases the key when the test's scope ends, however it ends. The key state is shared by
        // the process, and a key left down would make later waits see a held Escape.
        ~Release() { input::inputState().keyReleased(0x35); }
    } release;
    input::inputState().keyPressed(0x35);
    char text[1024] = {};
    EXPECT_EQ(GetTCPIPStrings_ForBarCode(text, 30, "CODE-1"), -2);
    EXPECT_STREQ(text, "");
}

TEST_F(LanLink, WithTheWaitCheckASendToAVanishedServerFailsAfterThreeSeconds) {
    askForReconnection(); // the daemon keeps trying: the link is down, not closed
    ASSERT_EQ(ConnectionLAN(), 0);
    server.vanish();
    // The clock below starts only after the daemon has noticed the loss; otherwise the time it
    // took to notice would count toward the 3 seconds.
    ASSERT_TRUE(waitForDisconnection());
    const auto start = SteadyClock::now();
    // The argument 1 asks for the wait check, where the picture test passes 0. The link gives the
    // daemon 3 seconds to reconnect, then returns -1 and sets gConnected to 0. The upper bound of
    // 30 is loose so that a busy machine does not fail the test.
    const long result = CheckConnectionLAN(1);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(gConnected, 0);
    EXPECT_GE(seconds, 2.9);
    EXPECT_LT(seconds, 30);
    EXPECT_FALSE(connectedLAN());
}

// Uses no fixture: the kept key is a plain global, so neither server nor daemon is needed.
TEST(LanLinkKeys, DiscardingPendingInputForgetsTheKeptRemoteKey) {
    gLanCommandKey = kRemoteStop;
    ChearTCPIPChar();
    EXPECT_EQ(gLanCommandKey, 0);
}

TEST_F(LanLink, APortFileLeftByAKilledDaemonIsReplaced) {
    // A socket file whose owner is gone, as a killed daemon leaves it.
    const std::string path = msgport::portPath(kStreamerPort).string();
    // The daemon has not run yet in this test, so the folder of its port may not exist, and bind
    // does not create folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sockaddr_un a{};
    ASSERT_TRUE(localSocketAddress(path, a));
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // a file that no process holds. The link has to see past it and still start the daemon.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(ConnectionLAN(), 0);
    EXPECT_EQ(gConnected, 1);
}

TEST_F(LanLink, NoServerMeansAConnectionErrorAndStateZero) {
    prefs::write<SInt32>(kPrefLanOpenWait, 1);
    // SetUp has already stored this server's port and address, so the link tries a place where
    // nothing answers any more.
    server.vanish();
    EXPECT_EQ(ConnectionLAN(), -1);
    EXPECT_EQ(gConnected, 0);
    EXPECT_FALSE(connectedLAN());
}

} // namespace
